#include "update/chunking.hpp"

#include <algorithm>
#include <bit>
#include <new>

namespace veyra::update {

namespace {

constexpr std::array<std::uint64_t, 256> make_gear_table() {
    std::array<std::uint64_t, 256> table{};
    std::uint64_t state = 0x7665797261320001ULL;
    for (std::uint64_t& entry : table) {
        state += 0x9e3779b97f4a7c15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
        entry = z ^ (z >> 31U);
    }
    return table;
}

// The top `bits` bits: the Gear hash mixes its high bits over all of the last 64 bytes, while its
// bit k depends on the last k + 1 bytes only.
constexpr std::uint64_t top_bits(unsigned bits) {
    return bits == 0 ? 0 : ~std::uint64_t{0} << (64U - bits);
}

// Normalised chunking: two bits harder before the average, two easier after it.
constexpr unsigned NORMALISATION_BITS = 2;

struct Masks {
    std::uint64_t small = 0;
    std::uint64_t large = 0;
};

Masks masks_of(const ChunkParams& params) {
    const auto bits = static_cast<unsigned>(std::countr_zero(params.avg_bytes));
    return {top_bits(bits + NORMALISATION_BITS), top_bits(bits - NORMALISATION_BITS)};
}

// Takes bytes of `data` into the chunk of `length` bytes so far and hash `gear`, up to and
// including the byte the chunk ends at; true when it ends there. `taken` says how many were taken.
bool scan(const ChunkParams& params, const Masks& masks, std::uint64_t& gear, std::uint32_t& length,
          const unsigned char* data, std::size_t n, std::size_t& taken) {
    std::size_t i = 0;
    std::uint64_t h = gear;
    std::uint32_t len = length;
    // A byte 64 or more places before the first test has left the hash by then: not even read.
    const std::uint32_t warm = params.min_bytes - 64U;
    if (len < warm) {
        const std::size_t skip = std::min<std::size_t>(n, warm - len);
        i += skip;
        len += static_cast<std::uint32_t>(skip);
    }
    for (; i < n && len + 1U < params.min_bytes; ++i, ++len) h = (h << 1U) + GEAR_TABLE[data[i]];
    // From here on each byte is tested once it is in: a chunk of exactly min_bytes is the first cut.
    bool cut = false;
    const auto run = [&](std::uint32_t until, std::uint64_t mask) {
        // One bound per stretch instead of two tests per byte.
        const std::size_t stop = i + std::min<std::size_t>(n - i, until - len);
        const std::size_t from = i;
        for (; i < stop; ++i) {
            h = (h << 1U) + GEAR_TABLE[data[i]];
            if ((h & mask) == 0) {
                ++i;
                cut = true;
                break;
            }
        }
        len += static_cast<std::uint32_t>(i - from);
    };
    if (len + 1U >= params.min_bytes) {
        if (len < params.avg_bytes) run(params.avg_bytes, masks.small);
        if (!cut && len < params.max_bytes) run(params.max_bytes, masks.large);
        if (!cut && len == params.max_bytes) cut = true;
    }
    gear = h;
    length = len;
    taken = i;
    return cut;
}

}  // namespace

const std::array<std::uint64_t, 256> GEAR_TABLE = make_gear_table();

bool params_acceptable(const ChunkParams& params) {
    return params.min_bytes >= CHUNK_MIN_FLOOR && params.min_bytes < params.avg_bytes &&
           params.avg_bytes < params.max_bytes && params.max_bytes <= CHUNK_MAX_CEILING &&
           std::has_single_bit(params.avg_bytes);
}

std::size_t next_cut(const ChunkParams& params, const unsigned char* data, std::size_t n, bool at_end) {
    std::uint64_t gear = 0;
    std::uint32_t length = 0;
    std::size_t taken = 0;
    if (scan(params, masks_of(params), gear, length, data, n, taken)) return taken;
    return at_end ? n : 0;
}

ChunkHash chunk_hash(const unsigned char* data, std::size_t n) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int size = 0;
    if (EVP_Digest(data, n, digest.data(), &size, EVP_sha256(), nullptr) != 1) throw std::bad_alloc();
    ChunkHash hash{};
    std::copy_n(digest.begin(), hash.size(), hash.begin());
    return hash;
}

ChunkStream::ChunkStream(const ChunkParams& params, bool hash)
    : params_(params), sha_(hash ? EVP_MD_CTX_new() : nullptr, EVP_MD_CTX_free) {
    const Masks masks = masks_of(params);
    mask_small_ = masks.small;
    mask_large_ = masks.large;
    if (hash && (!sha_ || EVP_DigestInit_ex(sha_.get(), EVP_sha256(), nullptr) != 1)) throw std::bad_alloc();
}

ChunkStream::~ChunkStream() = default;

std::size_t ChunkStream::step(const unsigned char* data, std::size_t n) {
    std::size_t taken = 0;
    const bool cut = scan(params_, Masks{mask_small_, mask_large_}, gear_, length_, data, n, taken);
    if (sha_) EVP_DigestUpdate(sha_.get(), data, taken);
    if (cut) close_chunk();
    return taken;
}

void ChunkStream::close_chunk() {
    chunk_.offset = chunk_start_;
    chunk_.length = length_;
    chunk_.hash = ChunkHash{};
    if (sha_) {
        std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
        unsigned int size = 0;
        EVP_DigestFinal_ex(sha_.get(), digest.data(), &size);
        std::copy_n(digest.begin(), chunk_.hash.size(), chunk_.hash.begin());
        EVP_DigestInit_ex(sha_.get(), EVP_sha256(), nullptr);
    }
    chunk_start_ += length_;
    length_ = 0;
    gear_ = 0;
    ready_ = true;
}

bool ChunkStream::end_chunk() {
    if (length_ == 0) return false;
    close_chunk();
    ready_ = false;
    return true;
}

}  // namespace veyra::update
