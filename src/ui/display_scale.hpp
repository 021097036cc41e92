// The display's scale (1.0 = 100 %) and the arithmetic between the launcher's logical pixels and
// the window's own. Layout, hit regions and every click stay in logical pixels; only the window's
// size, the frame it shows and the play button's item are in window pixels.
//
// Rounding: a length or an edge is the nearest whole window pixel (halves away from zero), so that
// 1000 x 668 at 1.25 is 1250 x 835 and an edge at 770.5 window pixels lands on 771. A window pixel
// maps back to the logical pixel that holds its centre.
//
// Threads: any; pure functions, except where a comment says otherwise.
#pragma once

#include <optional>
#include <string_view>

#include "ui/window.hpp"

namespace veyra::ui {

// The scales the launcher follows. Below 100 % the logical window would lose pixels of its own
// drawing; above 400 % the 1000 x 668 window no longer fits any screen made today.
inline constexpr double MIN_SCALE = 1.0;
inline constexpr double MAX_SCALE = 4.0;
// A value above this is taken for a typing error rather than a wish for the largest window.
inline constexpr double NONSENSE_SCALE = 10.0;
// The environment variable that fixes the scale, whatever the desktop says.
inline constexpr std::string_view SCALE_VARIABLE = "VEYRA2_SCALE";

// The scale a text asks for ("1.5", " 2 ", "1.25"): a plain decimal number, clamped to
// MIN_SCALE..MAX_SCALE. Nullopt for anything else: empty, not a number, trailing text, not finite,
// zero or below, above NONSENSE_SCALE.
[[nodiscard]] std::optional<double> parse_scale(std::string_view text);

// The desktop's raw answer made fit: nullopt (not readable), not finite, zero or below, or above
// NONSENSE_SCALE give 1.0; the rest is clamped to MIN_SCALE..MAX_SCALE.
[[nodiscard]] double sane_scale(std::optional<double> desktop);

// The scale the launcher uses: the variable's value when it is set (1.0 when it is nonsense, so a
// broken setting never gives a broken window), the desktop's otherwise.
[[nodiscard]] double chosen_scale(const std::optional<std::string_view>& variable, std::optional<double> desktop);

// A logical length or edge in window pixels, rounded to the nearest.
[[nodiscard]] int to_window_pixels(double logical, double scale);
// `logical` (whole logical pixels) in window pixels.
[[nodiscard]] Size to_window_pixels(Size logical, double scale);
// The logical pixel that holds the centre of window pixel `pixel`. At 1.0 it is `pixel` itself.
[[nodiscard]] int to_logical(int pixel, double scale);
// A pointer event in window pixels made logical; the screen coordinates stay as they are.
[[nodiscard]] PointerEvent to_logical(const PointerEvent& event, double scale);

struct Placement {
    int x = 0;
    int y = 0;
    Size size;
};

// The window of `logical` size at `scale` on a screen of `screen` pixels: centred horizontally and
// a third of the free height from the top, both divisions rounding down.
[[nodiscard]] Placement centred_placement(Size screen, Size logical, double scale);

}  // namespace veyra::ui
