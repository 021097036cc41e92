// The chunk index the publisher writes beside a large client file, and what the signed manifest
// says of it. With the index, a launcher that holds an older copy of the file fetches only the
// chunks it does not already have; the index itself is trusted only through its SHA-256 and size
// in the signed manifest, and the rebuilt file only through its own SHA-256 and CRC-32.
//
// The index, all numbers little-endian:
//
//   magic "V2CI", u8 format version (1), u8 hash bytes (CHUNK_HASH_BYTES), u16 zero
//   u32 min, u32 avg, u32 max                 the chunking parameters it was cut with
//   u64 file size, u32 chunk count
//   per chunk but the last: its length less min, LEB128; then per chunk its hash
//
// The last chunk's length is what the others leave of the file size.
//
// Threads: any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/json_value.hpp"
#include "update/chunking.hpp"

namespace veyra::update {

inline constexpr std::uint8_t CHUNK_INDEX_VERSION = 1;
// Client files this size or larger get an index; below it a whole download costs little.
inline constexpr std::uint64_t INDEX_MIN_FILE_BYTES = 4ULL << 20U;
// The index of "<rel>" is served as "<rel>" followed by this.
inline constexpr std::string_view INDEX_SUFFIX = ".v2chunks";
// The member of the signed manifest: {rel: {"sha256": hex, "tamanho": bytes}}.
inline constexpr std::string_view INDEX_MEMBER = "indices";

struct ChunkIndex {
    ChunkParams params;
    std::uint64_t file_size = 0;
    std::vector<Chunk> chunks;  // in file order, offsets filled in
};

std::string encode_chunk_index(const ChunkIndex& index);

// The index in `bytes`; nullopt for anything malformed: another magic, version or hash size,
// parameters outside params_acceptable, a chunk outside [min, max] (the last may be shorter),
// lengths that do not add up to the file size, or bytes left over.
std::optional<ChunkIndex> parse_chunk_index(std::string_view bytes);

// The largest index a file of `file_size` bytes can have under acceptable parameters at `min_bytes`:
// a download of an index never takes more than this.
std::uint64_t max_chunk_index_bytes(std::uint64_t file_size, std::uint32_t min_bytes = CHUNK_MIN_FLOOR);

// What the signed manifest says of one file's index.
struct SignedIndex {
    std::string sha256_hex;
    std::uint64_t size = 0;
};
using SignedIndexMap = std::unordered_map<std::string, SignedIndex>;

// The signed manifest's INDEX_MEMBER; entries that are not {"sha256": 64 lowercase hex, "tamanho":
// a whole number} are left out (that file is downloaded whole), as is a member that is not an object.
SignedIndexMap signed_indexes_of(const json::Value& manifest);

}  // namespace veyra::update
