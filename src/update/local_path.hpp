// Where a file of the update manifest lives in the client folder.
//
// Threads: any.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/platform.hpp"

namespace veyra::update {

// `root` joined with the pieces of `rel` ("/"-separated, leading "/" ignored). Throws IOError for
// a path that could lead outside `root` on any system: a ".." piece, an empty or "." piece, a
// backslash or a colon (a separator or a drive on Windows), or a NUL; and for a piece that `rule`
// reads as something other than a file of the folder (a device name on Windows), or as a second
// name of one (a short name such as "INTERF~1" on Windows); and for a path that names one of the
// launcher's own files (update/launcher_files.hpp).
std::filesystem::path rel_to_local(const std::filesystem::path& root, std::string_view rel,
                                   platform::NameRule rule = platform::local_name_rule());

// The same path relative to the client folder (what rel_to_local joins to `root`), with the same
// refusals.
std::filesystem::path local_relative(std::string_view rel, platform::NameRule rule = platform::local_name_rule());

// `rel` without its leading "/" characters.
std::string_view without_leading_slashes(std::string_view rel);

}  // namespace veyra::update
