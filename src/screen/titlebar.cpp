// The title bar: glass strip, shield, wordmark and version, the window buttons and the world pill
// that summarises the server status feed and opens the server list.
#include <cmath>
#include <memory>
#include <string>

#include "base/version.hpp"
#include "render/resample.hpp"
#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/glass.hpp"
#include "screen/number_text.hpp"
#include "screen/text_fit.hpp"
#include "screen/world_status.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr render::Rgba BAR_GLASS{9, 20, 31};
constexpr render::Rgba BAR_FILL{14, 33, 47};
constexpr render::Rgba PILL_FILL{11, 21, 36};
// The shield fits this square of surface pixels.
constexpr int SHIELD_MAX = 92;

// The shield reduced to its place in the bar. The reduction is kept for as long as the launcher
// holds the same shield image (it never changes after start-up); holding that image here too means
// a new one can never be mistaken for it. Null when there is no shield or it cannot be reduced.
const render::Image* reduced_shield(const std::shared_ptr<const render::Image>& shield) {
    static std::shared_ptr<const render::Image> source;
    static std::unique_ptr<render::Image> reduced;
    if (shield != source) {
        source = shield;
        reduced.reset();
        if (shield && !shield->empty() && shield->format() == render::Image::Format::argb32) {
            try {
                reduced = std::make_unique<render::Image>(
                    render::thumbnail(*shield, SHIELD_MAX, SHIELD_MAX, render::Filter::bicubic));
            } catch (...) {
                // The bar is drawn without it.
            }
        }
    }
    return reduced.get();
}

}  // namespace

void draw_titlebar(const TitlebarView& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    using layout::PAD;
    constexpr double W = layout::W;
    constexpr double BAR_H = layout::BAR_H;

    if (v.fundo) {
        vidro(img, 0, 1, W, BAR_H - 1, BAR_GLASS, VIDRO_BARRA);
    } else {
        d.rectangle({0, 1, W, BAR_H}, BAR_FILL);
    }
    d.line({{0, BAR_H}, {W, BAR_H}}, theme::LINE);

    if (const render::Image* shield = reduced_shield(v.shield)) img.alpha_composite(*shield, {PAD, 13});
    screen::text_ls(d, {PAD + 58.0, 15}, "VEYRA 2", screen::font_at(26, screen::FontKind::display), theme::GOLDL, 3);
    screen::text_ls(d, {PAD + 60.0, 49},
                    v.words.t("LAUNCHER OFICIAL") + "   \u00b7   V" + std::string(LAUNCHER_VERSION),
                    screen::font_at(10), theme::MUTED2, 2);

    draw_window_button(v.words, d, out, layout::BTN_CLOSE, ActionKind::close);
    draw_window_button(v.words, d, out, layout::BTN_MIN, ActionKind::minimise);
    draw_window_button(v.words, d, out, layout::BTN_LANG, ActionKind::language);

    const layout::Rect& p = layout::PILL;
    const double px = p.x;
    const double py = p.y;
    const double cy = p.y + p.h / 2;
    d.rounded_rectangle({px, py, px + p.w, py + p.h}, 9, PILL_FILL, theme::LINE2);
    d.ellipse({px + 13, cy - 4, px + 21, cy + 4}, theme::GOOD);

    const screen::WorldStatus& status = screen::shown_world_status(v.online).status;
    double x = px + 30;
    if (!status.worlds.empty()) {
        const std::string count =
            screen::fill_placeholder(v.words.t("%d mundos \u00b7 "), std::to_string(status.worlds.size()));
        const render::Font& font = screen::font_at(12);
        d.text({x, cy - 8}, count, font, theme::TEXT);
        x += screen::_tw(d, count, font);
    }
    // "online" is the same word in every language.
    const std::string players = status.total ? fmtnum(*status.total) + " online" : std::string("online");
    d.text({x, cy - 8}, players, screen::font_at(12, screen::FontKind::ui_semibold), theme::GOLDL);

    const double cxr = px + p.w - 16;
    if (v.dropdown) {
        d.polygon({{cxr, cy + 2}, {cxr + 8, cy + 2}, {cxr + 4, cy - 3}}, theme::GOLDL);
    } else {
        d.polygon({{cxr, cy - 2}, {cxr + 8, cy - 2}, {cxr + 4, cy + 3}}, theme::MUTED2);
    }
    out.reg(p.x, p.y, p.w, p.h, {ActionKind::dropdown});
}

void draw_titlebar(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    ViewParts parts(v);
    draw_titlebar(titlebar_view(parts), img, d, out);
}

}  // namespace veyra::screen
