#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

// On Windows the window system is always there, so Unavailable is never the answer. The result of
// SetForegroundWindow is not examined: when the system refuses focus it flashes the taskbar
// button instead, which still points the user at the running launcher.
FocusOutcome focus_window_titled(std::string_view title) {
    const std::wstring wide = win32::to_wide(title);
    HWND window = FindWindowW(nullptr, wide.c_str());
    if (window == nullptr) return FocusOutcome::NotFound;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return FocusOutcome::Focused;
}

}  // namespace veyra::platform
