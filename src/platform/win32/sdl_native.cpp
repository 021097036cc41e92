// The two platform functions that need SDL's view of the native window (SDL_syswm.h brings
// <windows.h> with it).
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>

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

}  // namespace veyra::platform
