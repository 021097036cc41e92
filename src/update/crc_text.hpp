// CRC-32 (the ISO-HDLC form of ZIP and PNG) of files, and the text form the update server writes:
// lowercase hexadecimal without leading zeros, "0" for zero.
//
// Threads: any; each call uses only its own buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::update {

// Files are read in pieces of this size.
inline constexpr std::size_t CRC_CHUNK_BYTES = 1U << 20U;

std::string crc_text(std::uint32_t crc);

// Folds `bytes` into a running CRC-32 that starts at 0.
std::uint32_t crc32_update(std::uint32_t crc, std::string_view bytes);

// The CRC text of the file's bytes; nullopt when it cannot be opened or read to its end.
std::optional<std::string> crc32_of(const std::filesystem::path& path);

}  // namespace veyra::update
