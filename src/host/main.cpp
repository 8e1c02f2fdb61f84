#include "main/app_main.h"

#ifdef _WIN32

#include "host/win32/arguments.h"
#include "host/win32/console.h"
#include "host/win32/title_bar_hook.h"

#include <windows.h>

#include <string>
#include <vector>

// A GUI program: output reaches a console only when started from one (or under a debugger).
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    qm::host::win32::attachConsole();
    qm::host::win32::themeTitleBarsOfThisThread();
    // The module takes UTF-8; the program name stays first, as in argv.
    std::vector<std::string> arguments = qm::host::win32::utf8Arguments(GetCommandLineW());
    wchar_t program[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    arguments.insert(arguments.begin(), qm::host::win32::toUtf8(std::wstring(program, length)));
    std::vector<char *> argv;
    for (std::string &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    return qm::main::appMain(int(arguments.size()), argv.data());
}

#else

int main(int argc, char **argv) {
    return qm::main::appMain(argc, argv);
}

#endif
