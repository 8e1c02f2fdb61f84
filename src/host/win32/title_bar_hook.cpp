#include "host/win32/title_bar_hook.h"

#include "host/win32/title_bar.h"

#include <windows.h>

#include <commctrl.h>

namespace qm::host::win32 {

namespace {

constexpr UINT_PTR subclassId = 0x514d;  // any number unique among this program's subclasses
HHOOK hook = nullptr;
int themed = 0;

LRESULT CALLBACK themedWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
    if (message == WM_CREATE || isColourChange(message, lParam))
        applyTitleBarTheme(window);
    if (message == WM_NCDESTROY)
        RemoveWindowSubclass(window, themedWindow, subclassId);
    return result;
}

LRESULT CALLBACK onCreate(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const auto *create = reinterpret_cast<const CBT_CREATEWNDW *>(lParam);
        // Only windows with a title bar: not children, not the system's own helper windows (IME and the like).
        const LONG style = create->lpcs->style;
        if (!(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION &&
            SetWindowSubclass(HWND(wParam), themedWindow, subclassId, 0))
            ++themed;
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

bool themeTitleBarsOfThisThread() {
    if (!hook)
        hook = SetWindowsHookExW(WH_CBT, onCreate, nullptr, GetCurrentThreadId());
    return hook != nullptr;
}

int themedWindowCount() {
    return themed;
}

}  // namespace qm::host::win32
