#include <windows.h>

#include <atomic>
#include <string>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"

namespace veyra::platform {

namespace {

std::atomic<unsigned> probe_count{0};

}  // namespace

bool folder_accepts_writes(const std::filesystem::path& folder) {
    // The folder's attributes and rights do not tell (the read-only attribute of a folder does not
    // stop new files, and the rights that do are many); only making a file does. CREATE_NEW never
    // takes over an existing file (the name carries the process and a count, so two probes never
    // meet), and the system removes the probe when its one handle closes, so even a crash here
    // leaves nothing behind.
    const std::filesystem::path probe =
        folder / (L".veyra2-write-probe-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(probe_count++));
    HANDLE file = CreateFileW(win32::long_form(probe).c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, "x", 1, &written, nullptr);
    CloseHandle(file);
    return wrote && written == 1;
}

}  // namespace veyra::platform
