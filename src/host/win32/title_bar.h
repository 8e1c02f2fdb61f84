#pragma once

// Plain Win32, free of Qt: compiled for Windows only (and with mingw-w64 by the tests).

#include <windows.h>

#include <optional>

namespace qm::host::win32 {

// The user's "AppsUseLightTheme" setting; none when it cannot be read.
std::optional<bool> appsUseLightTheme();

// Turns the window's title bar dark when apps use the dark theme, light otherwise; leaves it alone when the
// setting cannot be read. Returns whether the attribute was set.
bool applyTitleBarTheme(HWND window);

// The messages after which the title bar theme is applied again: a colour change, or a changed
// "ImmersiveColorSet" setting (the light/dark switch).
bool isColourChange(UINT message, LPARAM lParam);

}  // namespace qm::host::win32
