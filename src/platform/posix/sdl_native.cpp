// The two platform functions that need SDL's view of the native window. SDL_syswm.h brings the
// X11 headers with it, which is why they live here and not beside the SDL window itself.
#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <string>

#include "platform/platform.hpp"

namespace veyra::platform {

#if defined(SDL_VIDEO_DRIVER_X11)
namespace {

// A bad window id must cost this one request, not the process: Xlib's own handler exits.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

}  // namespace
#endif

NativeWindow native_window_of(void* toolkit_window) {
    if (toolkit_window == nullptr) return {};
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(toolkit_window), &info) != SDL_TRUE) return {};
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return {static_cast<std::uintptr_t>(info.info.x11.window)};
#endif
    return {};
}

void apply_app_identity(void* toolkit_window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    std::string identity = app_identity();
    if (identity.empty() || toolkit_window == nullptr) return;
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(toolkit_window), &info) != SDL_TRUE) return;
    if (info.subsystem != SDL_SYSWM_X11) return;
    XClassHint hint{};
    hint.res_name = identity.data();
    hint.res_class = identity.data();
    auto* previous = XSetErrorHandler(ignore_x_error);
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
    XSync(info.info.x11.display, False);
    XSetErrorHandler(previous);
#else
    (void)toolkit_window;
#endif
}

// X11 names the class per window, which apply_app_identity does.
void register_toolkit_window_class() {}

}  // namespace veyra::platform
