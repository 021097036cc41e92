/*
 * Converts logical coordinates to surface pixels and passes the work on to the image operations
 * and the drawing context. Placing an image needs whole pixels, so SImg runs its positions through
 * surface_position, which truncates; shape coordinates go through the _sc overloads and keep their
 * fractions. Line widths are truncated too, but an absent width is told apart from zero first.
 * Text measurements travel the other way and are divided by SS.
 */
#include "render/surface.hpp"

#include <cmath>
#include <limits>
#include <utility>

#include "render/image_ops.hpp"

namespace veyra::render {

namespace {

// int(v * SS): cut toward zero; values no image can reach are held at the ends of int.
int surface_position(double v) {
    // With SS = 2, 10.3 becomes 20.6 and then 20, while -0.75 becomes -1.5 and then -1, where
    // floor would give -2.
    const double scaled = std::trunc(v * SS);
    // NaN compares false with both limits below and would reach the cast, so it is settled first.
    if (std::isnan(scaled)) return 0;
    constexpr double lo = std::numeric_limits<int>::min();
    constexpr double hi = std::numeric_limits<int>::max();
    // Casting a double outside the range of int is undefined behaviour, so both ends, infinities
    // included, are handled before the cast.
    if (scaled <= lo) return std::numeric_limits<int>::min();
    if (scaled >= hi) return std::numeric_limits<int>::max();
    return static_cast<int>(scaled);
}

}  // namespace

double _sc(double v) { return v * SS; }
Point _sc(Point p) { return {p.x * SS, p.y * SS}; }
Box _sc(const Box& box) { return {box.x0 * SS, box.y0 * SS, box.x1 * SS, box.y1 * SS}; }

std::vector<Point> _sc(const std::vector<Point>& points) {
    std::vector<Point> out;
    out.reserve(points.size());
    for (const Point& p : points) out.push_back(_sc(p));
    return out;
}

std::vector<double> _sc(const std::vector<double>& values) {
    std::vector<double> out;
    out.reserve(values.size());
    for (double v : values) out.push_back(v * SS);
    return out;
}

SImg::SImg(Image image) : img(std::move(image)) {}

void SImg::alpha_composite(ImageRef other, Point dest) {
    render::alpha_composite(img, other.get(), surface_position(dest.x), surface_position(dest.y));
}

void SImg::paste(ImageRef other, std::optional<Point> box, MaskRef mask) {
    const int x = box ? surface_position(box->x) : 0;
    const int y = box ? surface_position(box->y) : 0;
    render::paste(img, other.get(), x, y, mask.get());
}

ScaledDraw::ScaledDraw(Draw draw) : d(std::move(draw)) {}

// The empty result lets width_or substitute the fallback of each shape, while an explicit 0 stays
// 0. A small width can also end at 0: 0.4 scales to 0.8 and is cut.
std::optional<int> ScaledDraw::surface_width(std::optional<double> width) {
    if (!width) return std::nullopt;
    if (*width == 0) return 0;
    return surface_position(*width);
}

namespace {

// The drawing context's own default when no width was given.
int width_or(std::optional<double> width, int fallback) { return ScaledDraw::surface_width(width).value_or(fallback); }

}  // namespace

void ScaledDraw::text(Point xy, std::string_view s, const Font& font, Rgba fill) { d.text(_sc(xy), s, font, fill); }

// An omitted width is passed on as 0 here, whereas the outlined shapes below pass 1.
void ScaledDraw::line(const std::vector<Point>& xy, Rgba fill, std::optional<double> width) {
    d.line(_sc(xy), fill, width_or(width, 0));
}

void ScaledDraw::rectangle(const Box& box, std::optional<Rgba> fill, std::optional<Rgba> outline,
                           std::optional<double> width) {
    d.rectangle(_sc(box), fill, outline, width_or(width, 1));
}

void ScaledDraw::rounded_rectangle(const Box& box, double radius, std::optional<Rgba> fill,
                                   std::optional<Rgba> outline, std::optional<double> width) {
    d.rounded_rectangle(_sc(box), _sc(radius), fill, outline, width_or(width, 1));
}

void ScaledDraw::ellipse(const Box& box, std::optional<Rgba> fill, std::optional<Rgba> outline,
                         std::optional<double> width) {
    d.ellipse(_sc(box), fill, outline, width_or(width, 1));
}

void ScaledDraw::polygon(const std::vector<Point>& xy, std::optional<Rgba> fill) { d.polygon(_sc(xy), fill); }

Box ScaledDraw::textbbox(Point xy, std::string_view s, const Font& font) const {
    // The start point is scaled before measuring, so the box comes back in surface pixels around
    // it; an edge at 21 returns as 10.5.
    const Box b = d.textbbox(_sc(xy), s, font);
    return {b.x0 / SS, b.y0 / SS, b.x1 / SS, b.y1 / SS};
}

double ScaledDraw::textlength(std::string_view s, const Font& font) const { return d.textlength(s, font) / SS; }

ScaledDraw sdraw(SImg& x) { return ScaledDraw(Draw(x.img)); }
ScaledDraw sdraw(Image& x) { return ScaledDraw(Draw(x)); }

}  // namespace veyra::render
