// The small badges on stream and video cards: dark ones (live, viewers, duration), optionally
// with a coloured dot, and the gold drops badge. Drawn with the card's own drawing proxy.
//
// Threads: the user-interface thread, like all drawing.
#include <string>

#include "render/surface.hpp"
#include "screen/badges.hpp"
#include "screen/fonts.hpp"
#include "screen/text_fit.hpp"
#include "screen/theme.hpp"

namespace veyra::screen {

namespace {

constexpr render::Rgba DARK_BOX{6, 10, 16};
constexpr render::Rgba DARK_TEXT{255, 255, 255};
constexpr render::Rgba GOLD_TEXT{20, 14, 4};
constexpr double BADGE_H = 18;
constexpr double BADGE_RADIUS = 5;
constexpr double PAD = 6;
constexpr double DOT_ROOM = 16;

const render::Font& badge_font() {
    return screen::font_at(10, screen::FontKind::ui_semibold);
}

double dark_width(const render::ScaledDraw& cd, const std::string& text, bool dot) {
    return screen::_tw(cd, text, badge_font()) + 2 * PAD + (dot ? DOT_ROOM : 0);
}

}  // namespace

void badge_dark(render::ScaledDraw& cd, double x, double y, const std::string& text, std::optional<render::Rgba> dot) {
    const render::Font& font = badge_font();
    const double bw = dark_width(cd, text, dot.has_value());
    cd.rounded_rectangle({x, y, x + bw, y + BADGE_H}, BADGE_RADIUS, DARK_BOX);
    if (dot) {
        cd.ellipse({x + 6, y + 7, x + 11, y + 12}, *dot);
        cd.text({x + DOT_ROOM, y + 4}, text, font, DARK_TEXT);
    } else {
        cd.text({x + PAD, y + 4}, text, font, DARK_TEXT);
    }
}

void badge_dark_r(render::ScaledDraw& cd, double xr, double y, const std::string& text,
                  std::optional<render::Rgba> dot) {
    badge_dark(cd, xr - dark_width(cd, text, dot.has_value()), y, text, dot);
}

void badge_gold(render::ScaledDraw& cd, double x, double y, const std::string& text) {
    const render::Font& font = badge_font();
    const double tw = screen::_tw(cd, text, font);
    cd.rounded_rectangle({x, y, x + tw + 2 * PAD, y + BADGE_H}, BADGE_RADIUS, theme::GOLD);
    cd.text({x + PAD, y + 4}, text, font, GOLD_TEXT);
}

}  // namespace veyra::screen
