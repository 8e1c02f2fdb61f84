/*
 * Computes the main window's first rectangle in physical pixels. dpiNear asks the monitor nearest
 * the initial origin for its effective DPI, and scaledRect multiplies origin and size by dpi / 96.
 */
#include "host/win32/geometry.h"

#include <shellscalingapi.h>

namespace qm::host::win32 {

RECT scaledRect(POINT origin, SIZE size, UINT dpi) {
    // MulDiv rounds the result. At 144 DPI the origin 10 becomes 15 and the width 1280 becomes
    // 1920, so the right edge is 1935.
    const auto scale = [dpi](LONG value) { return LONG(MulDiv(value, int(dpi), 96)); };
    const LONG left = scale(origin.x);
    const LONG top = scale(origin.y);
    return RECT{left, top, left + scale(size.cx), top + scale(size.cy)};
}

UINT dpiNear(POINT point) {
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    UINT x = 96;
    UINT y = 96;
    if (!monitor || FAILED(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y)))
        return 96;
    // Only the horizontal DPI is used.
    return x;
}

RECT initialWindowRect() {
    return scaledRect(initialOrigin, initialSize, dpiNear(initialOrigin));
}

}  // namespace qm::host::win32
