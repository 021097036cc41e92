// Content-defined chunking: a file cut where its own bytes say, so that an insertion or a removal
// moves only the boundaries near it and every chunk after it is found again at its new place.
//
// The cut test is a Gear rolling hash (each byte shifts the hash one bit left and adds that byte's
// entry of GEAR_TABLE, so the hash depends on the last 64 bytes only) held against a mask of its
// top bits: a harder mask before the average length and an easier one after it, which draws the
// lengths towards the average. No cut before `min_bytes`, always one at `max_bytes`, and the end
// of the file ends the last chunk. The table and the rule are part of the index format: the
// publisher and every launcher must cut alike, so neither may change without a new format version.
//
// Threads: any; a ChunkStream belongs to one thread at a time.
#pragma once

#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace veyra::update {

struct ChunkParams {
    std::uint32_t min_bytes = 0;
    std::uint32_t avg_bytes = 0;  // a power of two
    std::uint32_t max_bytes = 0;

    friend bool operator==(const ChunkParams&, const ChunkParams&) = default;
};

// What the publisher cuts with, chosen by measurement (bench/chunker_bench.cpp, docs/delta.md).
inline constexpr ChunkParams CHUNK_PARAMS{2U * 1024U, 8U * 1024U, 32U * 1024U};

// Parameters a launcher agrees to cut with: anything else in an index makes it unusable. The bounds
// keep a hostile index from asking for chunks so small that the plan outgrows memory, or so large
// that one chunk fills it.
inline constexpr std::uint32_t CHUNK_MIN_FLOOR = 256U;
inline constexpr std::uint32_t CHUNK_MAX_CEILING = 4U << 20U;
bool params_acceptable(const ChunkParams& params);

// Bytes of a chunk's strong hash that an index keeps: the first bytes of the chunk's SHA-256. What
// they decide is only which bytes are worth trying; the file's own SHA-256 and CRC-32 still judge
// the result, so a false match costs a whole download, never a wrong file. 64 bits leave a false
// match between a 4 GiB old file and a 4 GiB new one (2^18 chunks each) at odds of 2^-28.
inline constexpr std::size_t CHUNK_HASH_BYTES = 8;
using ChunkHash = std::array<unsigned char, CHUNK_HASH_BYTES>;

// 256 64-bit entries: splitmix64 from the seed 0x7665797261320001 ("veyra2" and the format
// version), one call per byte value in order.
extern const std::array<std::uint64_t, 256> GEAR_TABLE;

struct Chunk {
    std::uint64_t offset = 0;
    std::uint32_t length = 0;
    ChunkHash hash{};  // all zero when the stream does not hash
};

// The length of the first chunk of `data` (its `n` bytes start a chunk). 0 when `n` is shorter
// than `max_bytes`, no cut was found in it and `at_end` is false: more bytes are needed.
std::size_t next_cut(const ChunkParams& params, const unsigned char* data, std::size_t n, bool at_end);

// Cuts a file fed to it piece after piece, in order, with no copy of its bytes.
class ChunkStream {
public:
    // `hash` false: chunks carry no hash (finding the boundaries alone).
    ChunkStream(const ChunkParams& params, bool hash);
    ~ChunkStream();
    ChunkStream(const ChunkStream&) = delete;
    ChunkStream& operator=(const ChunkStream&) = delete;

    // Feeds the next `n` bytes; `on_chunk(const Chunk&)` is called for each chunk that ends in them.
    template <typename OnChunk>
    void feed(const unsigned char* data, std::size_t n, OnChunk&& on_chunk) {
        while (n > 0) {
            const std::size_t used = step(data, n);
            data += used;
            n -= used;
            if (ready_) {
                on_chunk(static_cast<const Chunk&>(chunk_));
                ready_ = false;
            }
        }
    }

    // Ends the file: the last chunk, when bytes are left after the last cut.
    template <typename OnChunk>
    void finish(OnChunk&& on_chunk) {
        if (end_chunk()) on_chunk(static_cast<const Chunk&>(chunk_));
    }

    // Bytes fed so far.
    [[nodiscard]] std::uint64_t position() const { return chunk_start_ + length_; }

private:
    // Takes bytes up to the next cut or the end of `data`; how many it took.
    std::size_t step(const unsigned char* data, std::size_t n);
    bool end_chunk();
    void close_chunk();

    ChunkParams params_;
    std::uint64_t mask_small_ = 0;
    std::uint64_t mask_large_ = 0;
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> sha_;
    std::uint64_t gear_ = 0;
    std::uint64_t chunk_start_ = 0;
    std::uint32_t length_ = 0;  // of the chunk being cut
    Chunk chunk_;
    bool ready_ = false;
};

// The first CHUNK_HASH_BYTES of the SHA-256 of `n` bytes.
ChunkHash chunk_hash(const unsigned char* data, std::size_t n);

}  // namespace veyra::update
