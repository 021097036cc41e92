#include "platform/platform.hpp"
#include "platform/win32/library.hpp"

namespace veyra::platform {

namespace {

constexpr int process_per_monitor_dpi_aware = 2;

using SetProcessDpiAwarenessFn = HRESULT(WINAPI*)(int);
using SetProcessDPIAwareFn = BOOL(WINAPI*)();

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

}  // namespace veyra::platform
