#include <windows.h>

#include "platform/platform.hpp"

namespace veyra::platform {

std::filesystem::path executable_path() {
    // GetModuleFileNameW truncates silently when the buffer is short, reporting the full buffer
    // size; long-path installs exceed MAX_PATH, so keep doubling until the name fits.
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD len =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (len == 0) return {};
        if (len < buffer.size()) {
            buffer.resize(len);
            return std::filesystem::path(std::move(buffer));
        }
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace veyra::platform
