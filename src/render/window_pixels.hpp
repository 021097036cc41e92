// Between the raster type and what a window shows: both are premultiplied 0xAARRGGBB words, so the
// conversion only drops or adds the surface's row padding.
//
// Threads: any thread, on images it owns; the frame's conversion runs on the user-interface thread.
#pragma once

#include "render/image.hpp"
#include "render/pixels.hpp"

namespace veyra::render {

// The pixels of an ARGB32 image, rows packed. An empty image gives empty pixels. Throws
// std::invalid_argument for an A8 mask.
[[nodiscard]] render::Pixels to_window_pixels(const Image& image);
// The same into `into`, whose block is reused when it has room.
void to_window_pixels(const Image& image, render::Pixels& into);

// An ARGB32 image holding `pixels`. Throws std::invalid_argument when the pixel block does not
// hold width x height words.
[[nodiscard]] Image image_from_pixels(const render::Pixels& pixels);

}  // namespace veyra::render
