// The sky: the dusk ramp with the afterglow, stars, the moon and its halo, and two cloud decks lit
// from below by the light that has already set.
#include <algorithm>
#include <cmath>

#include "noise.hpp"
#include "scene.hpp"

namespace veyra::art {

namespace {

constexpr std::uint32_t SEED_STARS = 11;
constexpr std::uint32_t SEED_MOON = 12;
constexpr std::uint32_t SEED_CLOUDS = 13;
constexpr std::uint32_t SEED_STREAKS = 14;

// Top of the sky to the waterline.
const std::vector<Stop>& dusk() {
    static const std::vector<Stop> stops = {
        {0.00F, {7, 10, 30}},     {0.25F, {18, 22, 58}},   {0.45F, {44, 38, 96}},    {0.60F, {112, 68, 120}},
        {0.70F, {196, 104, 104}}, {0.78F, {240, 150, 96}}, {0.86F, {255, 196, 130}}, {1.00F, {255, 222, 168}},
    };
    return stops;
}

}  // namespace

Scene Scene::for_size(int width, int height) {
    Scene s;
    s.w = width;
    s.h = height;
    const auto fw = static_cast<float>(width);
    const auto fh = static_cast<float>(height);
    s.water_y = std::round(fh * 0.64F);
    s.sun_x = fw * 0.40F;
    s.sun_y = fh * 0.60F;
    s.moon_x = fw * 0.845F;
    s.moon_y = fh * 0.215F;
    s.moon_r = fh * 0.036F;
    return s;
}

float Scene::glow(float x) const {
    const float dx = (x - sun_x) / (static_cast<float>(w) * 0.42F);
    return std::exp(-dx * dx * 1.6F);
}

Rgb Scene::sky(float x, float y) const {
    const float v = std::clamp(y / water_y, 0.0F, 1.0F);
    Rgb c = ramp(dusk(), v);
    // Away from the afterglow the low sky cools towards violet.
    const float g = glow(x);
    const float low = smoothstep(0.55F, 1.0F, v);
    c = mix(c, Rgb{104, 70, 128}, (1.0F - g) * low * 0.45F);
    // The afterglow itself: a wide warm bloom over the place the sun went down.
    const float dy = (y - sun_y) / (static_cast<float>(h) * 0.34F);
    const float bloom = g * std::exp(-dy * dy * 1.4F);
    return screen(c, Rgb{255, 150, 78} * (bloom * 0.55F));
}

void paint_sky(Canvas& c, const Scene& s) {
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x)
            c.at(x, y) = s.sky(static_cast<float>(x), static_cast<float>(y));
    }
}

void paint_stars_and_moon(Canvas& c, const Scene& s) {
    const auto fw = static_cast<float>(s.w);
    // Stars: many faint ones, a few bright ones with a soft glow, thinning towards the glow.
    Mask stars(s.w, s.h);
    Mask bright(s.w, s.h);
    Rng rng(SEED_STARS);
    const int count = s.w * s.h / 2400;
    for (int i = 0; i < count; ++i) {
        const float x = rng.range(1.0F, fw - 2.0F);
        const float y = s.water_y * 0.62F * std::pow(rng.uniform(), 1.5F);
        const float fade = 1.0F - smoothstep(0.10F, 0.58F, y / s.water_y);
        const float mdx = (x - s.moon_x) / (s.moon_r * 6.0F);
        const float mdy = (y - s.moon_y) / (s.moon_r * 6.0F);
        const float moonlit = clamp01(mdx * mdx + mdy * mdy);
        const float b = std::pow(rng.uniform(), 5.0F) * fade * moonlit;
        if (b < 0.01F) continue;
        // Spread over four pixels by the fractional position, so no star is a hard dot.
        const int ix = static_cast<int>(x);
        const int iy = static_cast<int>(y);
        const float fx = x - static_cast<float>(ix);
        const float fy = y - static_cast<float>(iy);
        stars.at(ix, iy) += b * (1 - fx) * (1 - fy);
        stars.at(ix + 1, iy) += b * fx * (1 - fy);
        stars.at(ix, iy + 1) += b * (1 - fx) * fy;
        stars.at(ix + 1, iy + 1) += b * fx * fy;
        if (b > 0.45F) bright.at(ix, iy) = b;
    }
    add(c, stars, Rgb{250, 246, 255} * 1.1F);
    add(c, blur(bright, 2.2), Rgb{190, 200, 255} * 5.0F);

    // The moon: a waxing crescent, its dark part faintly lit by earthshine, inside a wide halo.
    const float r = s.moon_r;
    const Region box{static_cast<int>(s.moon_x - r * 2), static_cast<int>(s.moon_y - r * 2), static_cast<int>(r * 4),
                     static_cast<int>(r * 4)};
    const Mask disc =
        draw_mask(s.w, s.h, box, 4, [&](Pen& p) { p.ellipse(s.moon_x - r, s.moon_y - r, s.moon_x + r, s.moon_y + r); });
    const float off = r * 0.42F;
    const Mask shade = draw_mask(s.w, s.h, box, 4, [&](Pen& p) {
        p.ellipse(s.moon_x - r + off, s.moon_y - r - off * 0.45F, s.moon_x + r + off, s.moon_y + r - off * 0.45F);
    });
    Mask halo_src(s.w, s.h);
    Mask lit(s.w, s.h);
    for (int y = box.y; y < box.y + box.h; ++y) {
        for (int x = box.x; x < box.x + box.w; ++x) {
            lit.at(x, y) = disc.at(x, y) * (1.0F - shade.at(x, y));
            halo_src.at(x, y) = lit.at(x, y);
        }
    }
    add(c, blur(halo_src, r * 0.9), Rgb{255, 214, 170} * 0.55F);
    add(c, blur(halo_src, r * 3.2), Rgb{200, 160, 210} * 0.55F);
    over(c, disc, Rgb{40, 44, 86}, 0.22F);
    over(
        c, lit,
        [&](int x, int y) {
            // Soft grey seas on the lit face.
            const float n = fbm(static_cast<float>(x) / (r * 0.35F), static_cast<float>(y) / (r * 0.35F), SEED_MOON, 4);
            return mix(Rgb{255, 247, 222}, Rgb{214, 200, 186}, smoothstep(0.5F, 0.75F, n));
        },
        1.0F);
}

void paint_birds(Canvas& c, const Scene& s) {
    const auto fw = static_cast<float>(s.w);
    const auto fh = static_cast<float>(s.h);
    const float u = fh / 1440.0F;
    const Region region{static_cast<int>(fw * 0.44F), static_cast<int>(fh * 0.20F), static_cast<int>(fw * 0.16F),
                        static_cast<int>(fh * 0.14F)};
    const Mask birds = draw_mask(s.w, s.h, region, 4, [&](Pen& p) {
        Rng rng(15);
        for (int i = 0; i < 6; ++i) {
            // A loose skein heading for the castle.
            const float x = fw * 0.46F + static_cast<float>(i) * 58.0F * u + rng.range(-14.0F, 14.0F) * u;
            const float y = fh * 0.27F - static_cast<float>(i % 3) * 22.0F * u + static_cast<float>(i) * 6.0F * u +
                            rng.range(-8.0F, 8.0F) * u;
            const float span = rng.range(7.0F, 11.0F) * u;
            const float lift = span * rng.range(0.25F, 0.55F);
            const float t = 1.3F * u;
            p.polygon({{x - span, y - lift},
                       {x - span * 0.45F, y - lift * 0.9F},
                       {x, y},
                       {x + span * 0.45F, y - lift * 0.9F},
                       {x + span, y - lift},
                       {x + span * 0.45F, y - lift * 0.9F + t},
                       {x, y + t * 1.4F},
                       {x - span * 0.45F, y - lift * 0.9F + t}});
        }
    });
    over(c, birds, Rgb{22, 18, 40}, 0.9F);
}

void paint_clouds(Canvas& c, const Scene& s) {
    const auto fh = static_cast<float>(s.h);
    const float top_deck = fh * 0.27F;
    const float low_deck = fh * 0.45F;
    for (int y = 0; y < static_cast<int>(s.water_y); ++y) {
        const auto fy = static_cast<float>(y);
        // High deck: broken cumulus, densest around its centre line.
        const float band = std::exp(-std::pow((fy - top_deck) / (fh * 0.085F), 2.0F));
        // Low deck: long thin streaks lying over the ranges.
        const float streak_band = std::exp(-std::pow((fy - low_deck) / (fh * 0.05F), 2.0F));
        if (band < 0.02F && streak_band < 0.02F) continue;
        for (int x = 0; x < s.w; ++x) {
            const auto fx = static_cast<float>(x);
            const auto density = [&](float yy) {
                const float n = fbm(fx / 560.0F, yy / 95.0F, SEED_CLOUDS, 6, 0.55F);
                return smoothstep(0.50F, 0.78F, n * (0.55F + 0.6F * band));
            };
            const float d = band > 0.02F ? density(fy) : 0.0F;
            // Light from below: a cloud is lit where there is less cloud under it.
            const float lit = d > 0 ? clamp01(0.55F + (d - density(fy + 7.0F)) * 2.2F) : 0.0F;
            const float sn = fbm(fx / 900.0F, fy / 16.0F, SEED_STREAKS, 5, 0.5F);
            const float sd = smoothstep(0.56F, 0.74F, sn) * streak_band;
            if (d <= 0.0F && sd <= 0.0F) continue;
            const float g = s.glow(fx);
            const float low = clamp01(fy / s.water_y);
            const Rgb shadow = mix(Rgb{30, 28, 66}, Rgb{88, 58, 104}, low);
            const Rgb warm = mix(Rgb{214, 112, 130}, Rgb{255, 178, 112}, g * low);
            Rgb& p = c.at(x, y);
            if (d > 0.0F) p = mix(p, mix(shadow, warm, lit * (0.35F + 0.65F * g)), d * 0.88F);
            if (sd > 0.0F) p = mix(p, mix(Rgb{150, 86, 120}, Rgb{255, 190, 130}, g), sd * 0.75F);
        }
    }
}

}  // namespace veyra::art
