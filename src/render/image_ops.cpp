#include "render/image_ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VEYRA2_IMAGE_OPS_AVX2 1
#include <immintrin.h>
#endif

namespace veyra::render {

namespace {

// The part of a w x h source placed at (x, y) that lies inside the destination.
struct Overlap {
    int dst_x0, dst_y0, src_x0, src_y0, w, h;
    [[nodiscard]] bool empty() const { return w <= 0 || h <= 0; }
};

Overlap overlap(const Image& dst, int src_w, int src_h, int x, int y) {
    const int x0 = std::max(0, x);
    const int y0 = std::max(0, y);
    const int x1 = std::min(dst.width(), x + src_w);
    const int y1 = std::min(dst.height(), y + src_h);
    return {x0, y0, x0 - x, y0 - y, x1 - x0, y1 - y0};
}

// (v * a + 127) / 255 without a division, exact for 0..255 * 0..255.
inline std::uint32_t mul255(std::uint32_t v, std::uint32_t a) {
    const std::uint32_t t = v * a + 128;
    return (t + (t >> 8)) >> 8;
}

// Both channels pairs at once: 0x00RR00BB and 0xAA00GG00 halves scaled by a / 255.
inline std::uint32_t scale_word(std::uint32_t px, std::uint32_t a) {
    std::uint32_t rb = (px & 0x00FF00FFU) * a + 0x00800080U;
    rb = ((rb + ((rb >> 8) & 0x00FF00FFU)) >> 8) & 0x00FF00FFU;
    std::uint32_t ag = ((px >> 8) & 0x00FF00FFU) * a + 0x00800080U;
    ag = (ag + ((ag >> 8) & 0x00FF00FFU)) & 0xFF00FF00U;
    return rb | ag;
}

void require_argb(const Image& img, const char* what) {
    if (img.format() != Image::Format::argb32) throw std::invalid_argument(what);
}

// Source-over of one pixel: the word the vector run below computes for each of its lanes, for
// any premultiplied source (colour never above alpha, so no channel's sum passes 255).
inline std::uint32_t over_pixel(std::uint32_t sp, std::uint32_t dp) {
    const std::uint32_t sa = sp >> 24;
    if (sa == 255) return sp;
    if (sa == 0) return dp;
    return sp + scale_word(dp, 255 - sa);
}

#if VEYRA2_IMAGE_OPS_AVX2

#define AVX2_FN __attribute__((target("avx2")))

bool avx2_available() {
    return __builtin_cpu_supports("avx2") != 0;
}

// Sixteen 16-bit lanes of d * i / 255, rounded as scale_word rounds.
AVX2_FN inline __m256i scale_lanes(__m256i d, __m256i i) {
    const __m256i t = _mm256_add_epi16(_mm256_mullo_epi16(d, i), _mm256_set1_epi16(128));
    return _mm256_srli_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), 8);
}

// Source-over of the first n - n % 8 pixels, eight at a time, with over_pixel's arithmetic in
// 16-bit lanes: t = d * (255 - a) + 128, then (t + (t >> 8)) >> 8, added to the source bytes.
// Runs of fully transparent or fully opaque source are skipped or copied whole. Returns how many
// pixels it did.
AVX2_FN int over_run_avx2(std::uint32_t* d, const std::uint32_t* s, int n) {
    const __m256i alpha_bytes = _mm256_set1_epi32(static_cast<int>(0xFF000000U));
    const __m256i spread_alpha = _mm256_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,  //
                                                  3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i ones = _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + i));
        const __m256i sa = _mm256_and_si256(sp, alpha_bytes);
        if (_mm256_testz_si256(sa, sa)) continue;
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sa, alpha_bytes)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), sp);
            continue;
        }
        const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + i));
        const __m256i a = _mm256_shuffle_epi8(sp, spread_alpha);
        const __m256i inverse = _mm256_xor_si256(a, ones);  // 255 - a in every byte
        const __m256i low = scale_lanes(_mm256_unpacklo_epi8(dp, zero), _mm256_unpacklo_epi8(inverse, zero));
        const __m256i high = scale_lanes(_mm256_unpackhi_epi8(dp, zero), _mm256_unpackhi_epi8(inverse, zero));
        __m256i out = _mm256_add_epi8(sp, _mm256_packus_epi16(low, high));
        // A transparent source pixel leaves the destination exactly as it was.
        out = _mm256_blendv_epi8(out, dp, _mm256_cmpeq_epi32(sa, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + i), out);
    }
    return i;
}

// How many leading pixels, in whole runs of eight, already have the mask's value as alpha.
AVX2_FN int same_alpha_run_avx2(const std::uint32_t* px, const std::uint8_t* mask, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i)), 24);
        const __m256i m = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mask + i)));
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, m)) != -1) break;
    }
    return i;
}

AVX2_FN int same_alpha_run_avx2(const std::uint32_t* px, const std::uint32_t* mask, int n) {
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i a = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(px + i)), 24);
        const __m256i m = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i)), 24);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(a, m)) != -1) break;
    }
    return i;
}

#else

bool avx2_available() {
    return false;
}
int same_alpha_run_avx2(const std::uint32_t*, const std::uint8_t*, int) {
    return 0;
}
int same_alpha_run_avx2(const std::uint32_t*, const std::uint32_t*, int) {
    return 0;
}
int over_run_avx2(std::uint32_t*, const std::uint32_t*, int) {
    return 0;
}

#endif

}  // namespace

void alpha_composite(Image& dst, const Image& src, int x, int y) {
    if (dst.empty() || src.empty()) return;
    require_argb(dst, "alpha_composite needs an ARGB32 destination");
    require_argb(src, "alpha_composite needs an ARGB32 source");
    const Overlap o = overlap(dst, src.width(), src.height(), x, y);
    if (o.empty()) return;
    static const bool vector = avx2_available();
    // Row pointers are taken once per row: asking a surface for its data flushes it each time.
    for (int row = 0; row < o.h; ++row) {
        std::uint32_t* d = dst.row32(o.dst_y0 + row) + o.dst_x0;
        const std::uint32_t* s = src.row32(o.src_y0 + row) + o.src_x0;
        const int done = vector ? over_run_avx2(d, s, o.w) : 0;
        for (int i = done; i < o.w; ++i)
            d[i] = over_pixel(s[i], d[i]);
    }
    dst.mark_dirty();
}

void paste(Image& dst, const Image& src, int x, int y, const Image* mask) {
    if (dst.empty() || src.empty()) return;
    if (dst.format() != src.format()) throw std::invalid_argument("paste needs images of one format");
    if (mask != nullptr && (mask->width() != src.width() || mask->height() != src.height())) {
        throw std::invalid_argument("paste mask must have the source's size");
    }
    const Overlap o = overlap(dst, src.width(), src.height(), x, y);
    if (o.empty()) return;
    const bool wide = dst.format() == Image::Format::argb32;
    // Row pointers are taken once per row: asking a surface for its data flushes it each time.
    for (int row = 0; row < o.h; ++row) {
        const int sy = o.src_y0 + row;
        const int dy = o.dst_y0 + row;
        const std::uint8_t* mask8 = nullptr;
        const std::uint32_t* mask32 = nullptr;
        if (mask != nullptr && mask->format() == Image::Format::a8) mask8 = mask->row8(sy) + o.src_x0;
        if (mask != nullptr && mask->format() == Image::Format::argb32) mask32 = mask->row32(sy) + o.src_x0;
        const auto m_at = [&](int i) -> std::uint32_t {
            if (mask8 != nullptr) return mask8[i];
            if (mask32 != nullptr) return mask32[i] >> 24;
            return 255U;
        };
        if (wide) {
            const std::uint32_t* s = src.row32(sy) + o.src_x0;
            std::uint32_t* d = dst.row32(dy) + o.dst_x0;
            if (mask == nullptr) {
                std::copy(s, s + o.w, d);
                continue;
            }
            for (int i = 0; i < o.w; ++i) {
                const std::uint32_t m = m_at(i);
                if (m == 0) continue;
                d[i] = m == 255 ? s[i] : scale_word(s[i], m) + scale_word(d[i], 255 - m);
            }
        } else {
            const std::uint8_t* s = src.row8(sy) + o.src_x0;
            std::uint8_t* d = dst.row8(dy) + o.dst_x0;
            for (int i = 0; i < o.w; ++i) {
                const std::uint32_t m = m_at(i);
                if (m == 0) continue;
                d[i] = static_cast<std::uint8_t>(m == 255 ? s[i] : mul255(s[i], m) + mul255(d[i], 255 - m));
            }
        }
    }
    dst.mark_dirty();
}

void fill_rect(Image& dst, int x, int y, int w, int h, Rgba colour) {
    if (dst.empty()) return;
    const Overlap o = overlap(dst, w, h, x, y);
    if (o.empty()) return;
    const std::uint32_t word = premultiply(colour);
    for (int row = 0; row < o.h; ++row) {
        if (dst.format() == Image::Format::argb32) {
            std::uint32_t* d = dst.row32(o.dst_y0 + row) + o.dst_x0;
            std::fill(d, d + o.w, word);
        } else {
            std::uint8_t* d = dst.row8(o.dst_y0 + row) + o.dst_x0;
            std::fill(d, d + o.w, colour.a);
        }
    }
    dst.mark_dirty();
}

void put_alpha(Image& img, const Image& mask) {
    require_argb(img, "put_alpha needs an ARGB32 image");
    if (mask.width() != img.width() || mask.height() != img.height()) {
        throw std::invalid_argument("put_alpha mask must have the image's size");
    }
    const bool wide_mask = mask.format() == Image::Format::argb32;
    const int w = img.width();
    static const bool vector = avx2_available();
    for (int y = 0; y < img.height(); ++y) {
        std::uint32_t* row = img.row32(y);
        const std::uint8_t* m8 = wide_mask ? nullptr : mask.row8(y);
        const std::uint32_t* m32 = wide_mask ? mask.row32(y) : nullptr;
        for (int x = 0; x < w;) {
            // Masks mostly repeat the alpha already there (a plate's own alpha inside its
            // outline): runs that agree are passed over eight pixels at a time.
            if (vector) {
                x += wide_mask ? same_alpha_run_avx2(row + x, m32 + x, w - x)
                               : same_alpha_run_avx2(row + x, m8 + x, w - x);
                if (x >= w) break;
            }
            for (const int end = std::min(w, x + 8); x < end; ++x) {
                const auto a = static_cast<std::uint8_t>(wide_mask ? m32[x] >> 24 : m8[x]);
                if (a == row[x] >> 24) continue;
                Rgba c = unpremultiply(row[x]);
                c.a = a;
                row[x] = premultiply(c);
            }
        }
    }
    img.mark_dirty();
}

Image alpha_of(const Image& img) {
    require_argb(img, "alpha_of needs an ARGB32 image");
    Image mask(img.width(), img.height(), Image::Format::a8);
    for (int y = 0; y < img.height(); ++y) {
        const std::uint32_t* s = img.row32(y);
        std::uint8_t* d = mask.row8(y);
        for (int x = 0; x < img.width(); ++x)
            d[x] = static_cast<std::uint8_t>(s[x] >> 24);
    }
    mask.mark_dirty();
    return mask;
}

Image crop(const Image& img, int x0, int y0, int x1, int y1) {
    Image out(std::max(0, x1 - x0), std::max(0, y1 - y0), img.format());
    paste(out, img, -x0, -y0);
    return out;
}

namespace {

// One row of a * (1 - t) + b * t, byte by byte; `out` may be `a`.
class RowBlend {
public:
    explicit RowBlend(double t) : t_(t), between_(t >= 0.0 && t <= 1.0) {
        // Between the two images (0 <= t <= 1) every value is non-negative, where rounding
        // pa + (pb - pa) * t is pa plus the rounded step: one table of steps serves every byte.
        if (between_) {
            for (int diff = -255; diff <= 255; ++diff) step_[diff + 255] = static_cast<int>(std::floor(diff * t + 0.5));
        }
    }

    void operator()(const std::uint8_t* pa, const std::uint8_t* pb, std::uint8_t* po, int bytes) const {
        if (between_) {
            for (int i = 0; i < bytes; ++i) po[i] = static_cast<std::uint8_t>(pa[i] + step_[pb[i] - pa[i] + 255]);
            return;
        }
        for (int i = 0; i < bytes; ++i) {
            const double v = pa[i] + (pb[i] - pa[i]) * t_;
            po[i] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
        }
    }

private:
    double t_;
    bool between_;
    std::array<int, 511> step_{};
};

}  // namespace

Image blend(const Image& a, const Image& b, double t) {
    if (a.width() != b.width() || a.height() != b.height() || a.format() != b.format()) {
        throw std::invalid_argument("blend needs images of one size and format");
    }
    Image out(a.width(), a.height(), a.format());
    const int bytes = a.format() == Image::Format::argb32 ? a.width() * 4 : a.width();
    const RowBlend row(t);
    for (int y = 0; y < a.height(); ++y) row(a.row8(y), b.row8(y), out.row8(y), bytes);
    out.mark_dirty();
    return out;
}

void blend_toward(Image& image, Rgba colour, double t) {
    if (image.empty()) return;
    if (image.format() != Image::Format::argb32) throw std::invalid_argument("blend_toward needs an ARGB32 image");
    const std::vector<std::uint32_t> plain(static_cast<std::size_t>(image.width()), premultiply(colour));
    const auto* pb = reinterpret_cast<const std::uint8_t*>(plain.data());
    const RowBlend row(t);
    for (int y = 0; y < image.height(); ++y) row(image.row8(y), pb, image.row8(y), image.width() * 4);
    image.mark_dirty();
}

}  // namespace veyra::render
