// The hero card: the current slide on the art strip (or its tag's gradient without art) with its
// badge, title and either a countdown or two lines of text; the gold frame; the region that opens
// the slide; and, with more than one slide, the previous and next arrows and the page dots.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "render/surface.hpp"
#include "screen/badges.hpp"
#include "screen/countdown.hpp"
#include "screen/fonts.hpp"
#include "screen/hero_card.hpp"
#include "screen/hero_slides.hpp"
#include "screen/text_fit.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr render::Rgba TITLE{255, 255, 255};
constexpr render::Rgba BODY{201, 211, 226};
constexpr render::Rgba ARROW_DISC{6, 12, 21};
constexpr render::Rgba DOT{90, 100, 118};
constexpr double ARROW = 36;
// The most dots the row shows: with more, they would run past the text column into the card's
// left edge, so the row shows this many around the current slide instead.
constexpr std::int64_t MAX_DOTS = 48;

// The page dots for n slides with `ci` current, right-aligned at the card's bottom.
void draw_dots(render::ScaledDraw& d, std::int64_t n, std::int64_t ci) {
    const layout::Rect& h = layout::HERO;
    const std::int64_t shown = std::min(n, MAX_DOTS);
    const std::int64_t first = std::clamp<std::int64_t>(ci - shown / 2, 0, n - shown);
    double x = h.x + h.w - 16 - 12.0 * static_cast<double>(shown);
    const double y = h.y + h.h - 18.0;
    for (std::int64_t i = first; i < first + shown; ++i) {
        if (i == ci) {
            d.rounded_rectangle({x, y, x + 18, y + 7}, 3, theme::GOLD);
            x += 24;
        } else {
            d.ellipse({x, y, x + 7, y + 7}, DOT);
            x += 12;
        }
    }
}

}  // namespace

void badge_solid(render::ScaledDraw& cd, double x, double y, const std::string& text, render::Rgba col,
                 render::Rgba txtcol) {
    const render::Font& font = screen::font_at(11, screen::FontKind::display);
    const int tw = screen::tw_ls(cd, text, font, 1);
    cd.rounded_rectangle({x, y, x + tw + 20, y + 20}, 5, col);
    screen::text_ls(cd, {x + 10, y + 4}, text, font, txtcol, 1);
}

void draw_hero(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    const layout::Rect& h = layout::HERO;
    const std::vector<const json::Value*> items = screen::slide_items(v.st);
    // The welcome slide is made only when it is shown: it is translated at every use.
    const std::optional<json::Value> welcome =
        items.empty() ? std::optional<json::Value>(carousel_slides(v).front()) : std::nullopt;
    const auto n = static_cast<std::int64_t>(std::max<std::size_t>(1, items.size()));
    const std::int64_t ci = (v.st.carousel % n + n) % n;
    const json::Value& sl = welcome ? *welcome : *items[static_cast<std::size_t>(ci)];

    const std::string tag = screen::slide_field(sl, "tag");
    const screen::TagStyle& style = screen::tag_style(tag);
    render::SImg card(render::Image(screen::hero_backdrop(v.hero_arte, style)));
    render::ScaledDraw cd = render::sdraw(card);

    badge_solid(cd, 22, h.h - 118, screen::badge_text(tag), style.badge);
    const render::Font& title_font = screen::font_at(22, screen::FontKind::display);
    cd.text({22, h.h - 92.0},
            screen::ell_long(cd, screen::one_line(screen::slide_field(sl, "titulo")), title_font, h.w - 60), title_font,
            TITLE);

    const std::string texto = screen::slide_field(sl, "texto");
    const double text_w = std::trunc(h.w * 0.62);
    if (const std::optional<std::string> cd_text =
            screen::countdown_txt(screen::slide_field(sl, "lancamento"), v.lang, v.now)) {
        cd.text({22, h.h - 58.0}, *cd_text, screen::font_at(20, screen::FontKind::display), theme::GOLDL);
        const render::Font& f = screen::font_at(12);
        const std::string line = screen::ell_long(cd, screen::one_line(texto), f, text_w);
        if (!line.empty()) cd.text({22, h.h - 30.0}, line, f, BODY);
    } else {
        const render::Font& f = screen::font_at(13);
        const std::vector<std::string> lines = screen::wrap2_long(cd, texto, f, text_w);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            cd.text({22, h.h - 52.0 + 18.0 * static_cast<double>(i)}, lines[i], f, BODY);
        }
    }

    img.alpha_composite(card, {double(h.x), double(h.y)});
    d.rounded_rectangle({double(h.x), double(h.y), h.x + h.w - 1.0, h.y + h.h - 1.0}, 12, std::nullopt, theme::GOLDD);
    out.reg(h.x, h.y, h.w, h.h, {ActionKind::open_slide, static_cast<std::size_t>(ci)});

    if (n <= 1) return;
    // Registered after the card's region, so a click on an arrow turns the slide instead of
    // opening it.
    const double ay = h.y + h.h / 2 - 18;
    const struct {
        double x;
        const char* glyph;
        ActionKind action;
    } arrows[] = {{h.x + 14.0, "\u2039", ActionKind::slide_previous},
                  {h.x + h.w - 50.0, "\u203a", ActionKind::slide_next}};
    const render::Font& font = screen::font_at(20, screen::FontKind::ui_semibold);
    for (const auto& arrow : arrows) {
        d.ellipse({arrow.x, ay, arrow.x + ARROW, ay + ARROW}, ARROW_DISC, theme::GOLDD);
        const double half = std::floor(screen::_tw(d, arrow.glyph, font) / 2);
        d.text({arrow.x + 18 - half, ay + 6}, arrow.glyph, font, theme::GOLDL);
        out.reg(arrow.x, ay, ARROW, ARROW, {arrow.action});
    }
    draw_dots(d, n, ci);
}

}  // namespace veyra::screen
