// A drawing context on one image, in that image's own pixels.
//
// Shapes are drawn without antialiasing and replace the pixels they cover, alpha included (on a
// mask the level written is the colour's alpha). A box is two corners that both belong to the
// shape; a point (x, y) names the pixel whose top-left corner is (x, y), and coordinates that are
// not whole numbers are rounded to the nearest pixel (halves upwards). Text is the exception: its
// glyphs are antialiased and composited over what lies beneath, at the exact position given.
//
// Threads: the user-interface thread (fonts live there); a Draw is never shared.
#pragma once

#include <cairo.h>

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "render/font.hpp"
#include "render/image.hpp"

namespace veyra::render {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Two corners (x0, y0) and (x1, y1); for text boxes: left, top, right, bottom.
struct Box {
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    friend bool operator==(const Box&, const Box&) = default;
};

// The colour drawn when a shape is given neither a fill nor an outline.
inline constexpr Rgba DEFAULT_INK{255, 255, 255, 255};

class Draw {
public:
    // Draws on `image`, which must outlive the context. An empty image takes no drawing.
    explicit Draw(Image& image);
    ~Draw();
    Draw(Draw&& other) noexcept;
    Draw& operator=(Draw&& other) noexcept;
    Draw(const Draw&) = delete;
    Draw& operator=(const Draw&) = delete;

    [[nodiscard]] Image& image() const { return *image_; }

    // Segments between consecutive points, ends included. A width of 0 or 1 is one pixel; wider
    // lines are centred on the segment, the odd pixel falling on the side of increasing y (or x).
    void line(const std::vector<Point>& xy, Rgba fill, int width = 0);
    // Outlines lie inside the box, `width` pixels deep; a width of 0 draws no outline.
    void rectangle(const Box& box, std::optional<Rgba> fill, std::optional<Rgba> outline = std::nullopt,
                   int width = 1);
    // Corners are quarter circles of `radius` around the pixel `radius` in from each edge; when two
    // corners of a side would meet, the side becomes one half round, and a box too small both ways
    // becomes an ellipse.
    void rounded_rectangle(const Box& box, double radius, std::optional<Rgba> fill,
                           std::optional<Rgba> outline = std::nullopt, int width = 1);
    void ellipse(const Box& box, std::optional<Rgba> fill, std::optional<Rgba> outline = std::nullopt, int width = 1);
    // Edges included.
    void polygon(const std::vector<Point>& xy, std::optional<Rgba> fill, std::optional<Rgba> outline = std::nullopt,
                 int width = 1);
    // The part of the ellipse in `box` from angle `start` to `end`, in degrees from the positive
    // x axis, growing clockwise on screen.
    void pieslice(const Box& box, double start, double end, std::optional<Rgba> fill,
                  std::optional<Rgba> outline = std::nullopt, int width = 1);

    // `s` with the pen origin of its first character at x and the font's ascender line at y.
    void text(Point xy, std::string_view s, const Font& font, Rgba fill);
    // The box of `s` drawn at `xy`: horizontally the pen's advance from x, widened by any ink
    // beyond it; vertically from the ascender line, widened by any ink above it, to the baseline or
    // the lowest ink. Whole pixels relative to `xy`.
    [[nodiscard]] Box textbbox(Point xy, std::string_view s, const Font& font) const;
    // The pen's advance over `s`.
    [[nodiscard]] double textlength(std::string_view s, const Font& font) const;

private:
    void fill_path(Rgba colour, cairo_fill_rule_t rule = CAIRO_FILL_RULE_WINDING);
    // Fills the shape that `path(inset)` traces, then its outline as the ring between the shape
    // and the same shape `width` pixels inside it.
    void fill_and_outline(const std::function<void(double inset)>& path, std::optional<Rgba> fill,
                          std::optional<Rgba> outline, int width);
    void set_colour(Rgba colour);
    void thin_line(int x0, int y0, int x1, int y1);
    void polygon_path(const std::vector<Point>& xy);

    Image* image_;
    cairo_t* cr_ = nullptr;
};

}  // namespace veyra::render
