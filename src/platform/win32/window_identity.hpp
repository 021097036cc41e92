// Private to the Win32 bodies: the identity the shell reads from one window's property store.
#pragma once

#include <windows.h>

#include <string>

namespace veyra::platform::win32 {

// Gives `window` the application identity `identity`, and the command and name the taskbar uses to
// start the program again from the window's pinned button. Returns false when the system refused
// (before Windows 7 it has no such store).
bool set_window_app_identity(HWND window, const std::wstring& identity, const std::wstring& relaunch_command,
                             const std::wstring& display_name);

}  // namespace veyra::platform::win32
