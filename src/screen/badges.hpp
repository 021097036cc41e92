// The small badges of the cards and the hero: dark ones (live, viewers, duration), optionally with
// a coloured dot, the gold drops badge, and the hero's solid tag badge. Each is drawn with the
// drawing proxy of the image it lands on.
//
// Threads: the user-interface thread, like all drawing.
#pragma once

#include <optional>
#include <string>

#include "render/image.hpp"
#include "render/surface.hpp"

namespace veyra::screen {

void badge_dark(render::ScaledDraw& cd, double x, double y, const std::string& text,
                std::optional<render::Rgba> dot = std::nullopt);
// The same, with its right edge at `xr`.
void badge_dark_r(render::ScaledDraw& cd, double xr, double y, const std::string& text,
                  std::optional<render::Rgba> dot = std::nullopt);
void badge_gold(render::ScaledDraw& cd, double x, double y, const std::string& text);
void badge_solid(render::ScaledDraw& cd, double x, double y, const std::string& text, render::Rgba col,
                 render::Rgba txtcol = render::Rgba{20, 16, 8, 255});

}  // namespace veyra::screen
