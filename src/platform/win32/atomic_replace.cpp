#include <system_error>

#include <windows.h>

#include "platform/platform.hpp"
#include "platform/win32/long_path.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

// On one volume MoveFileExW is a rename, which is what makes the swap all-or-nothing. Copying is
// deliberately not allowed: across volumes it would degrade into a copy that readers could see
// half-written, so that case fails and leaves `from` where it was. Write-through makes the call
// return only once the rename is on disk, so a crash right after cannot bring the old file back.
void atomic_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (MoveFileExW(win32::long_form(from).c_str(), win32::long_form(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return;
    const DWORD error = GetLastError();
    throw std::system_error(static_cast<int>(error), std::system_category(),
                            "cannot move \"" + win32::to_utf8(from) + "\" over \"" +
                                win32::to_utf8(to) + "\"");
}

}  // namespace veyra::platform
