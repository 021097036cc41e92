// The footer band: the social buttons, the status line with the progress bar beneath it, and the
// play button's region. The button itself is not drawn here: its animated frames sit on their own
// canvas item over the `play` region.
#include <algorithm>
#include <cmath>
#include <string>

#include "render/gradients.hpp"
#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/glass.hpp"
#include "screen/socials.hpp"
#include "screen/text_fit.hpp"
#include "screen/theme.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

using layout::FOOT_H;
using layout::FOOT_Y;
using layout::SB;
using layout::SOC_Y;

constexpr render::Rgba FOOT_GLASS{9, 18, 28};
constexpr render::Rgba FOOT_FILL{14, 26, 40};
constexpr render::Rgba TRACK_FILL{11, 20, 32};
constexpr double SOC_RADIUS = 9;
constexpr double TRACK_RADIUS = 4;
constexpr double STATUS_FONT = 11;

// The fill's share of the track; anything that is not a number shows as nothing done.
double fraction_done(double progress) {
    const double frac = progress / 100;
    if (!(frac > 0)) return 0;
    return std::min(frac, 1.0);
}

}  // namespace

void draw_footer(const FooterView& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    if (v.fundo) {
        vidro(img, 0, FOOT_Y, layout::W, FOOT_H, FOOT_GLASS, VIDRO_RODAPE);
    } else {
        d.rectangle({0, FOOT_Y, layout::W, layout::H}, FOOT_FILL);
    }
    d.line({{0, FOOT_Y}, {layout::W, FOOT_Y}}, theme::LINE);

    int x = layout::PAD;
    for (std::size_t k = 0; k < SOCIALS.size(); ++k) {
        const std::string_view key = SOCIALS[k];
        d.rounded_rectangle({double(x), SOC_Y, double(x + SB), SOC_Y + SB}, SOC_RADIUS, screen::SOC_BG, theme::LINE2);
        const auto icon = v.social_icons.find(key);
        if (icon != v.social_icons.end() && icon->second) {
            // Centred at the icon's own size: a small icon is never enlarged.
            const int iw = icon->second->width() / render::SS;
            const int ih = icon->second->height() / render::SS;
            img.alpha_composite(*icon->second, {double(x + (SB - iw) / 2), double(SOC_Y + (SB - ih) / 2)});
        } else {
            social_glyph(d, key, x, SOC_Y, SB);
        }
        out.reg(x, SOC_Y, SB, SB, {ActionKind::open_social, k});
        x += screen::SOC_STEP;
    }

    const int px = screen::STATUS_X;
    const int pw = screen::STATUS_W;
    const render::Font& font = screen::font_at(STATUS_FONT);
    d.text({double(px), screen::STATUS_Y}, screen::ell(d, v.words.t(v.status), font, pw), font, theme::MUTED);

    const int ty = screen::BAR_Y;
    const int th = screen::BAR_H;
    d.rounded_rectangle({double(px), double(ty), double(px + pw), double(ty + th)}, TRACK_RADIUS, TRACK_FILL,
                        theme::LINE2);
    const int fw = static_cast<int>((pw - 2) * fraction_done(v.progress));
    // Narrower than this, the rounded ends would not fit.
    if (fw >= 4) {
        img.alpha_composite(render::rgrad_card(fw, th - 2, theme::GOLDL, theme::GOLDD, (th - 2) / 2),
                            {double(px + 1), double(ty + 1)});
    }

    // Registered whether or not the client is ready: the play action decides.
    out.reg(layout::CTA.x, layout::CTA.y, layout::CTA.w, layout::CTA.h, {ActionKind::play});
}

void draw_footer(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    ViewParts parts(v);
    draw_footer(footer_view(parts), img, d, out);
}

}  // namespace veyra::screen
