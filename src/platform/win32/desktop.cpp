// Defining the folder GUIDs here spares the build a link against libuuid for one constant.
#include <initguid.h>

#include <exception>

#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/platform.hpp"

namespace veyra::platform {

std::optional<std::filesystem::path> desktop_dir() {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_Desktop, 0, nullptr, &folder);
    std::optional<std::filesystem::path> desktop;
    try {
        if (SUCCEEDED(result) && folder != nullptr && folder[0] != L'\0')
            desktop = std::filesystem::path(folder);
    } catch (const std::exception&) {
        // Out of memory: no desktop, but the buffer below is still released.
    }
    // The shell hands over the buffer even when it fails, and it is always ours to free.
    CoTaskMemFree(folder);
    return desktop;
}

}  // namespace veyra::platform
