/*
 * Converts Windows UTF-16 text and command lines to UTF-8. utf8Arguments splits the line with
 * CommandLineToArgvW and passes each argument after the program through toUtf8.
 */
#include "host/win32/arguments.h"

#include <windows.h>

#include <shellapi.h>

namespace qm::host::win32 {

std::string toUtf8(const std::wstring &text) {
    if (text.empty())
        return {};
    // The first call, with no buffer, only measures. WC_ERR_INVALID_CHARS makes invalid UTF-16
    // fail with 0 instead of being replaced.
    const int length =
        WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return {};
    std::string utf8(std::size_t(length), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), int(text.size()), utf8.data(), length, nullptr,
                        nullptr);
    return utf8;
}

std::vector<std::string> utf8Arguments(const wchar_t *commandLine) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t **list = CommandLineToArgvW(commandLine, &count);
    if (!list)
        return arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(toUtf8(list[i]));
    // The list and its strings are one allocation, so one LocalFree releases them all.
    LocalFree(list);
    return arguments;
}

}  // namespace qm::host::win32
