#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

// On Windows the window system is always there, so Unavailable is never the answer. The class
// decides, not the title alone: FindWindowW with no class takes the first window of that title,
// which can be an Explorer window of a folder of that name. The result of SetForegroundWindow is
// not examined: when the system refuses focus it flashes the taskbar button instead, which still
// points the user at the running launcher.
FocusOutcome focus_app_window(std::string_view identity, std::string_view title) {
    const std::wstring window_class = win32::to_wide(identity);
    const std::wstring wide_title = win32::to_wide(title);
    HWND window = FindWindowW(window_class.c_str(), wide_title.c_str());
    if (window == nullptr) return FocusOutcome::NotFound;
    ShowWindow(window, SW_RESTORE);
    SetForegroundWindow(window);
    return FocusOutcome::Focused;
}

// The new process is a grandchild started by the command interpreter after this one ends, so no
// process id can be named: any process may take it, for as long as the player does nothing else.
void allow_next_process_foreground() { AllowSetForegroundWindow(ASFW_ANY); }

}  // namespace veyra::platform
