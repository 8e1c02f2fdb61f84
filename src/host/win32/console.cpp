/*
 * Connects a GUI process's stdout and stderr to a console: the parent's when it has one, otherwise
 * a new one, but only under a debugger. Both paths reopen the two streams and resynchronise the
 * C++ streams with C stdio.
 */
#include "host/win32/console.h"

#include <windows.h>

#include <io.h>
#include <cstdio>
#include <iostream>

namespace qm::host::win32 {

namespace {

void reopen(FILE *stream, int descriptor) {
    FILE *reopened = nullptr;
    if (freopen_s(&reopened, "CONOUT$", "w", stream) != 0)
        _dup2(_fileno(stream), descriptor);
}

}  // namespace

ConsoleOutcome attachConsole() {
    // Succeeds only when the launching process owns a console, such as a terminal.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopen(stdout, 1);
        reopen(stderr, 2);
        std::ios::sync_with_stdio();
        return ConsoleOutcome::attached;
    }
    if (!IsDebuggerPresent() || !AllocConsole())
        return ConsoleOutcome::none;
    reopen(stdout, 1);
    reopen(stderr, 2);
    std::ios::sync_with_stdio();
    return ConsoleOutcome::created;
}

}  // namespace qm::host::win32
