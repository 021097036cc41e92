// The server list that drops from the world pill: one row per world with its state and players,
// and the total. It lies over everything but the article view, and while it is open a click
// anywhere outside its panel closes it.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/number_text.hpp"
#include "screen/text_fit.hpp"
#include "screen/world_status.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr render::Rgba PANEL_FILL{16, 28, 40};
constexpr render::Rgba DOWN_DOT{90, 101, 119};
constexpr render::Rgba ROW_RULE{28, 38, 52};
constexpr double ROW_H = 46;
constexpr double HEAD_H = 34;
constexpr double FOOT_H = 34;
// How far below the window's bottom edge a panel longer than the window is drawn: more than its
// corner radius and outline, so that what shows is the same as for the whole panel.
constexpr double PAST_EDGE = 16;

// Draws `s` so that its measured width ends at `right`.
void text_right(render::ScaledDraw& d, double right, double y, const std::string& s, const render::Font& font,
                render::Rgba fill) {
    d.text({right - screen::_tw(d, s, font), y}, s, font, fill);
}

}  // namespace

void draw_dropdown(const View& v, render::SImg& /*img*/, render::ScaledDraw& d, FrameOutput& out) {
    const layout::Rect& p = layout::PILL;
    const double dw = layout::DROP_W;
    const double dx = p.x + p.w - dw;
    const double dy = p.y + p.h + 8;

    const screen::ShownWorlds& shown = screen::shown_world_status(v.st.online);
    const std::vector<screen::World>& worlds = screen::listed_worlds(shown.status);
    const double dh = HEAD_H + static_cast<double>(worlds.size()) * ROW_H + FOOT_H;

    // Before anything of the list, so that the panel's own region wins over it.
    out.reg(0, 0, layout::W, layout::H, {ActionKind::dropdown_close});
    // Opaque even over the art: the rows must read against whatever lies beneath. A panel that
    // runs past the window is drawn only a little beyond its edge, so that the unseen part (4.6
    // million pixels for 100,000 worlds) neither costs the frame nor leaves the range that the
    // rasteriser's coordinates hold; its bottom corners stay out of sight either way.
    const double bottom = std::min(dy + dh, layout::H + PAST_EDGE);
    d.rounded_rectangle({dx, dy, dx + dw, bottom}, 10, PANEL_FILL, theme::GOLDD);
    screen::text_ls(d, {dx + 14, dy + 12}, v.t("SERVIDORES"), screen::font_at(11, screen::FontKind::display),
                    theme::GOLD, 2);
    d.line({{dx, dy + 33}, {dx + dw, dy + 33}}, theme::LINE);

    const render::Font& name_font = screen::font_at(13, screen::FontKind::ui_semibold);
    const render::Font& type_font = screen::font_at(10);
    const render::Font& players_font = screen::font_at(15, screen::FontKind::ui_semibold);
    const render::Font& online_font = screen::font_at(9);
    const render::Font& offline_font = screen::font_at(11);
    const double right = dx + dw - 16;
    const double first_row = dy + HEAD_H;
    for (std::size_t i = 0; i < worlds.size(); ++i) {
        const double y = first_row + static_cast<double>(i) * ROW_H;
        // A long list runs past the window's bottom edge; rows down there cannot be seen.
        if (y >= layout::H) break;
        const screen::World& w = worlds[i];
        d.ellipse({dx + 14, y + 18, dx + 24, y + 28}, w.up ? theme::GOOD : DOWN_DOT);
        d.text({dx + 36, y + 9}, w.nome, name_font, theme::TEXT);
        d.text({dx + 36, y + 27}, w.tipo, type_font, theme::MUTED2);
        if (w.up) {
            text_right(d, right, y + 10, fmtnum(w.online), players_font, theme::GOLDL);
            text_right(d, right, y + 30, "online", online_font, theme::MUTED2);
        } else {
            text_right(d, right, y + 16, "offline", offline_font, theme::MUTED2);
        }
        d.line({{dx + 12, y + ROW_H}, {dx + 260, y + ROW_H}}, ROW_RULE);
    }

    const double y = first_row + static_cast<double>(worlds.size()) * ROW_H;
    if (y < layout::H) {
        d.text({dx + 14, y + 10}, v.t("Total"), screen::font_at(11), theme::MUTED);
        const std::string total = screen::fill_placeholder(v.t("%s jogadores"), fmtnum(shown.list_total));
        text_right(d, dx + dw - 14, y + 9, total, screen::font_at(12, screen::FontKind::ui_semibold), theme::GOLDL);
    }
    out.reg(dx, dy, dw, dh, {ActionKind::dropdown_keep});
}

}  // namespace veyra::screen
