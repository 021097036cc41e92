#include <windows.h>

#include "platform/platform.hpp"

namespace veyra::platform {

bool stderr_is_terminal() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    // Only a console has a console mode; a pipe or a file does not.
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace veyra::platform
