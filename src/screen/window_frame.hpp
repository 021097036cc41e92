// The drawn surface made the window's frame. The surface is drawn at SS = 2 times the logical
// size; the window is the logical size times the display's scale. At 2.0 the surface is the frame
// as it is; below, it is reduced with the Lanczos filter the frame always had; above, it is
// enlarged with the same filter. Enlarging keeps one surface size for every scale: fonts, cards,
// thumbnails and the kept strips are all made once for it, and memory stays that of the 2x surface
// (a 3x surface would be 3000 x 2004, 24 MB, for a scale few screens use); the cost is softness
// past 200 %, which a 1000-pixel-wide window on such a screen shows less than it would seem.
//
// Threads: the user-interface thread; the counts may be read from any.
#pragma once

#include <cstdint>

#include "render/image.hpp"
#include "ui/window.hpp"

namespace veyra::screen {

enum class FrameFit { AsDrawn, Reduced, Enlarged };

// The surface fitted to `window` pixels; the surface itself when it already has that size.
[[nodiscard]] render::Image fit_to_window(render::Image surface, ui::Size window);

// How a frame drawn on `surface` pixels comes to fit `window` pixels.
[[nodiscard]] FrameFit frame_fit(ui::Size surface, ui::Size window);

// How many frames fit_to_window has made each way since the process started: what shows, outside
// the code, that a scale of 2.0 never reduces.
struct FrameFitCounts {
    std::uint64_t as_drawn = 0;
    std::uint64_t reduced = 0;
    std::uint64_t enlarged = 0;
};
[[nodiscard]] FrameFitCounts frame_fit_counts();

// The name the start-up trace gives the first frame's fit.
[[nodiscard]] const char* frame_fit_name(FrameFit fit);

}  // namespace veyra::screen
