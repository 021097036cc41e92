// Waiting for a file that another process writes; writers should create it in one step (write
// elsewhere, then rename) so a reader never sees half of it.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace veyra::testing {

// The content of `path` once it exists; nullopt when it has not appeared within `limit`.
std::optional<std::string> wait_for_file(const std::filesystem::path& path,
                                         std::chrono::milliseconds limit = std::chrono::seconds(20));

}  // namespace veyra::testing
