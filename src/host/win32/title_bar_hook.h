#pragma once

// Plain Win32, free of Qt: compiled for Windows only (and with mingw-w64 by the tests).

namespace qm::host::win32 {

// From now on every window with a title bar that this thread creates gets the title bar of the user's light/dark
// setting, applied again when that setting or the colours change. The host installs it before the UI makes its windows,
// so it needs no handle from the toolkit.
bool themeTitleBarsOfThisThread();

// Windows themed so far.
int themedWindowCount();

}  // namespace qm::host::win32
