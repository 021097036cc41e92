// Mapping request paths to the files of the site folder. Pure functions over the file system; any
// thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::devserver {

// The regular file that the percent-decoded `request_path` names under `site_root` (which must be
// canonical), or nullopt: when it does not exist, is not a regular file, or would lead outside the
// site folder (a ".." piece, a backslash or NUL byte, or a symbolic link that points outside).
std::optional<std::filesystem::path> resolve_site_file(const std::filesystem::path& site_root,
                                                       std::string_view request_path);

// The Content-Type for a request path, by its extension. The feeds are files without an extension
// at the top of the site, and the update endpoint a ".php" file: both are JSON.
std::string content_type_for(std::string_view request_path);

}  // namespace veyra::devserver
