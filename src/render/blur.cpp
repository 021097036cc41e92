#include "render/blur.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace veyra::render {

namespace {

// Far beyond any blur the screens use; keeps the box arithmetic inside 32 bits.
constexpr double MAX_RADIUS = 4096;
constexpr int PASSES = 3;

// The fractional box radius whose PASSES passes have the variance of a Gaussian of standard
// deviation `sigma` (Gwosdek et al., "Theoretical foundations of Gaussian convolution by extended
// box filtering"). Single precision, as Pillow computes it.
float box_radius(float sigma) {
    const float sigma2 = sigma * sigma / PASSES;
    const auto length = static_cast<float>(std::sqrt(12.0 * sigma2 + 1.0));
    const auto whole = static_cast<float>(std::floor((length - 1.0) / 2.0));
    float fraction = (2 * whole + 1) * (whole * (whole + 1) - 3 * sigma2);
    fraction /= 6 * (sigma2 - (whole + 1) * (whole + 1));
    return whole + fraction;
}

// A box of integer radius `r` plus the pixels at distance r + 1 weighted by the fractional part:
// weights in 24-bit fixed point, `inner` for the whole box, `outer` for each end.
struct Box {
    int r;
    std::uint32_t inner;
    std::uint32_t outer;
};

Box make_box(float radius) {
    const int r = static_cast<int>(radius);
    const auto inner = static_cast<std::uint32_t>(static_cast<float>(1U << 24) / (radius * 2 + 1));
    const std::uint32_t outer = ((1U << 24) - static_cast<std::uint32_t>(r * 2 + 1) * inner) / 2;
    return {r, inner, outer};
}

// One pass along a line of n pixels of C channels, from `in` to `out`. Pixels beyond either end
// repeat the end pixel. The running sum moves one pixel at a time; the window never reads
// outside the line.
template <int C>
void box_line(const std::uint8_t* in, std::uint8_t* out, int n, const Box& box) {
    const int r = box.r;
    const int last = n - 1;
    const int edge_a = std::min(r + 1, n);
    const int edge_b = std::max(n - r - 1, 0);
    const auto px = [in](int i, int c) { return std::uint32_t{in[i * C + c]}; };

    // The sum for the window centred on pixel -1: r + 1 copies of pixel 0, then pixels 0 .. r - 1
    // (the last pixel repeated where the line is shorter).
    std::uint32_t sum[C];
    for (int c = 0; c < C; ++c) {
        sum[c] = px(0, c) * static_cast<std::uint32_t>(r + 1);
        for (int i = 0; i < edge_a - 1; ++i)
            sum[c] += px(i, c);
        sum[c] += px(last, c) * static_cast<std::uint32_t>(r - edge_a + 1);
    }
    // Moves the window to pixel x (dropping `leaving`, taking `entering`) and writes pixel x,
    // with the two pixels just outside the window (`left`, `right`) at the fractional weight.
    const auto step = [&](int x, int leaving, int entering, int left, int right) {
        for (int c = 0; c < C; ++c) {
            sum[c] += px(entering, c) - px(leaving, c);
            const std::uint32_t total = sum[c] * box.inner + (px(left, c) + px(right, c)) * box.outer;
            out[x * C + c] = static_cast<std::uint8_t>((total + (1U << 23)) >> 24);
        }
    };
    if (edge_a <= edge_b) {
        for (int x = 0; x < edge_a; ++x)
            step(x, 0, x + r, 0, x + r + 1);
        for (int x = edge_a; x < edge_b; ++x)
            step(x, x - r - 1, x + r, x - r - 1, x + r + 1);
        for (int x = edge_b; x <= last; ++x)
            step(x, x - r - 1, last, x - r - 1, last);
    } else {
        for (int x = 0; x < edge_b; ++x)
            step(x, 0, x + r, 0, x + r + 1);
        for (int x = edge_b; x < edge_a; ++x)
            step(x, 0, last, 0, last);
        for (int x = edge_a; x <= last; ++x)
            step(x, x - r - 1, last, x - r - 1, last);
    }
}

// PASSES box passes along every row of a plane, in place.
template <int C>
void blur_rows(std::uint8_t* data, std::ptrdiff_t stride, int width, int height, const Box& box) {
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * C);
    for (int pass = 0; pass < PASSES; ++pass) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = data + y * stride;
            box_line<C>(row, line.data(), width, box);
            std::memcpy(row, line.data(), line.size());
        }
    }
}

// Rows of `src` (width x height pixels of C bytes) become columns of `dst` (height x width).
template <int C>
void transpose(const std::uint8_t* src, std::ptrdiff_t src_stride, int width, int height, std::uint8_t* dst,
               std::ptrdiff_t dst_stride) {
    // Tiles keep both sides' lines in cache.
    constexpr int TILE = 32;
    for (int y0 = 0; y0 < height; y0 += TILE) {
        for (int x0 = 0; x0 < width; x0 += TILE) {
            for (int y = y0; y < std::min(height, y0 + TILE); ++y) {
                for (int x = x0; x < std::min(width, x0 + TILE); ++x) {
                    std::memcpy(dst + x * dst_stride + std::ptrdiff_t{y} * C,
                                src + y * src_stride + std::ptrdiff_t{x} * C, C);
                }
            }
        }
    }
}

template <int C>
void blur_plane(Image& image, const Box& box) {
    const int w = image.width();
    const int h = image.height();
    std::uint8_t* data = image.data();
    blur_rows<C>(data, image.stride(), w, h, box);
    // Columns are blurred as the rows of the transposed plane.
    const std::ptrdiff_t t_stride = static_cast<std::ptrdiff_t>(h) * C;
    std::vector<std::uint8_t> transposed(static_cast<std::size_t>(t_stride) * static_cast<std::size_t>(w));
    transpose<C>(data, image.stride(), w, h, transposed.data(), t_stride);
    blur_rows<C>(transposed.data(), t_stride, h, w, box);
    transpose<C>(transposed.data(), t_stride, h, w, data, image.stride());
    image.mark_dirty();
}

}  // namespace

Image gaussian_blur(const Image& image, double radius) {
    if (!std::isfinite(radius) || radius < 0 || radius > MAX_RADIUS) {
        throw std::invalid_argument("blur radius must be between 0 and 4096");
    }
    Image out = image;
    if (out.empty() || out.width() == 0 || out.height() == 0) return out;
    const float box = box_radius(static_cast<float>(radius));
    if (box == 0) return out;
    if (out.format() == Image::Format::a8) {
        blur_plane<1>(out, make_box(box));
    } else {
        blur_plane<4>(out, make_box(box));
    }
    return out;
}

}  // namespace veyra::render
