// The supersampled surface. Every frame, card and overlay is drawn at SS times its logical size
// and the frame is reduced once; layout code works in logical pixels only, and these two thin
// proxies are where logical meets surface pixels:
//   - SImg scales the position at which another (already surface-scale) image lands on it;
//   - ScaledDraw scales shape coordinates, radii and given line widths, and hands text
//     measurements back in logical units.
// Images and fonts are never scaled here; their producers make them at surface scale.
//
// Threads: the user-interface thread, like all drawing.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "render/draw.hpp"
#include "render/font.hpp"
#include "render/image.hpp"

namespace veyra::render {

// Surface pixels per logical pixel along each axis.
inline constexpr int SS = 2;

// Scaled by SS, never rounded (a logical 10.5 becomes 21.0).
[[nodiscard]] double _sc(double v);
[[nodiscard]] Point _sc(Point p);
[[nodiscard]] Box _sc(const Box& box);
// A point list: one scaled pair per element. Empty in, empty out.
[[nodiscard]] std::vector<Point> _sc(const std::vector<Point>& points);
// A box or flat coordinate list: every element scaled. Empty in, empty out.
[[nodiscard]] std::vector<double> _sc(const std::vector<double>& values);

class SImg;

// Either a plain image or the image an SImg wraps; the referred image must outlive the call.
class ImageRef {
public:
    ImageRef(const Image& image) : image_(&image) {}
    ImageRef(const SImg& image);
    [[nodiscard]] const Image& get() const { return *image_; }

private:
    const Image* image_;
};

// An optional mask for paste: none, an 8-bit image, an RGBA image (its alpha), or an SImg.
class MaskRef {
public:
    MaskRef() = default;
    MaskRef(std::nullptr_t) {}
    MaskRef(const Image& image) : image_(&image) {}
    MaskRef(const SImg& image);
    [[nodiscard]] const Image* get() const { return image_; }

private:
    const Image* image_ = nullptr;
};

// An image at surface scale. Code that needs the image itself (its size, its alpha channel, the
// finished frame) uses `img` directly.
class SImg {
public:
    explicit SImg(Image image);

    // Source-over of `other` (at surface scale) with its top-left corner at the logical point
    // `dest`, i.e. the surface pixel (int(x * SS), int(y * SS)), cut toward zero.
    void alpha_composite(ImageRef other, Point dest = {0, 0});
    // Replaces the pixels under `other`: at the surface origin without a box, else at the
    // surface pixel of the box's corner (a box's first corner, for a caller holding a Box), cut
    // toward zero. With a mask, each pixel takes the source in proportion to the mask.
    void paste(ImageRef other, std::optional<Point> box = std::nullopt, MaskRef mask = {});

    Image img;
};

inline ImageRef::ImageRef(const SImg& image) : image_(&image.img) {}
inline MaskRef::MaskRef(const SImg& image) : image_(&image.img) {}

// A drawing context whose operations take logical coordinates.
class ScaledDraw {
public:
    explicit ScaledDraw(Draw draw);

    // A line width in surface pixels: int(width * SS) when given and not zero, the width itself
    // when zero, the drawing context's default (one surface pixel) when not given.
    static std::optional<int> surface_width(std::optional<double> width);

    void text(Point xy, std::string_view s, const Font& font, Rgba fill);
    void line(const std::vector<Point>& xy, Rgba fill, std::optional<double> width = std::nullopt);
    void rectangle(const Box& box, std::optional<Rgba> fill = std::nullopt, std::optional<Rgba> outline = std::nullopt,
                   std::optional<double> width = std::nullopt);
    void rounded_rectangle(const Box& box, double radius = 0, std::optional<Rgba> fill = std::nullopt,
                           std::optional<Rgba> outline = std::nullopt, std::optional<double> width = std::nullopt);
    void ellipse(const Box& box, std::optional<Rgba> fill = std::nullopt, std::optional<Rgba> outline = std::nullopt,
                 std::optional<double> width = std::nullopt);
    void polygon(const std::vector<Point>& xy, std::optional<Rgba> fill = std::nullopt);
    // Logical box and advance: the surface values divided by SS, halves kept.
    [[nodiscard]] Box textbbox(Point xy, std::string_view s, const Font& font) const;
    [[nodiscard]] double textlength(std::string_view s, const Font& font) const;

    Draw d;
};

// A new drawing context on the image (of an SImg, or a plain one); the image is not copied and
// must outlive the context.
[[nodiscard]] ScaledDraw sdraw(SImg& x);
[[nodiscard]] ScaledDraw sdraw(Image& x);

}  // namespace veyra::render
