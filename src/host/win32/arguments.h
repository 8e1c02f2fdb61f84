#pragma once

// Plain Win32, free of Qt: compiled for Windows only (and with mingw-w64 by the tests).

#include <string>
#include <vector>

namespace qm::host::win32 {

// One UTF-16 text as UTF-8; empty when it cannot be converted (an unpaired surrogate).
std::string toUtf8(const std::wstring &text);

// A command line split by the Windows rules, the program dropped, each argument in UTF-8 (an argument that
// cannot be converted becomes empty).
std::vector<std::string> utf8Arguments(const wchar_t *commandLine);

}  // namespace qm::host::win32
