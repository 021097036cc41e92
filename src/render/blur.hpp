// Gaussian blur of premultiplied ARGB32 images and A8 masks, as Pillow, the imaging library the
// screens were designed with, does it: the Gaussian is built from three passes of a box with a
// fractional radius along each axis (rows first, then columns), chosen so that the variances add
// up to radius squared; each pass rounds to 8 bits; pixels beyond the edges repeat the edge pixel.
//
// Threads: any thread, on images it owns.
#pragma once

#include "render/image.hpp"

namespace veyra::render {

// `image` blurred by a Gaussian whose standard deviation is `radius` pixels. A radius of 0 gives
// a copy. Throws std::invalid_argument for a negative or non-finite radius.
[[nodiscard]] Image gaussian_blur(const Image& image, double radius);

}  // namespace veyra::render
