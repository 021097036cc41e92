// The chunk index the publisher writes beside a large client file. With it, a launcher that holds
// an older copy of the file fetches only the chunks it does not already have, and only the part of
// the index that describes them.
//
// The index is two static files beside "<rel>":
//   "<rel>.v2index"  (INDEX_SUFFIX)      the top: small (about 40 bytes per 64 chunks); its SHA-256
//                                        and size are what the signed manifest's "indices" carries.
//   "<rel>.v2chunks" (CHUNK_LIST_SUFFIX) the chunk list, cut into groups of about 64 chunks; the top
//                                        holds each group's place in it and its SHA-256.
// A launcher fetches the top whole (GET "<rel>.v2index?v=<its signed sha>", at most the signed size,
// checked), parses it (parse_index_top), cuts its old copy (chunk_local_file), and calls
// resolve_chunk_index with a fetch that GETs byte ranges of "<rel>.v2chunks?v=<top's signed sha>"
// ("Range: bytes=a-b", one range per call). Groups its old copy also has are not fetched at all.
// The chain of trust: signature -> top (SHA-256) -> each fetched group (SHA-256) -> each chunk
// (its hash, checked as it lands) -> the whole file's SHA-256 and CRC-32 as for any download.
//
// The top, all numbers little-endian, LEB128 for "varint":
//   magic "V2IX", u8 format version (1), u8 chunk hash bytes (CHUNK_HASH_BYTES), u16 zero
//   u32 min, u32 avg, u32 max          the chunking parameters the file was cut with
//   u64 file size, u64 chunk list size, u32 group count
//   per group: varint chunks, varint bytes of file, varint bytes of list, 32-byte SHA-256 of its list
// The chunk list: per chunk, varint length then its hash; groups follow one another in file order.
// A group ends at a chunk whose hash's last byte is a multiple of CHUNK_GROUP_AVERAGE, or at
// CHUNK_GROUP_MAX chunks, or at the end of the file: groups are content-defined too, so a change
// inside the file alters only the groups around it.
//
// Threads: any.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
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
inline constexpr std::string_view INDEX_SUFFIX = ".v2index";
inline constexpr std::string_view CHUNK_LIST_SUFFIX = ".v2chunks";
// The member of the signed manifest: {rel: {"sha256": hex of the top, "tamanho": bytes of the top}}.
inline constexpr std::string_view INDEX_MEMBER = "indices";
inline constexpr std::uint32_t CHUNK_GROUP_AVERAGE = 64;
inline constexpr std::uint32_t CHUNK_GROUP_MAX = 1024;

// A whole index, as the publisher makes it and as a launcher resolves it.
struct ChunkIndex {
    ChunkParams params;
    std::uint64_t file_size = 0;
    std::vector<Chunk> chunks;  // in file order, offsets filled in
};

using Sha256 = std::array<unsigned char, 32>;

struct ChunkGroup {
    std::uint32_t chunks = 0;
    std::uint64_t file_bytes = 0;
    std::uint64_t list_offset = 0;  // in the chunk list
    std::uint32_t list_bytes = 0;
    Sha256 list_sha{};
};

struct IndexTop {
    ChunkParams params;
    std::uint64_t file_size = 0;
    std::uint64_t list_size = 0;
    std::vector<ChunkGroup> groups;  // in file order, list offsets filled in
};

struct EncodedIndex {
    std::string top;
    std::string list;
};

EncodedIndex encode_chunk_index(const ChunkIndex& index);

// The top in `bytes`; nullopt for anything malformed: another magic, version or hash size,
// parameters outside params_acceptable, a group of no chunks or more than CHUNK_GROUP_MAX, sizes
// that do not add up to the file's and the list's, or bytes left over.
std::optional<IndexTop> parse_index_top(std::string_view bytes);

struct ListRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
// Fetches exactly `range` of the chunk list; nullopt when it could not (the delta is then given up).
using ChunkListFetch = std::function<std::optional<std::string>(const ListRange& range)>;

struct ResolvedIndex {
    ChunkIndex index;
    std::uint64_t list_bytes_fetched = 0;
    std::size_t list_requests = 0;
};

// Ranges of the chunk list closer than this are fetched in one request.
inline constexpr std::uint64_t LIST_MERGE_GAP = 4096;

// The whole index of the new file. The groups `old_chunks` (the old copy's chunks in file order,
// from chunk_local_file) also has are taken from it; the others' lists are fetched, as few ranges
// as LIST_MERGE_GAP allows, and each must match its SHA-256 in the top and describe exactly its
// bytes. Nullopt when a fetch fails or anything does not match, and when `old_chunks` holds chunks
// but none of the new file's groups: the file changed throughout, and its list would be fetched for
// nothing before the whole file.
std::optional<ResolvedIndex> resolve_chunk_index(const IndexTop& top, const std::vector<Chunk>& old_chunks,
                                                 const ChunkListFetch& fetch);

// The whole index from both files at hand (the publisher's figures, tests).
std::optional<ChunkIndex> parse_chunk_index(std::string_view top, std::string_view list);

// A signed top larger than this is not fetched (the file is downloaded whole): a 4 GiB file's top is
// about half a megabyte.
inline constexpr std::uint64_t MAX_INDEX_TOP_BYTES = 16ULL << 20U;

// What the signed manifest says of one file's index top.
struct SignedIndex {
    std::string sha256_hex;
    std::uint64_t size = 0;
};
using SignedIndexMap = std::unordered_map<std::string, SignedIndex>;

// The signed manifest's INDEX_MEMBER; entries that are not {"sha256": 64 lowercase hex, "tamanho":
// a whole number} are left out (that file is downloaded whole), as is a member that is not an object.
SignedIndexMap signed_indexes_of(const json::Value& manifest);

}  // namespace veyra::update
