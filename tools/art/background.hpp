// The launcher's background art: a dusk landscape (sky, moon and stars, clouds, mountain ranges in
// haze, a castle on a crag, a lake that mirrors it all), painted from fixed seeds.
//
// Threads: the art tool's one thread.
#pragma once

#include "render/image.hpp"

namespace veyra::art {

// An opaque width x height picture; the same size always gives the same pixels.
[[nodiscard]] render::Image paint_background(int width, int height);

}  // namespace veyra::art
