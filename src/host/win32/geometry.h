#pragma once

// Plain Win32, free of Qt: compiled for Windows only (and with mingw-w64 by the tests).

#include <windows.h>

namespace qm::host::win32 {

// The main window's first place before the application sets its own: (10, 10) and 1280 by 720 logical units.
inline constexpr POINT initialOrigin{10, 10};
inline constexpr SIZE initialSize{1280, 720};

// Origin and size multiplied by dpi / 96.
RECT scaledRect(POINT origin, SIZE size, UINT dpi);

// The DPI of the monitor nearest the point; 96 when it cannot be asked.
UINT dpiNear(POINT point);

// The initial rectangle on the monitor nearest its origin.
RECT initialWindowRect();

}  // namespace qm::host::win32
