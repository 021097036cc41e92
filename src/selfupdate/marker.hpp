// The self-update's marker beside the executable, counting the attempts made for one target
// version, and the quiet removal the self-update uses for its leftovers.
//
// Threads: the update worker, before the client update starts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace veyra::selfupdate {

inline constexpr std::string_view MARKER_NAME = "_update_pending.json";
// Far more than any marker this program writes; a larger file is not ours and reads as none.
inline constexpr std::uintmax_t MAX_MARKER_BYTES = 64U << 10U;

struct Marker {
    std::string target;
    std::int64_t attempts = 0;

    bool operator==(const Marker&) const = default;
};

std::filesystem::path _marker_path(const std::filesystem::path& app);
// Lenient: whatever cannot be read as a marker is ("", 0). Never throws.
Marker _read_marker(const std::filesystem::path& app);
// Written beside and renamed into place; a failure is ignored.
void _write_marker(const std::filesystem::path& app, std::string_view target, std::int64_t attempts);
void _clear_marker(const std::filesystem::path& app);

// Removes a folder with everything in it, or a file, going on past whatever cannot be removed.
// Never throws.
void _rmtree_quieto(const std::filesystem::path& path);

}  // namespace veyra::selfupdate
