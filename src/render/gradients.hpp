// Gradient images shared by the zones: a vertical gradient, a gradient card with rounded corners
// and the dark caption scrim.
//
// Threads: the user-interface thread (any thread would do: nothing here is shared).
#pragma once

#include "render/image.hpp"
#include "render/surface.hpp"

namespace veyra::render {

// An opaque image of int(w) x int(h) pixels (at least 1 x 1): `top` on the first row, `bot` on the
// last, each channel of row y being int(top + (bot - top) * y / max(1, h - 1)). Only the colours'
// RGB is used.
[[nodiscard]] Image vgrad(double w, double h, Rgba top, Rgba bot);

// A card of w x h logical pixels at surface scale: the vertical gradient, opaque inside a rounded
// rectangle of the given logical radius over the whole card and transparent outside it.
[[nodiscard]] SImg rgrad_card(double w, double h, Rgba top, Rgba bot, double radius = 9);

// A w x h logical overlay at surface scale, transparent at the top and dark at the bottom: row y
// of ph is (4, 7, 13) with alpha int(245 * t^1.4), t = y / max(1, ph - 1).
[[nodiscard]] SImg scrim(double w, double h);

}  // namespace veyra::render
