/*
 * Reads the user's light/dark app setting from the registry and applies it to a window's title bar
 * through DWM. isColourChange recognises the messages after which this should be done again. An
 * unreadable setting makes applyTitleBarTheme return false and leaves the title bar untouched.
 */
#include "host/win32/title_bar.h"

#include <dwmapi.h>

#include <cwchar>

namespace qm::host::win32 {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE; older SDK headers lack the name.
constexpr DWORD immersiveDarkMode = 20;

}  // namespace

std::optional<bool> appsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof(value);
    // RRF_RT_REG_DWORD accepts only a DWORD value, so a missing key or a value of another type
    // gives a failing status and no value.
    const LSTATUS status =
        RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value != 0;
}

bool applyTitleBarTheme(HWND window) {
    const auto light = appsUseLightTheme();
    if (!light)
        return false;
    const BOOL dark = *light ? FALSE : TRUE;
    return SUCCEEDED(DwmSetWindowAttribute(window, immersiveDarkMode, &dark, sizeof(dark)));
}

bool isColourChange(UINT message, LPARAM lParam) {
    if (message == WM_DWMCOLORIZATIONCOLORCHANGED)
        return true;
    if (message != WM_SETTINGCHANGE || lParam == 0)
        return false;
    // For WM_SETTINGCHANGE, lParam points to the name of the changed setting or is 0; the check
    // above excludes 0.
    return std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0;
}

}  // namespace qm::host::win32
