// The title bar's window buttons: close, minimise, and the language button, a globe over the code
// of the language on show.
#include <cctype>
#include <cmath>
#include <string>

#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/text_fit.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr render::Rgba BUTTON_FILL{11, 20, 33};
constexpr double GLOBE_R = 7;

// Works byte by byte. The cast to unsigned char is needed because toupper is undefined for a
// negative char value other than EOF.
std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

}  // namespace

// Any kind other than close and minimise falls to the last branch and gets the globe and the
// language code, so a new kind of button needs a branch of its own.
void draw_window_button(const Words& words, render::ScaledDraw& d, FrameOutput& out, const layout::Rect& rect,
                        ActionKind kind) {
    const double x = rect.x;
    const double y = rect.y;
    const double cx = rect.x + rect.w / 2;
    const double cy = rect.y + rect.h / 2;
    d.rounded_rectangle({x, y, x + rect.w, y + rect.h}, 9, BUTTON_FILL, theme::LINE2);

    if (kind == ActionKind::close) {
        d.line({{cx - 6, cy - 6}, {cx + 6, cy + 6}}, theme::MUTED, 2);
        d.line({{cx + 6, cy - 6}, {cx - 6, cy + 6}}, theme::MUTED, 2);
    } else if (kind == ActionKind::minimise) {
        d.line({{cx - 7, cy}, {cx + 7, cy}}, theme::MUTED, 2);
    } else {
        // The globe sits near the top instead of at the centre, leaving room for the code, which
        // starts 16 above the bottom edge.
        const double gy = y + 14;
        const double r = GLOBE_R;
        // The meridian's half width is r // 2 + 1.
        const double m = std::floor(r / 2) + 1;
        d.ellipse({cx - r, gy - r, cx + r, gy + r}, std::nullopt, theme::MUTED, 1);
        // With r = 7, m is floor(3.5) + 1 = 4: an ellipse 8 wide inside the circle 14 wide.
        d.ellipse({cx - m, gy - r, cx + m, gy + r}, std::nullopt, theme::MUTED, 1);
        d.line({{cx - r, gy}, {cx + r, gy}}, theme::MUTED, 1);

        const std::string code = upper(words.lang);
        const render::Font& font = screen::font_at(11, screen::FontKind::ui_semibold);
        // Half the measured width is floored: a code 15 wide starts 7 left of the centre.
        d.text({cx - std::floor(screen::_tw(d, code, font) / 2), y + rect.h - 16}, code, font, theme::GOLDL);
    }
    // Registers the same rectangle that was drawn, so the box and its active area stay together.
    out.reg(x, y, rect.w, rect.h, {kind});
}

}  // namespace veyra::screen
