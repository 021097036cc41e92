// The community zone: its frame and, per column, a card for each stream or video of the current
// page (kind gradient, frame, title) with the region that opens it, or an empty card. With live
// streams the zone splits into streams and videos, two cards each; otherwise four videos.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "render/fonts.hpp"
#include "render/gradients.hpp"
#include "render/surface.hpp"
#include "render/text_fit.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

constexpr int INSET = 14;
constexpr int HEADER_H = 26;
constexpr int GAP = 12;

struct Row {
    double x;
    double width;
    const std::optional<json::Array>* items;
    std::int64_t page;
    int columns;
    const char* kind;
};

void draw_row(Launcher& l, render::SImg& img, const Row& row, double y, double bottom) {
    const double height = bottom - y;
    const int cw = (static_cast<int>(row.width) - (row.columns - 1) * GAP) / row.columns;
    const bool tw = std::string_view(row.kind) == "tw";
    const json::Array none;
    const json::Array& items = *row.items ? **row.items : none;
    for (int c = 0; c < row.columns; ++c) {
        const double x = row.x + c * (cw + GAP);
        const std::int64_t index = row.page * row.columns + c;
        if (index < 0 || index >= static_cast<std::int64_t>(items.size())) {
            render::SImg empty = render::rgrad_card(cw, height, theme::SURF3, {13, 21, 31}, 9);
            render::ScaledDraw cd = render::sdraw(empty);
            cd.rounded_rectangle({0, 0, cw - 1.0, height - 1}, 9, std::nullopt, theme::LINE);
            img.alpha_composite(empty, {x, y});
            continue;
        }
        const json::Value& item = items[static_cast<std::size_t>(index)];
        render::SImg card = tw ? render::rgrad_card(cw, height, {22, 50, 79}, {14, 32, 56}, 9)
                               : render::rgrad_card(cw, height, {58, 22, 32}, {26, 13, 20}, 9);
        render::ScaledDraw cd = render::sdraw(card);
        cd.rounded_rectangle({0, 0, cw - 1.0, height - 1}, 9, std::nullopt, theme::LINE2);
        const render::Font& font = render::pil_font(12, "uib");
        cd.text({10, height - 40}, render::ell(cd, item.text(tw ? "title" : "titulo"), font, cw - 20.0), font,
                {238, 242, 248});
        img.alpha_composite(card, {x, y});
        l._reg(x, y, cw, height, std::string(row.kind) + ":" + std::to_string(index));
    }
}

}  // namespace

void Launcher::_draw_community(render::SImg& img, render::ScaledDraw& d) {
    const layout::Rect& c = layout::COMM;
    _panel(img, d, c.x, c.y, c.w, c.h);
    const double inx = c.x + INSET;
    const double iny = c.y + 13;
    const double inw = c.w - 2 * INSET;
    const double top = iny + HEADER_H;
    const double bottom = c.y + c.h - 12;

    if (st.streams && !st.streams->empty()) {
        const double zw = std::floor((inw - INSET) / 2);
        const double split = inx + zw + INSET / 2;
        d.line({{split, iny}, {split, bottom}}, theme::LINE);
        draw_row(*this, img, {inx, zw, &st.streams, st.tw_page, 2, "tw"}, top, bottom);
        draw_row(*this, img, {inx + zw + INSET, zw, &st.youtube, st.yt_page, 2, "yt"}, top, bottom);
    } else {
        draw_row(*this, img, {inx, inw, &st.youtube, st.yt_page, 4, "yt"}, top, bottom);
    }
}

}  // namespace veyra
