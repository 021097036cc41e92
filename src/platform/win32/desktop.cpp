// Defining the folder GUIDs here spares the build a link against libuuid for two constants.
#include <initguid.h>

#include <exception>

#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>

#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

// A folder the shell knows by its id; none when it cannot say.
std::optional<std::filesystem::path> known_folder(const KNOWNFOLDERID& id) {
    PWSTR folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, 0, nullptr, &folder);
    std::optional<std::filesystem::path> found;
    try {
        if (SUCCEEDED(result) && folder != nullptr && folder[0] != L'\0') found = std::filesystem::path(folder);
    } catch (const std::exception&) {
        // Out of memory: no folder, but the buffer below is still released.
    }
    // The shell hands over the buffer even when it fails, and it is always ours to free.
    CoTaskMemFree(folder);
    return found;
}

}  // namespace

std::optional<std::filesystem::path> desktop_dir() { return known_folder(FOLDERID_Desktop); }

std::optional<std::filesystem::path> public_desktop_dir() { return known_folder(FOLDERID_PublicDesktop); }

std::optional<std::filesystem::path> user_state_dir() { return known_folder(FOLDERID_LocalAppData); }

}  // namespace veyra::platform
