// The two platform functions that need SDL's view of the native window (SDL_syswm.h brings
// <windows.h> with it).
#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdint>
#include <exception>
#include <string>

#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"
#include "platform/win32/window_identity.hpp"

namespace veyra::platform {

NativeWindow native_window_of(void* toolkit_window) {
    if (toolkit_window == nullptr) return {};
    SDL_SysWMinfo info{};
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(toolkit_window), &info) != SDL_TRUE) return {};
    if (info.subsystem != SDL_SYSWM_WINDOWS) return {};
    return {reinterpret_cast<std::uintptr_t>(info.info.win.window)};
}

// The process-wide identity (set_app_identity) groups the running windows; the window's own store
// also tells the shell how to start the launcher again, so that a pinned button and the running
// window are one button. Failures leave the process-wide grouping.
void apply_app_identity(void* toolkit_window) {
    const std::string identity = app_identity();
    if (identity.empty() || toolkit_window == nullptr) return;
    try {
        const NativeWindow native = native_window_of(toolkit_window);
        const char* title = SDL_GetWindowTitle(static_cast<SDL_Window*>(toolkit_window));
        const std::wstring relaunch = L"\"" + executable_path().wstring() + L"\"";
        win32::set_window_app_identity(reinterpret_cast<HWND>(native.value), win32::to_wide(identity), relaunch,
                                       win32::to_wide(title != nullptr ? title : ""));
    } catch (const std::exception&) {
        // The window keeps the process-wide grouping.
    }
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
