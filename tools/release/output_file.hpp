// Files of the published site: never seen half-written by the server that reads them, and left
// untouched (same bytes, same modification time) when a publish has nothing new to say.
//
// Threads: any, for different files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::release {

// `file` with ".tmp" added: where its next version is written before it replaces it.
std::filesystem::path temporary_beside(const std::filesystem::path& file);

// Writes `bytes` under the temporary name and moves it over `file` in one step, creating the
// parent folders. Throws PublishError.
void write_replacing(const std::filesystem::path& file, std::string_view bytes);

enum class Written { Changed, Unchanged };

// As write_replacing, but leaves `file` alone when it already holds exactly `bytes`.
Written write_if_changed(const std::filesystem::path& file, std::string_view bytes);

// The whole file when it exists and holds at most `limit` bytes; nullopt otherwise.
std::optional<std::string> read_small_file(const std::filesystem::path& file, std::uintmax_t limit);

}  // namespace veyra::release
