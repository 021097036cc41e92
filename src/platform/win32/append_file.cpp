#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"

namespace veyra::platform {

// FILE_APPEND_DATA without FILE_WRITE_DATA makes every write land at the end, atomically with
// respect to other appenders. Sharing delete lets another thread remove an oversized log meanwhile.
bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    HANDLE file = CreateFileW(win32::long_form(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

}  // namespace veyra::platform
