#include "render/rotate.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numbers>
#include <stdexcept>

namespace veyra::render {

namespace {

// `v` rounded to 15 decimal places, correctly (through its decimal text): a cosine of 90 degrees
// becomes exactly 0, so quarter turns of non-square images land on whole pixels.
double round15(double v) {
    char text[64];
    const auto written = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 15);
    double rounded = v;
    std::from_chars(text, written.ptr, rounded);
    return rounded;
}

Image quarter_turns(const Image& image, int turns) {
    const int w = image.width();
    const int h = image.height();
    Image out = turns == 2 ? Image(w, h) : Image(h, w);
    const std::uint8_t* src = image.data();
    const std::ptrdiff_t stride = image.stride();
    const auto at = [&](int x, int y) {
        std::uint32_t px = 0;
        std::memcpy(&px, src + y * stride + std::ptrdiff_t{x} * 4, 4);
        return px;
    };
    for (int y = 0; y < out.height(); ++y) {
        std::uint32_t* row = out.row32(y);
        for (int x = 0; x < out.width(); ++x) {
            switch (turns) {
                case 1:
                    row[x] = at(w - 1 - y, x);
                    break;
                case 2:
                    row[x] = at(w - 1 - x, h - 1 - y);
                    break;
                default:
                    row[x] = at(y, h - 1 - x);
                    break;
            }
        }
    }
    out.mark_dirty();
    return out;
}

// The bilinear sample of the four channels around the source point (sx, sy), given in pixel
// coordinates whose pixel centres lie at half-integers. Samples beyond the border repeat the
// edge pixel. Channels are truncated, as Pillow does.
std::uint32_t sample(const std::uint8_t* data, std::ptrdiff_t stride, int w, int h, double sx, double sy) {
    sx -= 0.5;
    sy -= 0.5;
    const int xi = static_cast<int>(std::floor(sx));
    const int yi = static_cast<int>(std::floor(sy));
    const double dx = sx - xi;
    const double dy = sy - yi;
    const auto clip = [](int v, int size) { return std::clamp(v, 0, size - 1); };
    const std::uint8_t* row0 = data + clip(yi, h) * stride;
    const bool has_row1 = yi + 1 >= 0 && yi + 1 < h;
    const std::uint8_t* row1 = has_row1 ? data + (yi + 1) * stride : row0;
    const int x0 = clip(xi, w) * 4;
    const int x1 = clip(xi + 1, w) * 4;
    std::uint8_t channel[4];
    for (int c = 0; c < 4; ++c) {
        const double top = row0[x0 + c] + (row0[x1 + c] - row0[x0 + c]) * dx;
        const double bottom = has_row1 ? row1[x0 + c] + (row1[x1 + c] - row1[x0 + c]) * dx : top;
        channel[c] = static_cast<std::uint8_t>(top + (bottom - top) * dy);
    }
    // Memory order B, G, R, A. Rounding inside the sums must not let colour exceed alpha.
    const std::uint32_t a = channel[3];
    return (a << 24) | (std::min<std::uint32_t>(channel[2], a) << 16) | (std::min<std::uint32_t>(channel[1], a) << 8) |
           std::min<std::uint32_t>(channel[0], a);
}

}  // namespace

Image rotate(const Image& image, double degrees) {
    if (image.format() != Image::Format::argb32) throw std::invalid_argument("rotate needs an ARGB32 image");
    if (!std::isfinite(degrees)) throw std::invalid_argument("rotation angle must be finite");
    double angle = std::fmod(degrees, 360.0);
    if (angle < 0) angle += 360.0;
    if (angle >= 360.0) angle = 0;
    const int w = image.width();
    const int h = image.height();
    if (angle == 0 || image.empty() || w == 0 || h == 0) return image;
    if (angle == 180) return quarter_turns(image, 2);
    if ((angle == 90 || angle == 270) && w == h) return quarter_turns(image, angle == 90 ? 1 : 3);

    // The map from an output pixel centre back to the source: a turn by -angle about the centre.
    const double radians = -(angle * std::numbers::pi / 180.0);
    const double a = round15(std::cos(radians));
    const double b = round15(std::sin(radians));
    const double d = round15(-std::sin(radians));
    const double e = round15(std::cos(radians));
    const double cx = w / 2.0;
    const double cy = h / 2.0;
    const double c = a * -cx + b * -cy + 0.0 + cx;
    const double f = d * -cx + e * -cy + 0.0 + cy;

    Image out(w, h);
    const std::uint8_t* src = image.data();
    const std::ptrdiff_t stride = image.stride();
    for (int y = 0; y < h; ++y) {
        std::uint32_t* row = out.row32(y);
        for (int x = 0; x < w; ++x) {
            const double ox = x + 0.5;
            const double oy = y + 0.5;
            const double sx = a * ox + b * oy + c;
            const double sy = d * ox + e * oy + f;
            row[x] = sx < 0.0 || sx >= w || sy < 0.0 || sy >= h ? 0U : sample(src, stride, w, h, sx, sy);
        }
    }
    out.mark_dirty();
    return out;
}

}  // namespace veyra::render
