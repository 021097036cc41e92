// The two platform functions that need SDL's view of the native window (SDL_syswm.h brings
// <windows.h> with it).
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <string>

#include "platform/platform.hpp"

namespace veyra::platform {

NativeWindow native_window_of(void* toolkit_window) {
    if (toolkit_window == nullptr) return {};
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(toolkit_window), &info) != SDL_TRUE) return {};
    if (info.subsystem != SDL_SYSWM_WINDOWS) return {};
    return {reinterpret_cast<std::uintptr_t>(info.info.win.window)};
}

void apply_app_identity(void* toolkit_window) {
    // Windows keeps the identity per process (set_app_identity), and every window follows it.
    (void)toolkit_window;
}

// SDL registers its class once, under the first name it is given; without this, under its own
// "SDL_app", which every SDL program shares. Failures leave SDL's default: the launcher still
// opens, and a second start then finds no window to bring forward.
void register_toolkit_window_class() {
    const std::string identity = app_identity();
    if (identity.empty()) return;
    SDL_RegisterApp(identity.c_str(), CS_BYTEALIGNCLIENT | CS_OWNDC, nullptr);
}

}  // namespace veyra::platform
