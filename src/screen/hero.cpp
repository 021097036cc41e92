// The hero card: the art strip (or a plain gradient card without art) under its gold frame, the
// region that opens the current slide, and the previous and next arrows when there is more than
// one slide.
#include <cmath>
#include <cstdint>

#include "render/fonts.hpp"
#include "render/gradients.hpp"
#include "render/surface.hpp"
#include "render/text_fit.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

constexpr render::Rgba CARD_TOP{16, 33, 54};
constexpr render::Rgba CARD_BOTTOM{11, 23, 48};
constexpr render::Rgba ARROW_DISC{6, 12, 21};
constexpr double ARROW = 36;

}  // namespace

void Launcher::_draw_hero(render::SImg& img, render::ScaledDraw& d) {
    const layout::Rect& h = layout::HERO;
    const auto n = static_cast<std::int64_t>(_carousel_slides().size());
    const std::int64_t ci = ((st.carousel % n) + n) % n;

    if (_hero_arte) {
        img.alpha_composite(*_hero_arte, {double(h.x), double(h.y)});
    } else {
        img.alpha_composite(render::rgrad_card(h.w, h.h, CARD_TOP, CARD_BOTTOM, 12), {double(h.x), double(h.y)});
    }
    d.rounded_rectangle({double(h.x), double(h.y), h.x + h.w - 1.0, h.y + h.h - 1.0}, 12, std::nullopt, theme::GOLDD);
    _reg(h.x, h.y, h.w, h.h, "carousel:" + std::to_string(ci));

    if (n <= 1) return;
    const double ay = h.y + h.h / 2 - 18;
    const struct {
        double x;
        const char* glyph;
        const char* action;
    } arrows[] = {{h.x + 14.0, "\u2039", "cprev"}, {h.x + h.w - 50.0, "\u203a", "cnext"}};
    const render::Font& font = render::pil_font(20, "uib");
    for (const auto& arrow : arrows) {
        d.ellipse({arrow.x, ay, arrow.x + ARROW, ay + ARROW}, ARROW_DISC, theme::GOLDD);
        const double half = std::floor(render::_tw(d, arrow.glyph, font) / 2);
        d.text({arrow.x + 18 - half, ay + 6}, arrow.glyph, font, theme::GOLDL);
        _reg(arrow.x, ay, ARROW, ARROW, arrow.action);
    }
}

}  // namespace veyra
