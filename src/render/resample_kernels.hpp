// The inner loops of resize: one convolution pass along rows or along columns of 8-bit, 4-channel
// pixels with fixed-point taps. Each exists as portable C++ and, on x86-64, as AVX2 chosen at run
// time; both compute the same integers, so the pixels never depend on the machine.
// Not for use outside src/render/resample*.cpp.
//
// Threads: any thread; a pass writes only the rows it is given, so passes over disjoint rows may
// run on different threads at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace veyra::render::resample_detail {

// Fixed-point coefficients carry 22 fraction bits: 8 bits of pixel and 2 of headroom for the
// negative lobes and sums above one still fit a 32-bit accumulator.
inline constexpr int PRECISION_BITS = 22;

// The taps of one axis: output index i reads `count[i]` source samples from `first[i]` on, with
// coefficients k[i * stride .. i * stride + count[i]), zero padded to `stride`.
struct Taps {
    int stride = 0;
    std::vector<int> first;
    std::vector<int> count;
    std::vector<std::int32_t> k;
};

// Premultiplied colour cannot exceed alpha; the filters' negative lobes can push it there, so the
// last pass clamps it back, as a round trip through straight alpha would.
enum class AlphaClamp { off, on };

// `rows` rows resampled along x by `taps`: src_rows[r] (the source row) into dst_rows[r] (a row
// of taps.first.size() pixels).
struct RowsJob {
    const Taps* taps;
    const std::uint8_t* const* src_rows;
    std::uint8_t* const* dst_rows;
    int rows;
    AlphaClamp clamp;
};

// One output row along y: the sum over i < n of k[i] times the row src_rows[i], `width` pixels.
struct ColumnsJob {
    const std::uint8_t* const* src_rows;
    const std::int32_t* k;
    int n;
    std::uint8_t* dst;
    int width;
    AlphaClamp clamp;
};

void horizontal_portable(const RowsJob& job);
void vertical_portable(const ColumnsJob& job);

// Whether this build and this processor can run the AVX2 passes.
bool avx2_available();
void horizontal_avx2(const RowsJob& job);
void vertical_avx2(const ColumnsJob& job);

}  // namespace veyra::render::resample_detail
