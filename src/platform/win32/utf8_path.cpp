/*
 * Converts between UTF-8 strings and filesystem paths through UTF-16, so neither direction depends
 * on the process's ANSI code page.
 */
#include "platform/platform.hpp"
#include "platform/win32/wide.hpp"

namespace veyra::platform {

std::filesystem::path path_from_utf8(std::string_view utf8) { return std::filesystem::path(win32::to_wide(utf8)); }

std::string path_to_utf8(const std::filesystem::path& path) { return win32::to_utf8(path); }

}  // namespace veyra::platform
