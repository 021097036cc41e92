// Whole-image operations on premultiplied ARGB32 images and A8 masks. Positions are whole surface
// pixels; whatever falls outside the destination is clipped.
//
// Threads: any thread, on images it owns.
#pragma once

#include "render/image.hpp"

namespace veyra::render {

// Source-over: `src` composited onto `dst` with its top-left corner at (x, y).
void alpha_composite(Image& dst, const Image& src, int x, int y);

// Replaces the pixels of `dst` under `src` (top-left at (x, y)). With a mask (A8, or the alpha of
// an ARGB32 image), each pixel takes the source in proportion to the mask's value at the same
// offset in `src`: 0 keeps the destination, 255 takes the source.
void paste(Image& dst, const Image& src, int x, int y, const Image* mask = nullptr);

// Fills the rectangle [x, y, x + w, y + h) of `dst` with `colour`, replacing what was there.
void fill_rect(Image& dst, int x, int y, int w, int h, Rgba colour);

// Makes `mask` (A8, same size) the alpha channel of `img`, keeping each pixel's straight colour.
void put_alpha(Image& img, const Image& mask);

// The alpha channel of `img` as an A8 mask.
[[nodiscard]] Image alpha_of(const Image& img);

// The box [x0, x1) x [y0, y1) of `img`; parts outside the image are transparent.
[[nodiscard]] Image crop(const Image& img, int x0, int y0, int x1, int y1);

// a * (1 - t) + b * t per channel, rounded; both images of one size and format.
[[nodiscard]] Image blend(const Image& a, const Image& b, double t);

// `image` blended in place toward a plain `colour`: what blend(image, filled(colour), t) gives,
// without the second image.
void blend_toward(Image& image, Rgba colour, double t);

}  // namespace veyra::render
