// The two digests the launcher checks a file against (its CRC-32 and its SHA-256), and for a large
// file its chunks, computed in the same read pass that copies the file or compares it with an
// earlier copy, so that publishing reads each client file once.
//
// Threads: any; each call uses only its own buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "update/chunk_index.hpp"

namespace veyra::release {

// Anything that keeps a release from being published; the text names the file or setting at fault.
class PublishError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Files are read in pieces of this size.
inline constexpr std::size_t DIGEST_CHUNK_BYTES = 1U << 20U;

struct Digest {
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
    std::string sha256_hex;  // 64 lowercase hexadecimal characters
};

// The SHA-256 of `bytes`, in lowercase hexadecimal.
std::string sha256_hex_of(std::string_view bytes);

// The digests of a file's bytes. Throws PublishError when it cannot be read.
Digest digest_of(const std::filesystem::path& file);

// Copies `source` to `target` (created or emptied) and returns the digests of the bytes written.
// With `index`, also cuts those bytes with update::CHUNK_PARAMS into it (its earlier content
// replaced). Throws PublishError on a read or write failure; `target` may then hold part of the
// bytes.
Digest copy_with_digest(const std::filesystem::path& source, const std::filesystem::path& target,
                        update::ChunkIndex* index = nullptr);

// The digests of `source` when `existing` holds exactly the same bytes; nullopt as soon as they
// differ or `existing` cannot be read. With `index`, cuts the bytes as copy_with_digest does (its
// content is then meaningful only when the digests are returned). Throws PublishError when
// `source` cannot be read.
std::optional<Digest> digest_if_same(const std::filesystem::path& source, const std::filesystem::path& existing,
                                     update::ChunkIndex* index = nullptr);

}  // namespace veyra::release
