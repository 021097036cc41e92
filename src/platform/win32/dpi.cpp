#include <optional>

#include "platform/platform.hpp"
#include "platform/win32/library.hpp"

namespace veyra::platform {

namespace {

constexpr int process_per_monitor_dpi_aware = 2;

using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using SetProcessDPIAwareFn = BOOL(WINAPI*)();
using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
// shcore's MONITOR_DPI_TYPE is an enum its header only declares for 8.1 targets.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int monitor_effective_dpi = 0;
constexpr double unscaled_dpi = 96.0;

std::optional<double> scale_of(UINT dpi) {
    if (dpi == 0) return std::nullopt;
    return dpi / unscaled_dpi;
}

// The system's DPI: what every monitor has before Windows 8.1, and Wine's LogPixels.
std::optional<double> system_scale() {
    HDC screen = GetDC(nullptr);
    if (screen == nullptr) return std::nullopt;
    const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? scale_of(static_cast<UINT>(dpi)) : std::nullopt;
}

}  // namespace

// Both entry points are looked up rather than linked: shcore's exists only from Windows 8.1 on,
// and linking it would stop the launcher from starting at all where it is missing. The results
// are not examined because the usual failure is that a manifest already chose the awareness.
void set_dpi_awareness() {
    if (auto per_monitor = win32::system_function<SetProcessDpiAwarenessFn>(
            L"shcore.dll", "SetProcessDpiAwareness")) {
        per_monitor(process_per_monitor_dpi_aware);
        return;
    }
    if (auto system_wide =
            win32::system_function<SetProcessDPIAwareFn>(L"user32.dll", "SetProcessDPIAware")) {
        system_wide();
    }
}

// Looked up for the same reason: GetDpiForWindow came with Windows 10 1607 and GetDpiForMonitor
// with 8.1; each older system falls back to the next way of asking.
std::optional<double> desktop_scale(NativeWindow window) {
    const auto hwnd = reinterpret_cast<HWND>(window.value);
    if (hwnd != nullptr) {
        static const auto for_window = win32::system_function<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
        if (for_window != nullptr) {
            if (const std::optional<double> scale = scale_of(for_window(hwnd))) return scale;
        }
        static const auto for_monitor = win32::system_function<GetDpiForMonitorFn>(L"shcore.dll", "GetDpiForMonitor");
        if (for_monitor != nullptr) {
            UINT x = 0;
            UINT y = 0;
            HMONITOR monitor = MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST);
            if (monitor != nullptr && SUCCEEDED(for_monitor(monitor, monitor_effective_dpi, &x, &y))) {
                if (const std::optional<double> scale = scale_of(x)) return scale;
            }
        }
    }
    return system_scale();
}

}  // namespace veyra::platform
