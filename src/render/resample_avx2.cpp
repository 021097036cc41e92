// The AVX2 passes. They are compiled for AVX2 through function attributes, so the file needs no
// special compiler flag, and run only after avx2_available() said yes. Each lane does exactly what
// the portable pass does for one channel: the same products, summed with 32-bit wrap-around,
// shifted and saturated, so both give the same bytes.
#include <cstring>

#include "render/resample_kernels.hpp"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VEYRA2_RESAMPLE_AVX2 1
#include <immintrin.h>
#endif

namespace veyra::render::resample_detail {

#if VEYRA2_RESAMPLE_AVX2

#define AVX2_FN __attribute__((target("avx2")))

namespace {

// Two neighbouring pixels' 8 bytes as eight 32-bit lanes.
AVX2_FN inline __m256i load_two(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// One pixel's 4 bytes in the low four lanes, zeros above: never reads past the pixel.
AVX2_FN inline __m256i load_one(const std::uint8_t* p) {
    std::int32_t word = 0;
    std::memcpy(&word, p, 4);
    return _mm256_cvtepu8_epi32(_mm_cvtsi32_si128(word));
}

AVX2_FN inline __m256i multiply_add(__m256i sum, __m256i pixels, __m256i coefficient) {
    return _mm256_add_epi32(sum, _mm256_mullo_epi32(pixels, coefficient));
}

// Shifts the fixed-point sums down and saturates them to bytes; the byte order follows the
// lanes of `a` then `b` within each 128-bit half.
AVX2_FN inline __m256i narrow(__m256i a, __m256i b, __m256i c, __m256i d) {
    const __m256i ab = _mm256_packs_epi32(_mm256_srai_epi32(a, PRECISION_BITS), _mm256_srai_epi32(b, PRECISION_BITS));
    const __m256i cd = _mm256_packs_epi32(_mm256_srai_epi32(c, PRECISION_BITS), _mm256_srai_epi32(d, PRECISION_BITS));
    return _mm256_packus_epi16(ab, cd);
}

AVX2_FN inline __m128i narrow128(__m128i a) {
    const __m128i words = _mm_packs_epi32(_mm_srai_epi32(a, PRECISION_BITS), _mm_setzero_si128());
    return _mm_packus_epi16(words, _mm_setzero_si128());
}

// Colour bytes of each pixel clamped to its alpha byte (byte 3 of each 4).
AVX2_FN inline __m256i clamp_to_alpha(__m256i px) {
    const __m256i alpha_index = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,  //
                                                 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    return _mm256_min_epu8(px, _mm256_shuffle_epi8(px, alpha_index));
}

AVX2_FN inline __m128i clamp_to_alpha128(__m128i px) {
    const __m128i alpha_index = _mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    return _mm_min_epu8(px, _mm_shuffle_epi8(px, alpha_index));
}

// The sums of one output pixel over its taps, for ROWS rows at once: lanes 0-3 collect the even
// taps' four channels, lanes 4-7 the odd taps'. The rows share each coefficient load and shuffle.
template <int ROWS>
AVX2_FN inline void sum_taps(const std::uint8_t* const* src, std::ptrdiff_t offset, const std::int32_t* k, int n,
                             __m256i* sum) {
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    for (int r = 0; r < ROWS; ++r)
        sum[r] = _mm256_setzero_si256();
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const __m256i pair = _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(k + i)));
        const __m256i coefficient = _mm256_permutevar8x32_epi32(pair, spread);
        for (int r = 0; r < ROWS; ++r)
            sum[r] = multiply_add(sum[r], load_two(src[r] + offset + std::ptrdiff_t{4} * i), coefficient);
    }
    if (i < n) {
        const __m256i coefficient = _mm256_set1_epi32(k[i]);
        for (int r = 0; r < ROWS; ++r)
            sum[r] = multiply_add(sum[r], load_one(src[r] + offset + std::ptrdiff_t{4} * i), coefficient);
    }
}

// One output pixel of one row from its even/odd sums.
AVX2_FN inline void store_one(__m256i sum, AlphaClamp clamp, std::uint8_t* out) {
    const __m128i half = _mm_set1_epi32(1 << (PRECISION_BITS - 1));
    const __m128i total =
        _mm_add_epi32(_mm_add_epi32(_mm256_castsi256_si128(sum), _mm256_extracti128_si256(sum, 1)), half);
    __m128i px = narrow128(total);
    if (clamp == AlphaClamp::on) px = clamp_to_alpha128(px);
    const std::int32_t word = _mm_cvtsi128_si32(px);
    std::memcpy(out, &word, 4);
}

// Four rows' worth of two neighbouring output pixels (a, b): the even/odd halves are folded, the
// 32 sums narrowed together, and each row gets its two pixels with one 8-byte store.
AVX2_FN inline void store_pairs(const __m256i* a, const __m256i* b, AlphaClamp clamp, std::uint8_t* const* dst,
                                std::ptrdiff_t offset) {
    const __m256i half = _mm256_set1_epi32(1 << (PRECISION_BITS - 1));
    __m256i t[4];
    for (int r = 0; r < 4; ++r) {
        const __m256i low = _mm256_permute2x128_si256(a[r], b[r], 0x20);
        const __m256i high = _mm256_permute2x128_si256(a[r], b[r], 0x31);
        t[r] = _mm256_add_epi32(_mm256_add_epi32(low, high), half);  // [a's 4 channels, b's 4 channels]
    }
    // Within each half, words come out as rows 0..3: the low half holds the a pixels, the high
    // half the b pixels; the shuffle pairs each row's a and b.
    __m256i px = narrow(t[0], t[1], t[2], t[3]);
    px = _mm256_permutevar8x32_epi32(px, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
    if (clamp == AlphaClamp::on) px = clamp_to_alpha(px);
    const __m128i rows01 = _mm256_castsi256_si128(px);
    const __m128i rows23 = _mm256_extracti128_si256(px, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst[0] + offset), rows01);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst[1] + offset), _mm_unpackhi_epi64(rows01, rows01));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst[2] + offset), rows23);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(dst[3] + offset), _mm_unpackhi_epi64(rows23, rows23));
}

AVX2_FN void horizontal_four_rows(const RowsJob& job, int row0) {
    const Taps& taps = *job.taps;
    const auto out_width = static_cast<int>(taps.first.size());
    const std::uint8_t* const* src = job.src_rows + row0;
    std::uint8_t* const* dst = job.dst_rows + row0;
    const auto kernel_of = [&](int x) {
        return &taps.k[static_cast<std::size_t>(x) * static_cast<std::size_t>(taps.stride)];
    };
    int x = 0;
    for (; x + 2 <= out_width; x += 2) {
        __m256i a[4];
        __m256i b[4];
        sum_taps<4>(src, static_cast<std::ptrdiff_t>(taps.first[x]) * 4, kernel_of(x), taps.count[x], a);
        sum_taps<4>(src, static_cast<std::ptrdiff_t>(taps.first[x + 1]) * 4, kernel_of(x + 1), taps.count[x + 1], b);
        store_pairs(a, b, job.clamp, dst, static_cast<std::ptrdiff_t>(x) * 4);
    }
    if (x < out_width) {
        __m256i a[4];
        sum_taps<4>(src, static_cast<std::ptrdiff_t>(taps.first[x]) * 4, kernel_of(x), taps.count[x], a);
        for (int r = 0; r < 4; ++r)
            store_one(a[r], job.clamp, dst[r] + std::ptrdiff_t{4} * x);
    }
}

AVX2_FN void horizontal_one_row(const RowsJob& job, int row) {
    const Taps& taps = *job.taps;
    const auto out_width = static_cast<int>(taps.first.size());
    for (int x = 0; x < out_width; ++x) {
        __m256i a[1];
        const std::int32_t* k = &taps.k[static_cast<std::size_t>(x) * static_cast<std::size_t>(taps.stride)];
        sum_taps<1>(job.src_rows + row, static_cast<std::ptrdiff_t>(taps.first[x]) * 4, k, taps.count[x], a);
        store_one(a[0], job.clamp, job.dst_rows[row] + std::ptrdiff_t{4} * x);
    }
}

}  // namespace

bool avx2_available() {
    return __builtin_cpu_supports("avx2") != 0;
}

AVX2_FN void horizontal_avx2(const RowsJob& job) {
    int row = 0;
    for (; row + 4 <= job.rows; row += 4)
        horizontal_four_rows(job, row);
    for (; row < job.rows; ++row)
        horizontal_one_row(job, row);
}

AVX2_FN void vertical_avx2(const ColumnsJob& job) {
    const int bytes = job.width * 4;
    const __m256i half = _mm256_set1_epi32(1 << (PRECISION_BITS - 1));
    // packs/packus work within 128-bit halves; this puts the pixels back in memory order.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int b = 0;
    for (; b + 32 <= bytes; b += 32) {
        __m256i s0 = half, s1 = half, s2 = half, s3 = half;
        for (int i = 0; i < job.n; ++i) {
            const std::uint8_t* in = job.src_rows[i] + b;
            const __m256i c = _mm256_set1_epi32(job.k[i]);
            s0 = multiply_add(s0, load_two(in), c);
            s1 = multiply_add(s1, load_two(in + 8), c);
            s2 = multiply_add(s2, load_two(in + 16), c);
            s3 = multiply_add(s3, load_two(in + 24), c);
        }
        __m256i px = _mm256_permutevar8x32_epi32(narrow(s0, s1, s2, s3), order);
        if (job.clamp == AlphaClamp::on) px = clamp_to_alpha(px);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(job.dst + b), px);
    }
    for (; b < bytes; b += 4) {
        __m256i s = half;
        for (int i = 0; i < job.n; ++i)
            s = multiply_add(s, load_one(job.src_rows[i] + b), _mm256_set1_epi32(job.k[i]));
        __m128i px = narrow128(_mm256_castsi256_si128(s));
        if (job.clamp == AlphaClamp::on) px = clamp_to_alpha128(px);
        const std::int32_t word = _mm_cvtsi128_si32(px);
        std::memcpy(job.dst + b, &word, 4);
    }
}

#else

bool avx2_available() {
    return false;
}

void horizontal_avx2(const RowsJob& job) {
    horizontal_portable(job);
}

void vertical_avx2(const ColumnsJob& job) {
    vertical_portable(job);
}

#endif

}  // namespace veyra::render::resample_detail
