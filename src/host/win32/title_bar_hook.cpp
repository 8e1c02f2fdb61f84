#include "host/win32/title_bar_hook.h"

#include "host/win32/title_bar.h"

#include <windows.h>

namespace qm::host::win32 {

namespace {

HHOOK hook = nullptr;
int themed = 0;

bool hasTitleBar(HWND window) {
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    return !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION;
}

// Sees every message sent to this thread's windows once it has been handled: no window procedure is replaced.
LRESULT CALLBACK afterMessage(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto *sent = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
        // Only windows with a title bar: not children, not the system's own helper windows (IME and the like).
        if (sent->message == WM_CREATE && sent->lResult != -1 && hasTitleBar(sent->hwnd)) {
            applyTitleBarTheme(sent->hwnd);
            ++themed;
        } else if (isColourChange(sent->message, sent->lParam) && hasTitleBar(sent->hwnd)) {
            applyTitleBarTheme(sent->hwnd);
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

}  // namespace

bool themeTitleBarsOfThisThread() {
    if (!hook)
        hook = SetWindowsHookExW(WH_CALLWNDPROCRET, afterMessage, nullptr, GetCurrentThreadId());
    return hook != nullptr;
}

int themedWindowCount() {
    return themed;
}

}  // namespace qm::host::win32
