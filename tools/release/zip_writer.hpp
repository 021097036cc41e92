// The launcher package: a ZIP of a packaged launcher folder whose bytes depend only on the
// folder's names, contents and executable bits, so that publishing the same folder twice gives the
// same file and the same SHA-256.
//
// Threads: any, for different archives.
#pragma once

#include <filesystem>

namespace veyra::release {

// Writes a ZIP of everything under `folder` to `zip_file` (replaced if it exists): the folder's
// contents at the archive's root, members in byte order of their "/"-separated names, folders as
// members of their own, files deflated, one fixed time on every member, and Unix modes 0755 or
// 0644 (files with any executable bit get 0755). Throws PublishError.
void write_folder_zip(const std::filesystem::path& folder, const std::filesystem::path& zip_file);

}  // namespace veyra::release
