// The painter's working surfaces: a floating-point RGB canvas (gradients of a dusk sky band badly
// in eight bits, so colour is kept in floats until the picture is finished) and coverage masks.
// Shapes are drawn with the launcher's own drawing context on a supersampled surface and reduced
// with its Lanczos resampler, which is what gives them smooth edges; soft shapes go through its
// Gaussian blur.
//
// Threads: the art tool's one thread.
#pragma once

#include <functional>
#include <vector>

#include "render/draw.hpp"
#include "render/image.hpp"

namespace veyra::art {

// A colour with channels on the 0 to 255 scale of the stored bytes, unclamped while painting.
struct Rgb {
    float r = 0;
    float g = 0;
    float b = 0;
};

[[nodiscard]] constexpr Rgb rgb(render::Rgba c) {
    return {static_cast<float>(c.r), static_cast<float>(c.g), static_cast<float>(c.b)};
}
[[nodiscard]] constexpr Rgb operator+(Rgb a, Rgb b) {
    return {a.r + b.r, a.g + b.g, a.b + b.b};
}
[[nodiscard]] constexpr Rgb operator-(Rgb a, Rgb b) {
    return {a.r - b.r, a.g - b.g, a.b - b.b};
}
[[nodiscard]] constexpr Rgb operator*(Rgb a, float k) {
    return {a.r * k, a.g * k, a.b * k};
}
[[nodiscard]] constexpr Rgb operator*(Rgb a, Rgb b) {
    return {a.r * b.r / 255.0F, a.g * b.g / 255.0F, a.b * b.b / 255.0F};
}
[[nodiscard]] constexpr Rgb mix(Rgb a, Rgb b, float t) {
    return a + (b - a) * t;
}
// Screen blend: lightens, never past white.
[[nodiscard]] Rgb screen(Rgb a, Rgb b);

// A colour ramp: stops at increasing positions, linear between them, flat beyond the ends.
struct Stop {
    float at;
    Rgb colour;
};
[[nodiscard]] Rgb ramp(const std::vector<Stop>& stops, float t);

[[nodiscard]] float clamp01(float v);
[[nodiscard]] float smoothstep(float e0, float e1, float x);

class Canvas {
public:
    Canvas(int width, int height, Rgb fill = {});
    [[nodiscard]] int width() const { return w_; }
    [[nodiscard]] int height() const { return h_; }
    [[nodiscard]] Rgb& at(int x, int y) {
        return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
    }
    [[nodiscard]] const Rgb& at(int x, int y) const {
        return px_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
    }
    // Bilinear sample with the edges repeated.
    [[nodiscard]] Rgb sample(float x, float y) const;

private:
    int w_;
    int h_;
    std::vector<Rgb> px_;
};

// Coverage from 0 to 1 per canvas pixel.
class Mask {
public:
    Mask(int width, int height);
    [[nodiscard]] int width() const { return w_; }
    [[nodiscard]] int height() const { return h_; }
    [[nodiscard]] float& at(int x, int y) {
        return v_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
    }
    [[nodiscard]] float at(int x, int y) const {
        return v_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x)];
    }

private:
    int w_;
    int h_;
    std::vector<float> v_;
};

// A rectangle of the canvas: [x, x + w) x [y, y + h).
struct Region {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

// Draws in canvas coordinates on a surface `ss` times finer than the canvas, covering one region.
class Pen {
public:
    Pen(render::Draw& d, Region r, int ss) : d_(d), r_(r), ss_(ss) {}
    void polygon(const std::vector<render::Point>& pts);
    // An ellipse inside the box [x0, x1] x [y0, y1] of canvas coordinates.
    void ellipse(double x0, double y0, double x1, double y1);
    void rect(double x0, double y0, double x1, double y1);
    // A polygon of a quarter-turn-free pointed roof, a triangle from (x0, base) to (x1, base) with
    // its tip at (tip_x, tip_y).
    void triangle(double x0, double base, double x1, double tip_x, double tip_y);

private:
    [[nodiscard]] render::Point map(double x, double y) const;
    render::Draw& d_;
    Region r_;
    int ss_;
};

// The coverage of what `paint` draws inside `region`, at `ss` times the canvas' resolution,
// reduced to the canvas with the Lanczos resampler. Outside the region the mask is 0.
[[nodiscard]] Mask draw_mask(int width, int height, Region region, int ss, const std::function<void(Pen&)>& paint);

// The mask softened by the Gaussian blur (radius is the standard deviation, in canvas pixels).
[[nodiscard]] Mask blur(const Mask& m, double radius);

// The canvas softened by the Gaussian blur, each channel on its own.
[[nodiscard]] Canvas blur(const Canvas& c, double radius);

// Lays `colour` over the canvas with the mask (times `opacity`) as its alpha.
void over(Canvas& c, const Mask& m, Rgb colour, float opacity = 1.0F);
// Lays a colour that depends on the place over the canvas.
void over(Canvas& c, const Mask& m, const std::function<Rgb(int x, int y)>& colour, float opacity = 1.0F);
// Adds light: colour times the mask.
void add(Canvas& c, const Mask& m, Rgb colour);

// The finished canvas as an opaque image, with a little ordered noise before rounding so that
// gentle gradients do not break into bands.
[[nodiscard]] render::Image to_image(const Canvas& c, std::uint32_t seed);

}  // namespace veyra::art
