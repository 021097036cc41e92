// Rotation of premultiplied ARGB32 images about their centre, as Pillow, the imaging library the
// screens were designed with, does it: the size is kept, each output pixel centre is mapped back into
// the source and sampled bilinearly (with the edge pixels repeated for the half pixel at the
// border), and whatever maps outside the source is transparent.
//
// Threads: any thread, on images it owns.
#pragma once

#include "render/image.hpp"

namespace veyra::render {

// `image` turned `degrees` counter-clockwise (as seen on screen) about its centre. Multiples of
// 90 that keep the picture inside the same size are exact pixel moves. Throws
// std::invalid_argument for an A8 mask or a non-finite angle.
[[nodiscard]] Image rotate(const Image& image, double degrees);

}  // namespace veyra::render
