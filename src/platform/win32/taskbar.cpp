#include <windows.h>

#include "platform/platform.hpp"

namespace veyra::platform {

TaskbarOutcome give_taskbar_button(NativeWindow window) {
    HWND own = reinterpret_cast<HWND>(window.value);
    if (own == nullptr) return TaskbarOutcome::Failed;
    // For an owned or child window the taskbar decides by the window above it, so that is the one
    // whose style has to change.
    HWND parent = GetParent(own);
    HWND target = parent != nullptr ? parent : own;

    // Zero is both a legal style and the failure value, so only the last-error code tells them
    // apart, and it must be cleared first because these calls leave it alone on success.
    SetLastError(0);
    const LONG style = GetWindowLongW(target, GWL_EXSTYLE);
    if (style == 0 && GetLastError() != 0) return TaskbarOutcome::Failed;

    const LONG wanted =
        (style & ~static_cast<LONG>(WS_EX_TOOLWINDOW)) | static_cast<LONG>(WS_EX_APPWINDOW);
    // Nothing to rewrite means the caller can skip the hide-and-show that would make it flicker.
    if (wanted == style) return TaskbarOutcome::AlreadyPresent;
    SetLastError(0);
    const LONG previous = SetWindowLongW(target, GWL_EXSTYLE, wanted);
    if (previous == 0 && GetLastError() != 0) return TaskbarOutcome::Failed;
    // An unowned window that is no tool window has its button already (every SDL window is such
    // a one): the new bit only makes it explicit, and hiding and showing it would only flicker.
    const bool was_tool_window = (style & WS_EX_TOOLWINDOW) != 0;
    const bool owned = GetWindow(target, GW_OWNER) != nullptr;
    return was_tool_window || owned ? TaskbarOutcome::StyleChanged : TaskbarOutcome::AlreadyPresent;
}

}  // namespace veyra::platform
