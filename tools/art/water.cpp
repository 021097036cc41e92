// The lake: a rippled, darkened mirror of everything above it, with the glitter paths of the moon
// and the afterglow; then the dark near shore with rocks and reeds that frames the bottom.
#include <algorithm>
#include <cmath>

#include "noise.hpp"
#include "scene.hpp"

namespace veyra::art {

namespace {

constexpr std::uint32_t SEED_RIPPLE = 71;
constexpr std::uint32_t SEED_GLITTER = 72;

}  // namespace

void paint_water(Canvas& c, const Scene& s) {
    const int top = static_cast<int>(s.water_y);
    const float span = static_cast<float>(s.h) - s.water_y;
    // Reflections are softer than what they mirror.
    const Canvas above = blur(c, 1.6);
    for (int y = top; y < s.h; ++y) {
        const auto fy = static_cast<float>(y);
        const float t = (fy - s.water_y) / span;  // 0 at the far shore, 1 at the viewer
        // Ripples widen and grow towards the viewer, as they would in perspective.
        const float band = 2.5F + 16.0F * t;
        const float amp = 1.5F + 18.0F * t * t + 4.0F * t;
        for (int x = 0; x < s.w; ++x) {
            const auto fx = static_cast<float>(x);
            const float n = fbm(fx / (160.0F + 300.0F * t), fy / band, SEED_RIPPLE, 4);
            const float wx = (n - 0.5F) * amp * 2.0F;
            const float wy = (fbm(fx / 300.0F, fy / band, SEED_RIPPLE + 5, 3) - 0.5F) * amp * 0.6F;
            const float mirror = s.water_y - (fy - s.water_y) - 1.0F + wy;
            Rgb col = above.sample(fx + wx, std::min(mirror, s.water_y - 1.0F));
            // Water darkens and turns to deep blue towards the viewer.
            col = mix(col * (0.80F - 0.22F * t), Rgb{8, 14, 30}, 0.12F + 0.5F * t);
            // Crests of the ripples face the sky and glint with its colour.
            const float crest = smoothstep(0.60F, 0.78F, n) * (0.25F + 0.5F * (1.0F - t));
            col = mix(col, s.sky(fx, s.water_y * (0.72F + 0.2F * (1.0F - t))), crest * 0.35F);
            // Glitter under the moon and under the afterglow: broken light on the ripples.
            const float sparkle =
                std::pow(value_noise(fx / (9.0F + 20.0F * t), fy / (1.0F + 2.0F * t), SEED_GLITTER), 9.0F);
            const float mw = s.moon_r * (0.7F + 2.6F * t);
            const float md = (fx - s.moon_x + (n - 0.5F) * 20.0F) / mw;
            col = col + Rgb{255, 236, 196} * (sparkle * std::exp(-md * md) * 3.2F);
            const float sw = static_cast<float>(s.w) * (0.05F + 0.10F * t);
            const float sd = (fx - s.sun_x) / sw;
            col = col + Rgb{255, 168, 96} * (sparkle * std::exp(-sd * sd) * (1.0F - t) * 1.2F);
            c.at(x, y) = col;
        }
    }
    // A thin bright line where the far shore meets the water, and a breath of mist over it.
    for (int y = std::max(0, top - 24); y < std::min(s.h, top + 30); ++y) {
        const float d = (static_cast<float>(y) - s.water_y) / 10.0F;
        for (int x = 0; x < s.w; ++x) {
            const float a = std::exp(-d * d) * 0.22F * (0.5F + 0.5F * s.glow(static_cast<float>(x)));
            Rgb& p = c.at(x, y);
            p = mix(p, s.sky(static_cast<float>(x), s.water_y - 2.0F), a);
        }
    }
}

void paint_boat(Canvas& c, const Scene& s) {
    const auto fw = static_cast<float>(s.w);
    const auto fh = static_cast<float>(s.h);
    const float u = fh / 1440.0F;
    const float bx = fw * 0.285F;
    const float by = fh * 0.712F;  // waterline of the hull
    const Region region{static_cast<int>(bx - 120 * u), static_cast<int>(by - 120 * u), static_cast<int>(240 * u),
                        static_cast<int>(220 * u)};
    const auto X = [&](double v) { return static_cast<float>(bx + v * u); };
    const auto Y = [&](double v) { return static_cast<float>(by - v * u); };
    const Mask boat = draw_mask(s.w, s.h, region, 4, [&](Pen& p) {
        // Hull, raised at both ends.
        std::vector<render::Point> hull;
        for (int i = 0; i <= 24; ++i) {
            const double t = -1.0 + i / 12.0;
            hull.push_back({X(t * 44), Y(3 + 9 * t * t * t * t)});
        }
        for (int i = 24; i >= 0; --i) {
            const double t = -1.0 + i / 12.0;
            hull.push_back({X(t * 38), Y(-4 + 3 * t * t)});
        }
        p.polygon(hull);
        // The boatman, seated, and his pole with the lantern at the bow.
        p.rect(X(-14), Y(22), X(-2), Y(4));
        p.ellipse(X(-13), Y(31), X(-3), Y(21));
        p.polygon({{X(-6), Y(18)}, {X(22), Y(40)}, {X(23.5), Y(38.5)}, {X(-4), Y(16)}});
    });
    over(c, boat, Rgb{12, 11, 24});
    const Mask lantern = draw_mask(s.w, s.h, region, 4, [&](Pen& p) { p.ellipse(X(19), Y(41), X(26), Y(32)); });
    add(c, blur(lantern, 9.0 * u), Rgb{255, 150, 60} * 4.0F);
    add(c, lantern, Rgb{255, 226, 160});
    // Its broken reflection, a column of light on the ripples below.
    Mask streak(s.w, s.h);
    for (int y = static_cast<int>(Y(-4)); y < static_cast<int>(Y(-90)); ++y) {
        const float d = (static_cast<float>(y) - Y(-4)) / (86.0F * u);
        for (int x = static_cast<int>(X(8)); x < static_cast<int>(X(36)); ++x) {
            const float dx = (static_cast<float>(x) - X(22.5)) / (5.0F * u + 8.0F * u * d);
            const float broken =
                smoothstep(0.3F, 0.8F, value_noise(static_cast<float>(x) / 6.0F, static_cast<float>(y) / 2.0F, 73));
            streak.at(x, y) = std::exp(-dx * dx) * (1.0F - d) * broken;
        }
    }
    add(c, blur(streak, 1.0), Rgb{255, 170, 80} * 0.9F);
}

void paint_shore(Canvas& c, const Scene& s) {
    const auto fw = static_cast<float>(s.w);
    const auto fh = static_cast<float>(s.h);
    const float u = fh / 1440.0F;
    const Region region{0, static_cast<int>(fh * 0.80F), s.w, s.h - static_cast<int>(fh * 0.80F)};
    const Mask shore = draw_mask(s.w, s.h, region, 3, [&](Pen& p) {
        // Two banks rising to the corners, joined by a low dark strip at the very bottom.
        std::vector<render::Point> bank;
        const int steps = 160;
        for (int i = 0; i <= steps; ++i) {
            const float x = fw * static_cast<float>(i) / steps;
            const float t = x / fw;
            const float left = smoothstep(0.34F, 0.0F, t) * 0.10F;
            const float right = smoothstep(0.70F, 1.0F, t) * 0.085F;
            const float lump = (fbm(x / 90.0F, 2.5F, 81, 4) - 0.5F) * 0.018F;
            bank.push_back({x, fh * (0.975F - left - right + lump)});
        }
        bank.push_back({fw, fh + 2});
        bank.push_back({0, fh + 2});
        p.polygon(bank);
        // Rocks on the left bank.
        Rng rng(82);
        for (int i = 0; i < 9; ++i) {
            const float x = rng.range(0.03F, 0.30F) * fw;
            const float r = rng.range(10.0F, 34.0F) * u;
            const float y = fh * (0.975F - smoothstep(0.34F, 0.0F, x / fw) * 0.10F) + r * 0.4F;
            p.ellipse(x - r * 1.5, y - r, x + r * 1.5, y + r);
        }
        // Reeds: thin leaning blades along both banks.
        for (int i = 0; i < 260; ++i) {
            const bool left = i % 2 == 0;
            const float x = (left ? rng.range(0.0F, 0.28F) : rng.range(0.76F, 1.0F)) * fw;
            const float t = x / fw;
            const float ground =
                fh * (0.975F - smoothstep(0.34F, 0.0F, t) * 0.10F - smoothstep(0.70F, 1.0F, t) * 0.085F) + 6 * u;
            const float height = rng.range(30.0F, 110.0F) * u;
            const float lean = rng.range(-0.35F, 0.35F) * height;
            const float half = rng.range(1.2F, 2.6F) * u;
            p.polygon({{x - half, ground}, {x + lean, ground - height}, {x + half, ground}});
        }
    });
    over(c, shore, Rgb{9, 9, 18});
}

}  // namespace veyra::art
