// Where a file of the update manifest lives in the client folder.
//
// Threads: any.
#pragma once

#include <filesystem>
#include <string_view>

namespace veyra::update {

// `root` joined with the pieces of `rel` ("/"-separated, leading "/" ignored). Throws IOError for
// a path that could lead outside `root` on any system: a ".." piece, an empty or "." piece, a
// backslash or a colon (a separator or a drive on Windows), or a NUL.
std::filesystem::path rel_to_local(const std::filesystem::path& root, std::string_view rel);

// `rel` without its leading "/" characters.
std::string_view without_leading_slashes(std::string_view rel);

}  // namespace veyra::update
