/*
 * Rasterises lines, boxes, ellipses, polygons, pie slices and text onto an image through one cairo
 * context. Each shape method snaps its coordinates to whole pixels, gathers a path on the context
 * and hands it to a fill that writes the colour without blending; fills come first and outlines
 * are then written over them. Wide lines are built from polygons, and wide polygon outlines from
 * lines. The public drawing methods return early when there is no context, so the private helpers
 * rely on having one. Text skips the snapping and blends its glyphs over the image, while the
 * measuring methods need only a font.
 */
#include "render/draw.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <utility>

namespace veyra::render {

namespace {

// Far outside any image, and well inside cairo's fixed-point range and int arithmetic.
constexpr double COORD_LIMIT = 1 << 20;

// Halves go up, also below zero: 2.5 becomes 3 and -0.5 becomes 0. NaN and infinities become 0,
// and the clamp keeps the later cast to int within range.
double snap(double v) {
    if (!std::isfinite(v)) return 0;
    return std::clamp(std::floor(v + 0.5), -COORD_LIMIT, COORD_LIMIT);
}

int snap_int(double v) { return static_cast<int>(snap(v)); }

// Both corners belong to the box, so x0 == x1 is a box one pixel wide and not an inverted one.
struct IntBox {
    int x0, y0, x1, y1;
    [[nodiscard]] bool inverted() const { return x1 < x0 || y1 < y0; }
};

IntBox snap_box(const Box& b) { return {snap_int(b.x0), snap_int(b.y0), snap_int(b.x1), snap_int(b.y1)}; }

double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The ellipse inscribed in the pixel edges [x0, x1] x [y0, y1] as a closed sub-path.
void ellipse_path(cairo_t* cr, double x0, double y0, double x1, double y1) {
    const double rx = (x1 - x0) / 2;
    const double ry = (y1 - y0) / 2;
    // Scaling by zero would make the matrix singular and leave the cairo context in a lasting
    // error state. Adding nothing also suits the outline ring: once the inset has eaten the inner
    // ellipse, the whole outer one is filled.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, x0 + rx, y0 + ry);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    // The points are already stored in device space, so the path keeps its elliptical form while
    // the scale is dropped before filling.
    cairo_restore(cr);
}

// Pixel edges [x0, x1] x [y0, y1] with circular corners of radius r (0 gives square corners).
void rounded_path(cairo_t* cr, double x0, double y0, double x1, double y1, double r) {
    if (x1 <= x0 || y1 <= y0) return;
    if (r <= 0) {
        cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
        return;
    }
    constexpr double quarter = std::numbers::pi / 2;
    cairo_new_sub_path(cr);
    // Clockwise on screen from the top right corner, since y grows downwards. cairo_arc joins its
    // start to the current point with a straight line, which supplies the sides between the
    // corners.
    cairo_arc(cr, x1 - r, y0 + r, r, -quarter, 0);
    cairo_arc(cr, x1 - r, y1 - r, r, 0, quarter);
    cairo_arc(cr, x0 + r, y1 - r, r, quarter, 2 * quarter);
    cairo_arc(cr, x0 + r, y0 + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

}  // namespace

// The context stays null for an empty image or when cairo cannot make one, and drawing calls then
// do nothing. cairo_create reports failure through the status of an object that still has to be
// destroyed.
Draw::Draw(Image& image) : image_(&image) {
    if (image.empty()) return;
    cr_ = cairo_create(image.surface());
    if (cairo_status(cr_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr_);
        cr_ = nullptr;
    }
}

Draw::~Draw() {
    if (cr_ != nullptr) {
        // Pending drawing must reach the pixel memory before anyone reads the image's bytes
        // directly.
        cairo_surface_flush(cairo_get_target(cr_));
        cairo_destroy(cr_);
    }
}

// The moved-from object keeps its image pointer but has no context, so drawing on it has no effect
// and its destructor releases nothing.
Draw::Draw(Draw&& other) noexcept : image_(other.image_), cr_(std::exchange(other.cr_, nullptr)) {}

Draw& Draw::operator=(Draw&& other) noexcept {
    if (this != &other) {
        if (cr_ != nullptr) cairo_destroy(cr_);
        image_ = other.image_;
        cr_ = std::exchange(other.cr_, nullptr);
    }
    return *this;
}

// The colour as a one-pixel repeating image holding exactly the premultiplied word the rest of
// the raster code computes, so that shapes write the same bytes as a fill through image_ops.
void Draw::set_colour(Rgba colour) {
    cairo_surface_t* pixel = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    unsigned char* data = cairo_image_surface_get_data(pixel);
    // A surface that could not be created has no data; cairo's own colour source then stands in
    // for the exact pixel.
    if (data == nullptr) {
        cairo_surface_destroy(pixel);
        cairo_set_source_rgba(cr_, colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, colour.a / 255.0);
        return;
    }
    *reinterpret_cast<std::uint32_t*>(data) = premultiply(colour);
    // cairo has to be told that the pixel was written behind its back, or it may use stale
    // contents.
    cairo_surface_mark_dirty(pixel);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(pixel);
    // Without repetition the source would be transparent everywhere except over its single pixel.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr_, pattern);
    // The context holds its own reference to the pattern, and the pattern one to the surface, so
    // both local references can go.
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(pixel);
}

// SOURCE replaces the pixels, alpha included, and without antialiasing a pixel is either written
// or left alone. cairo_fill also clears the path, so the next shape can start adding to an empty
// one.
void Draw::fill_path(Rgba colour, cairo_fill_rule_t rule) {
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr_, rule);
    set_colour(colour);
    cairo_fill(cr_);
}

// Adds the pixels of the segment, both ends included, as runs of whole pixels. The step pattern is
// the classic integer line walk, so diagonals have one pixel per step of their long axis.
void Draw::thin_line(int x0, int y0, int x1, int y1) {
    const long long dx = std::llabs(static_cast<long long>(x1) - x0);
    const long long dy = std::llabs(static_cast<long long>(y1) - y0);
    const int xs = x1 < x0 ? -1 : 1;
    const int ys = y1 < y0 ? -1 : 1;
    const int w = image_->width();
    const int h = image_->height();
    const bool x_major = dx >= dy;
    const long long n = x_major ? dx : dy;
    const long long step_add = 2 * (x_major ? dy : dx);
    const long long step_sub = 2 * n;
    long long e = step_add - n;
    int x = x0;
    int y = y0;
    // The current run along the long axis: from (run_x, run_y), `run_len` pixels.
    int run_x = x;
    int run_y = y;
    int run_len = 0;
    const auto flush = [&] {
        if (run_len == 0) return;
        // A run walked leftwards or upwards began at its far end: three pixels starting at x = 7
        // cover 5 to 7, so the rectangle starts at 7 - 3 + 1.
        const int rx = x_major && xs < 0 ? run_x - run_len + 1 : run_x;
        const int ry = !x_major && ys < 0 ? run_y - run_len + 1 : run_y;
        if (x_major) {
            // Runs wholly outside the image are dropped to keep the path small; those partly
            // outside are left to cairo's clipping.
            if (ry >= 0 && ry < h && rx + run_len > 0 && rx < w) cairo_rectangle(cr_, rx, ry, run_len, 1);
        } else if (rx >= 0 && rx < w && ry + run_len > 0 && ry < h) {
            cairo_rectangle(cr_, rx, ry, 1, run_len);
        }
        run_len = 0;
    };
    for (long long i = 0; i <= n; ++i) {
        if (run_len == 0) {
            run_x = x;
            run_y = y;
        }
        ++run_len;
        if (i == n) break;
        // A tie counts as a side step, so direction matters: (0, 0) to (2, 1) passes through (1,
        // 1), but the reverse walk passes through (1, 0).
        const bool side_step = e >= 0;
        if (side_step) e -= step_sub;
        e += step_add;
        if (x_major) {
            x += xs;
            if (side_step) {
                flush();
                y += ys;
            }
        } else {
            y += ys;
            if (side_step) {
                flush();
                x += xs;
            }
        }
    }
    flush();
}

void Draw::line(const std::vector<Point>& xy, Rgba fill, int width) {
    if (cr_ == nullptr || xy.size() < 2) return;
    cairo_new_path(cr_);
    if (width <= 1) {
        for (std::size_t i = 0; i + 1 < xy.size(); ++i) {
            thin_line(snap_int(xy[i].x), snap_int(xy[i].y), snap_int(xy[i + 1].x), snap_int(xy[i + 1].y));
        }
        // All segments share one fill. Their runs overlap at the joints, which the default winding
        // rule accepts; even-odd would leave holes there.
        fill_path(fill);
        return;
    }
    for (std::size_t i = 0; i + 1 < xy.size(); ++i) {
        const int x0 = snap_int(xy[i].x);
        const int y0 = snap_int(xy[i].y);
        const int x1 = snap_int(xy[i + 1].x);
        const int y1 = snap_int(xy[i + 1].y);
        const int dx = x1 - x0;
        const int dy = y1 - y0;
        // A zero length would be a division by zero below, so the segment becomes a polygon of one
        // point, which is one pixel.
        if (dx == 0 && dy == 0) {
            polygon({{static_cast<double>(x0), static_cast<double>(y0)}}, fill);
            continue;
        }
        // A quadrilateral around the segment, (width - 1) / 2 pixels to each side, the odd pixel
        // of an even width on the side of increasing y for a rightward segment (increasing x for
        // a downward one).
        const double length = std::hypot(dx, dy);
        // For width 4, half is 1.5, split into 2 and 1. A segment from (0, 10) to (16, 10) gets
        // dy_more = 2 and dy_less = 1, so its corners lie on rows 12 and 9 and it covers four
        // rows, edges included.
        const double half = (width - 1) / 2.0;
        const double more = std::ceil(half) / length;
        const double less = std::floor(half) / length;
        const int dx_less = static_cast<int>(less * dy);
        const int dx_more = static_cast<int>(more * dy);
        const int dy_less = static_cast<int>(less * dx);
        const int dy_more = static_cast<int>(more * dx);
        polygon({{static_cast<double>(x0 - dx_less), static_cast<double>(y0 + dy_more)},
                 {static_cast<double>(x1 - dx_less), static_cast<double>(y1 + dy_more)},
                 {static_cast<double>(x1 + dx_more), static_cast<double>(y1 - dy_less)},
                 {static_cast<double>(x0 + dx_more), static_cast<double>(y0 - dy_less)}},
                fill);
    }
}

void Draw::rectangle(const Box& box, std::optional<Rgba> fill, std::optional<Rgba> outline, int width) {
    if (cr_ == nullptr) return;
    const IntBox b = snap_box(box);
    if (b.inverted()) return;
    if (!fill && !outline) outline = DEFAULT_INK;
    cairo_new_path(cr_);
    if (fill) {
        // The far corner is part of the box, hence the added 1: x from 2 to 5 is four pixels wide.
        cairo_rectangle(cr_, b.x0, b.y0, b.x1 - b.x0 + 1.0, b.y1 - b.y0 + 1.0);
        fill_path(*fill);
    }
    if (outline && width > 0) {
        cairo_rectangle(cr_, b.x0, b.y0, b.x1 - b.x0 + 1.0, b.y1 - b.y0 + 1.0);
        const double iw = b.x1 - b.x0 + 1.0 - 2.0 * width;
        const double ih = b.y1 - b.y0 + 1.0 - 2.0 * width;
        // Under the even-odd rule the inner rectangle cuts a hole in the outer one. If the outline
        // is too deep to leave a hole, none is added and the whole box takes the outline colour.
        if (iw > 0 && ih > 0) cairo_rectangle(cr_, b.x0 + width, b.y0 + width, iw, ih);
        fill_path(*outline, CAIRO_FILL_RULE_EVEN_ODD);
    }
}

void Draw::rounded_rectangle(const Box& box, double radius, std::optional<Rgba> fill, std::optional<Rgba> outline,
                             int width) {
    if (cr_ == nullptr) return;
    const IntBox b = snap_box(box);
    if (b.inverted()) return;
    // The corner circles span d + 1 pixels. Once the two corners of a side would touch, they join
    // into one half round across that side; when that happens both ways the shape is an ellipse.
    double d = std::isfinite(radius) ? std::max(0.0, 2 * radius) : 0.0;
    // With x from 0 to 10, y from 0 to 40 and radius 8, d is 16, which reaches 9 and is cut to 10.
    // That is below 39, so only the short sides become half rounds, with r = 5.5 on a shape 11
    // pixels wide. The height is compared with the d already cut to the width, so the order of the
    // two tests matters.
    const bool full_x = d >= b.x1 - b.x0 - 1;
    if (full_x) d = b.x1 - b.x0;
    const bool full_y = d >= b.y1 - b.y0 - 1;
    if (full_y) d = b.y1 - b.y0;
    if (full_x && full_y) {
        ellipse(box, fill, outline, width);
        return;
    }
    if (d == 0) {
        rectangle(box, fill, outline, width);
        return;
    }
    if (!fill && !outline) outline = DEFAULT_INK;
    const double r = (d + 1) / 2;
    const double x0 = b.x0;
    const double y0 = b.y0;
    const double x1 = b.x1 + 1.0;
    const double y1 = b.y1 + 1.0;
    // The corner radius shrinks with the inset, which keeps the ring evenly deep round the
    // corners. From an inset of r onwards, the inner shape has square corners.
    fill_and_outline(
        [&](double inset) { rounded_path(cr_, x0 + inset, y0 + inset, x1 - inset, y1 - inset, r - inset); }, fill,
        outline, width);
}

void Draw::ellipse(const Box& box, std::optional<Rgba> fill, std::optional<Rgba> outline, int width) {
    if (cr_ == nullptr) return;
    const IntBox b = snap_box(box);
    if (b.inverted()) return;
    if (!fill && !outline) outline = DEFAULT_INK;
    const double x0 = b.x0;
    const double y0 = b.y0;
    // The far corner's pixel is included, so its outer edge lies one further on.
    const double x1 = b.x1 + 1.0;
    const double y1 = b.y1 + 1.0;
    fill_and_outline([&](double inset) { ellipse_path(cr_, x0 + inset, y0 + inset, x1 - inset, y1 - inset); }, fill,
                     outline, width);
}

// Expects `path` to add to the current path without filling it. The fill also covers the area
// under the outline, but the outline replaces those pixels, so a translucent outline does not mix
// with the fill colour.
void Draw::fill_and_outline(const std::function<void(double inset)>& path, std::optional<Rgba> fill,
                            std::optional<Rgba> outline, int width) {
    cairo_new_path(cr_);
    if (fill) {
        path(0);
        fill_path(*fill);
    }
    if (outline && width > 0) {
        path(0);
        path(width);
        fill_path(*outline, CAIRO_FILL_RULE_EVEN_ODD);
    }
}

// The outline through the named pixels' centres, closed.
void Draw::polygon_path(const std::vector<Point>& xy) {
    // The half moves each vertex from the pixel's corner to its centre. `xy` must not be empty.
    cairo_move_to(cr_, snap(xy[0].x) + 0.5, snap(xy[0].y) + 0.5);
    for (std::size_t i = 1; i < xy.size(); ++i) cairo_line_to(cr_, snap(xy[i].x) + 0.5, snap(xy[i].y) + 0.5);
    cairo_close_path(cr_);
}

void Draw::polygon(const std::vector<Point>& xy, std::optional<Rgba> fill, std::optional<Rgba> outline, int width) {
    if (cr_ == nullptr || xy.empty()) return;
    if (!fill && !outline) outline = DEFAULT_INK;
    const auto edges = [&] {
        for (std::size_t i = 0; i < xy.size(); ++i) {
            const Point& a = xy[i];
            // The index wraps round to close the shape; a single point is joined to itself and
            // yields one pixel.
            const Point& b = xy[(i + 1) % xy.size()];
            thin_line(snap_int(a.x), snap_int(a.y), snap_int(b.x), snap_int(b.y));
        }
    };
    cairo_new_path(cr_);
    if (fill) {
        // Pixels whose centres lie inside, then the edges themselves: a polygon covers its outline.
        polygon_path(xy);
        // Even-odd leaves areas that a self-crossing outline encloses twice unfilled.
        fill_path(*fill, CAIRO_FILL_RULE_EVEN_ODD);
        edges();
        // Neighbouring edges both cover their shared corner pixel, so this pass needs the winding
        // rule; even-odd would cancel it.
        fill_path(*fill);
    }
    if (outline && width > 0) {
        if (width == 1) {
            edges();
            fill_path(*outline);
        } else {
            // line() does not close its path, so the first point is repeated. It calls back into
            // polygon() with a fill and no outline, so the recursion ends there.
            std::vector<Point> ring(xy);
            ring.push_back(xy.front());
            line(ring, *outline, width);
        }
    }
}

void Draw::pieslice(const Box& box, double start, double end, std::optional<Rgba> fill, std::optional<Rgba> outline,
                    int width) {
    if (cr_ == nullptr || !std::isfinite(start) || !std::isfinite(end)) return;
    const IntBox b = snap_box(box);
    if (b.inverted()) return;
    if (!fill && !outline) outline = DEFAULT_INK;
    if (end - start >= 360) {
        ellipse(box, fill, outline, width);
        return;
    }
    // Brings the sweep into one clockwise turn: from 350 to 10 degrees is -340, which becomes 20.
    // Equal angles, or an end whole turns before the start, draw nothing.
    double span = std::fmod(end - start, 360.0);
    if (span < 0) span += 360;
    if (span == 0) return;
    const double rx = (b.x1 - b.x0 + 1.0) / 2;
    const double ry = (b.y1 - b.y0 + 1.0) / 2;
    const auto pie = [&] {
        cairo_save(cr_);
        cairo_translate(cr_, b.x0 + rx, b.y0 + ry);
        // Angles are measured on the unit circle before this stretch, so in a box 40 by 20 pixels
        // 45 degrees points at the box's corner. Both radii are at least half a pixel, so the
        // scale is never singular.
        cairo_scale(cr_, rx, ry);
        // Starting at the centre makes cairo_arc add the first straight side; closing the path
        // adds the second.
        cairo_move_to(cr_, 0, 0);
        cairo_arc(cr_, 0, 0, 1, radians(start), radians(start + span));
        cairo_close_path(cr_);
        // Undoing the scale before the stroke keeps the line equally thick in both directions.
        cairo_restore(cr_);
    };
    cairo_new_path(cr_);
    if (fill) {
        pie();
        fill_path(*fill);
    }
    if (outline && width > 0) {
        pie();
        // The stroke does not go through fill_path, so it has to set these itself; without a fill
        // nothing in this call has done so.
        cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_set_line_width(cr_, width);
        cairo_set_line_join(cr_, CAIRO_LINE_JOIN_MITER);
        set_colour(*outline);
        cairo_stroke(cr_);
    }
}

void Draw::text(Point xy, std::string_view s, const Font& font, Rgba fill) {
    if (cr_ == nullptr || s.empty() || !std::isfinite(xy.x) || !std::isfinite(xy.y)) return;
    // `xy` names the ascender line while glyphs sit on the baseline, hence the added ascender. The
    // position is not snapped.
    const ShapedText shaped = font.shape(s, xy.x, xy.y + font.ascender());
    if (shaped.glyphs.empty()) return;
    // Keeps the operator, font, antialiasing and fill rule set for text from leaking into later
    // drawing.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
    set_colour(fill);
    if (cairo_scaled_font_t* scaled = font.scaled_font()) {
        cairo_set_scaled_font(cr_, scaled);
        cairo_show_glyphs(cr_, shaped.glyphs.data(), static_cast<int>(shaped.glyphs.size()));
    } else {
        // The box face: an outlined cell for every character that is not a blank.
        cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        for (const cairo_glyph_t& g : shaped.glyphs) {
            if (g.index == 0) continue;
            // Wrapped alone, so that ink() returns this character's cell and not the extent of the
            // whole string.
            ShapedText one;
            one.glyphs.push_back(g);
            const std::optional<InkBox> cell = font.ink(one);
            if (!cell) continue;
            const double x0 = std::round(cell->left);
            const double y0 = std::round(cell->top);
            const double x1 = std::round(cell->right);
            const double y1 = std::round(cell->bottom);
            cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
            // The inner rectangle hollows the cell under even-odd, leaving a frame one pixel
            // thick; a cell two pixels or less across stays solid.
            if (x1 - x0 > 2 && y1 - y0 > 2) cairo_rectangle(cr_, x0 + 1, y0 + 1, x1 - x0 - 2, y1 - y0 - 2);
        }
        cairo_fill(cr_);
    }
    cairo_restore(cr_);
}

Box Draw::textbbox(Point xy, std::string_view s, const Font& font) const {
    // Shaped at the origin, so vertical ink values count from the baseline, negative above it.
    // Only the font is used, so this also works on an empty image.
    const ShapedText shaped = font.shape(s, 0, 0);
    double left = 0;
    double right = std::round(shaped.advance);
    double top = 0;
    double bottom = 0;
    if (const std::optional<InkBox> ink = font.ink(shaped)) {
        left = std::min(left, std::floor(ink->left));
        right = std::max(right, std::ceil(ink->right));
        top = std::min(top, std::floor(ink->top));
        bottom = std::max(bottom, std::ceil(ink->bottom));
    }
    const double asc = font.ascender();
    // With an ascender of 12, an advance of 30.4 and ink from -0.6 to 29.2 across and -9.3 to 2.1
    // down, the box relative to `xy` is (-1, 2, 30, 15). Text without ink has zero height, at the
    // baseline.
    return {xy.x + left, xy.y + asc + top, xy.x + right, xy.y + asc + bottom};
}

// Not rounded, unlike the right edge of textbbox, so lengths can be added up without gathering
// rounding errors.
double Draw::textlength(std::string_view s, const Font& font) const { return font.shape(s, 0, 0).advance; }

}  // namespace veyra::render
