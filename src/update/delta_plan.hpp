// Planning a delta: which chunks of a new file an old copy of it already holds, and the runs the
// new file is then built from, in order: bytes copied from the old copy and byte ranges fetched.
//
// Threads: any; each call touches only what it is given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "update/chunk_index.hpp"
#include "update/chunking.hpp"

namespace veyra::update {

// The chunks of an old copy, found by hash and length.
class LocalChunks {
public:
    LocalChunks() = default;
    explicit LocalChunks(std::vector<Chunk> chunks);

    // The old copy's chunk with the hash and length of `wanted`, or nullptr.
    [[nodiscard]] const Chunk* find(const Chunk& wanted) const;
    [[nodiscard]] std::size_t size() const { return by_hash_.size(); }

private:
    std::vector<Chunk> by_hash_;  // sorted by hash, then offset
};

// Cuts the file at `path` with `params` (reading it in pieces through `buffer`): its chunks in file
// order, as resolve_chunk_index takes them; moved into a LocalChunks afterwards they are sorted in
// place. Nullopt when the file cannot be opened or read to its end.
std::optional<std::vector<Chunk>> chunk_local_file(const std::filesystem::path& path, const ChunkParams& params,
                                            unsigned char* buffer, std::size_t buffer_bytes);

struct DeltaRun {
    bool local = false;
    std::uint64_t offset = 0;         // in the new file
    std::uint64_t length = 0;
    std::uint64_t source_offset = 0;  // in the old copy, for a local run
    std::size_t first_chunk = 0;      // the index's chunks this run covers
    std::size_t chunk_count = 0;
};

struct DeltaPlan {
    std::vector<DeltaRun> runs;    // in the new file's order, covering it exactly
    std::uint64_t fetch_bytes = 0;  // the bytes of the fetched runs
    std::uint64_t local_bytes = 0;
    std::size_t requests = 0;       // fetched runs: one range request each
};

// The runs of `target` given what `local` holds. Chunks found in a row at consecutive old offsets
// are one copy; missing chunks in a row are one fetch; a local stretch shorter than `merge_gap`
// bytes between two fetches is fetched with them (a request costs more than those bytes on a CDN).
DeltaPlan plan_delta(const ChunkIndex& target, const LocalChunks& local, std::uint64_t merge_gap);

}  // namespace veyra::update
