// The game's shield: a heater shield with a gold rim and a deep blue field bearing a bevelled "V"
// and a star, transparent outside. Each part is drawn four times finer and reduced with the
// launcher's Lanczos resampler, which is what smooths its edges.
//
// Threads: the art tool's one thread.
#pragma once

#include "render/image.hpp"

namespace veyra::art {

// A size x size picture with straight-alpha edges, premultiplied like every Image.
[[nodiscard]] render::Image paint_shield(int size);

}  // namespace veyra::art
