// The portable passes. Sums are kept in unsigned 32-bit words: the wrap-around arithmetic gives
// the same bits as the vector passes' lanes, and the true sums fit a signed word anyway.
#include "render/resample_kernels.hpp"

#include <algorithm>

namespace veyra::render::resample_detail {

namespace {

constexpr std::uint32_t HALF = 1U << (PRECISION_BITS - 1);

inline std::uint8_t clip8(std::uint32_t sum) {
    const int v = static_cast<std::int32_t>(sum) >> PRECISION_BITS;
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Memory order of an ARGB32 word on a little-endian machine: B, G, R, A.
inline void clamp_to_alpha(std::uint8_t* px) {
    px[0] = std::min(px[0], px[3]);
    px[1] = std::min(px[1], px[3]);
    px[2] = std::min(px[2], px[3]);
}

}  // namespace

void horizontal_portable(const RowsJob& job) {
    const Taps& taps = *job.taps;
    const auto out_width = static_cast<int>(taps.first.size());
    for (int row = 0; row < job.rows; ++row) {
        const std::uint8_t* src = job.src_rows[row];
        std::uint8_t* dst = job.dst_rows[row];
        for (int x = 0; x < out_width; ++x) {
            const std::uint8_t* in = src + static_cast<std::ptrdiff_t>(taps.first[x]) * 4;
            const std::int32_t* k = &taps.k[static_cast<std::size_t>(x) * static_cast<std::size_t>(taps.stride)];
            std::uint32_t s0 = HALF, s1 = HALF, s2 = HALF, s3 = HALF;
            for (int i = 0; i < taps.count[x]; ++i) {
                const auto c = static_cast<std::uint32_t>(k[i]);
                s0 += in[4 * i + 0] * c;
                s1 += in[4 * i + 1] * c;
                s2 += in[4 * i + 2] * c;
                s3 += in[4 * i + 3] * c;
            }
            std::uint8_t* out = dst + std::ptrdiff_t{4} * x;
            out[0] = clip8(s0);
            out[1] = clip8(s1);
            out[2] = clip8(s2);
            out[3] = clip8(s3);
            if (job.clamp == AlphaClamp::on) clamp_to_alpha(out);
        }
    }
}

void vertical_portable(const ColumnsJob& job) {
    const auto bytes = static_cast<std::size_t>(job.width) * 4;
    // A bounded piece of sums at a time keeps them in the first-level cache.
    constexpr std::size_t piece = 1024;
    std::uint32_t sums[piece];
    for (std::size_t b0 = 0; b0 < bytes; b0 += piece) {
        const std::size_t m = std::min(piece, bytes - b0);
        std::fill(sums, sums + m, HALF);
        for (int i = 0; i < job.n; ++i) {
            const std::uint8_t* in = job.src_rows[i] + b0;
            const auto c = static_cast<std::uint32_t>(job.k[i]);
            for (std::size_t b = 0; b < m; ++b)
                sums[b] += in[b] * c;
        }
        std::uint8_t* out = job.dst + b0;
        for (std::size_t b = 0; b < m; ++b)
            out[b] = clip8(sums[b]);
        if (job.clamp == AlphaClamp::on) {
            for (std::size_t b = 0; b < m; b += 4)
                clamp_to_alpha(out + b);
        }
    }
}

}  // namespace veyra::render::resample_detail
