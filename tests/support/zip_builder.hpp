// ZIP archives for tests, written with libzip so that the launcher's reader meets archives made
// by another hand than its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace veyra::testing {

struct ZipMember {
    std::string name;     // as stored, separators and all
    std::string content;  // a folder member ends its name with "/" and has no content
    std::optional<std::uint32_t> posix_mode{};  // full st_mode, recorded as a Unix archiver would
    bool stored = false;  // kept uncompressed instead of deflated
};

// Writes the archive to `file`; throws std::runtime_error when libzip refuses.
void write_zip(const std::filesystem::path& file, const std::vector<ZipMember>& members);

}  // namespace veyra::testing
