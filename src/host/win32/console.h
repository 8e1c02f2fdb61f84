#pragma once

// Plain Win32, free of Qt: compiled for Windows only (and with mingw-w64 by the tests).

namespace qm::host::win32 {

enum class ConsoleOutcome {
    attached,  // the parent process's console: started from a terminal
    created,   // a new console, because a debugger is present and there was none
    none,      // a GUI start: output goes nowhere
};

// Gives a GUI program's standard output and error a console when there is one to use. With a new console,
// stdout and stderr are reopened on it ("CONOUT$"; when that fails, the descriptors are duplicated onto 1 and
// 2) and the C++ streams synchronised.
ConsoleOutcome attachConsole();

}  // namespace qm::host::win32
