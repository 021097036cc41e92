// Unpacking the launcher package, a standard ZIP archive, into the update's work folder.
//
// Threads: the update worker.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace veyra::selfupdate {

// The package is a launcher: a few hundred files and some tens of megabytes. Archives far beyond
// that are refused before they can fill the disk.
struct UnpackLimits {
    std::uint64_t max_total_bytes = 2ULL << 30U;
    std::uint64_t max_members = 20'000;
};

class UnpackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where a member lands inside the target folder: its path with separators of either kind, a
// drive, a leading root and every "." and ".." component dropped. nullopt when nothing is left.
std::optional<std::filesystem::path> member_destination(std::string_view member_name);

// Unpacks every member of `zip` inside `target` (created when missing), stored and deflated
// members alike, keeping the executable bits a POSIX archiver recorded. Refuses symbolic-link
// members and archives beyond the limits. Throws UnpackError or a filesystem error; the target may
// then hold part of the archive.
void unpack_zip(const std::filesystem::path& zip, const std::filesystem::path& target,
                const UnpackLimits& limits = {});

}  // namespace veyra::selfupdate
