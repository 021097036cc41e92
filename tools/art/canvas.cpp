/*
 * Turns shapes and colours into a finished picture through two float buffers, Mask for coverage
 * and Canvas for colour. draw_mask() lets a callback draw through a Pen on an enlarged surface and
 * keeps the reduced alpha; blur() can soften that mask, over() and add() use it to change the
 * canvas, and to_image() rounds the result to bytes. The compositing loops run over the canvas and
 * index the mask with the same coordinates, so the mask must be at least as large.
 */
#include "canvas.hpp"

#include <algorithm>
#include <cmath>

#include "noise.hpp"
#include "render/blur.hpp"
#include "render/resample.hpp"

namespace veyra::art {

using render::Image;

float clamp01(float v) {
    return std::clamp(v, 0.0F, 1.0F);
}

// The edges must differ, since their difference is the divisor. Between them the curve starts and
// ends flat: smoothstep(0, 1, 0.25) is 0.0625 * 2.5, about 0.16.
float smoothstep(float e0, float e1, float x) {
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0F - 2.0F * t);
}

// Canvas colours may lie outside 0 to 255, where the formula would no longer lighten, so both
// inputs are clamped first. Two channels of 128 give 255 - 127 * 127 / 255, about 192.
Rgb screen(Rgb a, Rgb b) {
    const auto s = [](float x, float y) {
        x = std::clamp(x, 0.0F, 255.0F);
        y = std::clamp(y, 0.0F, 255.0F);
        return 255.0F - (255.0F - x) * (255.0F - y) / 255.0F;
    };
    return {s(a.r, b.r), s(a.g, b.g), s(a.b, b.b)};
}

// Takes the first stop at or past t, so the stops must be sorted. Two stops at one position make a
// hard step: the position itself gets the first colour, and anything just past it starts from the
// second.
Rgb ramp(const std::vector<Stop>& stops, float t) {
    if (stops.empty()) return {};
    if (t <= stops.front().at) return stops.front().colour;
    for (std::size_t i = 1; i < stops.size(); ++i) {
        if (t <= stops[i].at) {
            const float span = stops[i].at - stops[i - 1].at;
            const float k = span > 0 ? (t - stops[i - 1].at) / span : 1.0F;
            return mix(stops[i - 1].colour, stops[i].colour, k);
        }
    }
    return stops.back().colour;
}

Canvas::Canvas(int width, int height, Rgb fill)
    : w_(width), h_(height), px_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {}

Rgb Canvas::sample(float x, float y) const {
    x = std::clamp(x, 0.0F, static_cast<float>(w_ - 1));
    y = std::clamp(y, 0.0F, static_cast<float>(h_ - 1));
    const int x0 = static_cast<int>(x);
    const int y0 = static_cast<int>(y);
    // In the last column or row the neighbour is the pixel itself, which keeps the read inside the
    // buffer.
    const int x1 = std::min(x0 + 1, w_ - 1);
    const int y1 = std::min(y0 + 1, h_ - 1);
    const float tx = x - static_cast<float>(x0);
    const float ty = y - static_cast<float>(y0);
    return mix(mix(at(x0, y0), at(x1, y0), tx), mix(at(x0, y1), at(x1, y1), tx), ty);
}

Mask::Mask(int width, int height)
    : w_(width), h_(height), v_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0.0F) {}

// Moves the region's corner to the surface's origin before scaling: with the region at x = 100 and
// ss = 4, canvas x 102.5 becomes 10.
render::Point Pen::map(double x, double y) const {
    return {(x - r_.x) * ss_, (y - r_.y) * ss_};
}

void Pen::polygon(const std::vector<render::Point>& pts) {
    std::vector<render::Point> mapped;
    mapped.reserve(pts.size());
    for (const render::Point& p : pts)
        mapped.push_back(map(p.x, p.y));
    d_.polygon(mapped, render::Rgba{255, 255, 255, 255});
}

void Pen::ellipse(double x0, double y0, double x1, double y1) {
    const render::Point a = map(x0, y0);
    const render::Point b = map(x1, y1);
    // The far corner is pulled in by one surface pixel, which at ss = 4 is a quarter of a canvas
    // pixel.
    d_.ellipse({a.x, a.y, b.x - 1, b.y - 1}, render::Rgba{255, 255, 255, 255});
}

void Pen::rect(double x0, double y0, double x1, double y1) {
    polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

void Pen::triangle(double x0, double base, double x1, double tip_x, double tip_y) {
    polygon({{x0, base}, {tip_x, tip_y}, {x1, base}});
}

Mask draw_mask(int width, int height, Region region, int ss, const std::function<void(Pen&)>& paint) {
    Mask out(width, height);
    // Clipping moves the edges without shifting the drawing, because the pen gets the clipped
    // region: x = -10 with w = 50 becomes columns 0 to 39.
    const int x0 = std::max(0, region.x);
    const int y0 = std::max(0, region.y);
    const int x1 = std::min(width, region.x + region.w);
    const int y1 = std::min(height, region.y + region.h);
    if (x1 <= x0 || y1 <= y0) return out;
    const Region r{x0, y0, x1 - x0, y1 - y0};
    Image big(r.w * ss, r.h * ss);
    {
        render::Draw d(big);
        Pen pen(d, r, ss);
        paint(pen);
    }
    const Image small = ss == 1 ? big : render::resize(big, r.w, r.h, render::Filter::lanczos);
    for (int y = 0; y < r.h; ++y) {
        const std::uint32_t* row = small.row32(y);
        // Only the alpha byte is kept, so the white the pen draws with never reaches the mask.
        for (int x = 0; x < r.w; ++x)
            out.at(r.x + x, r.y + y) = static_cast<float>(row[x] >> 24) / 255.0F;
    }
    return out;
}

Mask blur(const Mask& m, double radius) {
    Image a8(m.width(), m.height(), Image::Format::a8);
    for (int y = 0; y < m.height(); ++y) {
        std::uint8_t* row = a8.row8(y);
        for (int x = 0; x < m.width(); ++x)
            row[x] = static_cast<std::uint8_t>(std::lround(clamp01(m.at(x, y)) * 255.0F));
    }
    a8.mark_dirty();
    const Image soft = render::gaussian_blur(a8, radius);
    Mask out(m.width(), m.height());
    for (int y = 0; y < m.height(); ++y) {
        const std::uint8_t* row = soft.row8(y);
        for (int x = 0; x < m.width(); ++x)
            out.at(x, y) = static_cast<float>(row[x]) / 255.0F;
    }
    return out;
}

Canvas blur(const Canvas& c, double radius) {
    Image img(c.width(), c.height());
    for (int y = 0; y < c.height(); ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            // Light above 255 is cut off here, before the blur, so it does not spread as extra
            // brightness.
            const auto q = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0F, 255.0F))); };
            row[x] = 0xFF000000U | (q(p.r) << 16) | (q(p.g) << 8) | q(p.b);
        }
    }
    img.mark_dirty();
    const Image soft = render::gaussian_blur(img, radius);
    Canvas out(c.width(), c.height());
    for (int y = 0; y < c.height(); ++y) {
        const std::uint32_t* row = soft.row32(y);
        for (int x = 0; x < c.width(); ++x) {
            const std::uint32_t p = row[x];
            out.at(x, y) = {static_cast<float>((p >> 16) & 0xFF), static_cast<float>((p >> 8) & 0xFF),
                            static_cast<float>(p & 0xFF)};
        }
    }
    return out;
}

void over(Canvas& c, const Mask& m, Rgb colour, float opacity) {
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const float a = m.at(x, y) * opacity;
            // The product can exceed 1 when opacity does, and mix() would then run past the
            // colour.
            if (a > 0.0F) c.at(x, y) = mix(c.at(x, y), colour, std::min(a, 1.0F));
        }
    }
}

void over(Canvas& c, const Mask& m, const std::function<Rgb(int x, int y)>& colour, float opacity) {
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const float a = m.at(x, y) * opacity;
            // The function is called only for covered pixels, so its cost follows the size of the
            // shape.
            if (a > 0.0F) c.at(x, y) = mix(c.at(x, y), colour(x, y), std::min(a, 1.0F));
        }
    }
}

void add(Canvas& c, const Mask& m, Rgb colour) {
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const float a = m.at(x, y);
            // The sum is left unclamped; a glow may pass 255 here and is cut back in to_image().
            if (a > 0.0F) c.at(x, y) = c.at(x, y) + colour * a;
        }
    }
}

Image to_image(const Canvas& c, std::uint32_t seed) {
    Image img(c.width(), c.height());
    for (int y = 0; y < c.height(); ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < c.width(); ++x) {
            const Rgb p = c.at(x, y);
            // Each channel has its own pair of seeds, so the noise differs between them: seed 91
            // gives red 91 and 168, green 92 and 169, blue 93 and 170.
            const auto q = [&](float v, std::uint32_t k) {
                // Triangular noise of about one step: enough to hide bands, too little to see.
                const float n = lattice(x, y, seed + k) + lattice(x, y, seed + k + 77) - 1.0F;
                return static_cast<std::uint32_t>(std::lround(std::clamp(v + n * 0.9F, 0.0F, 255.0F)));
            };
            row[x] = 0xFF000000U | (q(p.r, 0) << 16) | (q(p.g, 1) << 8) | q(p.b, 2);
        }
    }
    img.mark_dirty();
    return img;
}

}  // namespace veyra::art
