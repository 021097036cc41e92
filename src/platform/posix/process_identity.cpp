#include "platform/common/app_identity_store.hpp"
#include "platform/platform.hpp"

namespace veyra::platform {

std::filesystem::path executable_path() {
    std::error_code error;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    // Once the self-update has moved a new executable into our place, the kernel marks the old one
    // as deleted; the place itself is what callers want, and Windows reports it the same way.
    constexpr std::string_view deleted = " (deleted)";
    std::string text = path.string();
    if (text.size() > deleted.size() && text.ends_with(deleted) && !std::filesystem::exists(path, error)) {
        text.resize(text.size() - deleted.size());
        return text;
    }
    return path;
}

// The X server scales nothing on its own; the toolkit reads the desktop's scale itself.
void set_dpi_awareness() {}

// X11 keeps the identity per window (WM_CLASS), so it is applied as each window is made.
void set_app_identity(std::string_view identity) {
    detail::remember_app_identity(identity);
}

// An undecorated X11 window keeps its taskbar entry unless it asks to be skipped, which ours never
// does, so there is nothing to change.
TaskbarOutcome give_taskbar_button(NativeWindow) { return TaskbarOutcome::AlreadyPresent; }

// X11 has no foreground lock: a new window takes focus as the window manager's policy says.
void allow_next_process_foreground() {}

}  // namespace veyra::platform
