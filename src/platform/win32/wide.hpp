// Private to the Win32 bodies: the rest of the program speaks UTF-8, the system speaks UTF-16.
// Wide strings are made at the last moment before a system call and never leave win32/.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace veyra::platform::win32 {

// Ill-formed input becomes U+FFFD rather than failing: a name we cannot represent exactly is still
// better passed on than dropped.
std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);

inline std::string to_utf8(const std::filesystem::path& path) {
    return to_utf8(std::wstring_view(path.native()));
}

// The system's own description of an error code, in UTF-8, without the trailing line break.
std::string system_message(std::uint32_t code);

}  // namespace veyra::platform::win32
