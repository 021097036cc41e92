// The mountain ranges, far to near, with mist between them, and the wooded hill on the left.
#include "land.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "noise.hpp"

namespace veyra::art {

namespace {

// Skyline samples taken across each pixel column, which smooth the edge where the slope is steep.
constexpr int SUBSAMPLES = 4;

struct Range {
    float base;   // row of the deepest valleys, as a fraction of the height
    float amp;    // height of the tallest peaks, as a fraction of the height
    float scale;  // width of one peak, in pixels of a 1440-row picture
    std::uint32_t seed;
    Look look;
};

// Returns a row, and rows grow downwards, so height is subtracted from the base. With peaks and
// swell both 0.5 the sum is 0.43 and the power lowers it to 0.28, which widens the valleys; base
// 0.535 and amp 0.15 then put the skyline at about 0.49 of the picture's height.
float range_skyline(const Range& r, const Scene& s, float x) {
    const float u = static_cast<float>(s.h) / 1440.0F;
    const float k = x / (r.scale * u);
    const float peaks = ridged(k, 0.5F, r.seed, 5, 0.45F);
    const float swell = fbm(k / 3.0F, 3.5F, r.seed + 100, 3);
    const float height = std::pow(std::clamp(0.62F * peaks + 0.48F * swell - 0.12F, 0.0F, 1.0F), 1.5F);
    return static_cast<float>(s.h) * (r.base - r.amp * height);
}

// The hill on the left: high at the edge, running down to the shore, with a wooded crest.
float hill_skyline(const Scene& s, float x) {
    const auto fw = static_cast<float>(s.w);
    const auto fh = static_cast<float>(s.h);
    const float t = x / (fw * 0.36F);
    // Past 36% of the width the skyline is the picture's bottom edge, so paint_land() finds
    // nothing to fill there.
    if (t >= 1.0F) return fh;
    const float fall = std::pow(smoothstep(0.0F, 1.0F, t), 1.2F);
    const float bumps = (fbm(x / (fh * 0.12F), 9.5F, 41, 4) - 0.5F) * fh * 0.03F;
    return fh * (0.50F + 0.16F * fall) + bumps * (1.0F - t * 0.5F);
}

}  // namespace

void paint_pines(Canvas& c, const Scene& s, const std::function<float(float x)>& skyline, const Woods& woods) {
    const auto fh = static_cast<float>(s.h);
    const float u = fh / 1440.0F;
    const int x0 = static_cast<int>(woods.x0);
    const int x1 = static_cast<int>(woods.x1);
    float top = s.water_y;
    // Every fourth column is enough to find the highest ground; the region then starts a full tree
    // and four pixels above it.
    for (int x = x0; x < x1; x += 4)
        top = std::min(top, skyline(static_cast<float>(x)));
    const int y0 = std::max(0, static_cast<int>(top - woods.tallest * u - 4));
    const Region region{std::max(0, x0 - 60), y0, x1 - x0 + 120, static_cast<int>(s.water_y) - y0};
    const Mask pines = draw_mask(s.w, s.h, region, 3, [&](Pen& p) {
        // The generator starts afresh from the wood's seed, so the same wood always grows. Adding
        // or reordering a draw below changes the trees after it.
        Rng rng(woods.seed);
        float x = woods.x0;
        while (x < woods.x1) {
            // Clumps and clearings: some stretches of the crest are left bare.
            const float clump = fbm(x / (90.0F * u), 4.5F, woods.seed, 3);
            if (clump < woods.bare) {
                x += 6.0F * u;
                continue;
            }
            // Trees shrink towards both ends of the wood: the factor is 0 at the very end, which
            // leaves 45% of the height, and 1 from 120 * u inwards.
            const float edge = std::min(1.0F, std::min(x - woods.x0, woods.x1 - x) / (120.0F * u));
            const float height = rng.range(0.35F, 1.0F) * woods.tallest * u * (0.45F + 0.55F * edge);
            const float half = height * rng.range(0.15F, 0.21F);
            const float base = skyline(x) + rng.range(3.0F, 14.0F) * u;
            // A stack of tiers, each a little narrower, drooping at the tips.
            const int tiers = 5;
            for (int i = 0; i < tiers; ++i) {
                const float t0 = static_cast<float>(i) / tiers;
                // Tiers start 0.14 of the height apart but are 0.30 tall, so they overlap without
                // gaps. The last starts at 0.66 and its tip reaches 0.96 of the height.
                const float tier_base = base - height * (0.10F + t0 * 0.70F);
                const float tier_w = half * (1.0F - t0 * 0.66F) * rng.range(0.85F, 1.15F);
                const float tip = tier_base - height * 0.30F;
                p.polygon({{x - tier_w, tier_base},
                           {x - tier_w * 0.3, tier_base - height * 0.05},
                           {x, tip},
                           {x + tier_w * 0.3, tier_base - height * 0.05},
                           {x + tier_w, tier_base}});
            }
            p.rect(x - 1.3 * u, base - height * 0.2, x + 1.3 * u, base + 2 * u);
            // The step is 0.8 to 2.08 times the tree's half width, so crowns often overlap. It
            // must stay positive for the loop to end.
            x += rng.range(0.5F, 1.3F) * half * 1.6F;
        }
    });
    over(c, pines, woods.colour);
    // The crest of the wood catches a little of the glow.
    Mask edge(s.w, s.h);
    // Only a rise in coverage from the pixel above or to the left counts, which picks out top and
    // left edges. Row 0 has nothing above it, hence the start at 1.
    for (int y = std::max(1, region.y); y < region.y + region.h; ++y) {
        for (int x = region.x; x < std::min(s.w, region.x + region.w); ++x) {
            edge.at(x, y) = std::max(0.0F, pines.at(x, y) - pines.at(x, y - 1)) * 0.5F +
                            std::max(0.0F, pines.at(x, y) - pines.at(std::max(0, x - 1), y)) * 0.4F;
        }
    }
    add(c, edge, Rgb{200, 120, 90} * 0.45F * s.glow(woods.x0 * 0.5F + woods.x1 * 0.5F));
}

// Fills the ground column by column from the skyline down to the water, mixing over what is
// already there, so farther land must be painted first. A negative x1 means the right edge of the
// picture.
void paint_land(Canvas& c, const Scene& s, const std::function<float(float x)>& skyline, const Look& look, int x0,
                int x1) {
    if (x1 < 0) x1 = s.w;
    const int bottom = static_cast<int>(s.water_y) + 2;  // the water covers the rest
    const float horizon_row = s.water_y - 1.0F;
    for (int x = std::max(0, x0); x < std::min(s.w, x1); ++x) {
        float sub[SUBSAMPLES];
        float top = 1e9F;
        for (int k = 0; k < SUBSAMPLES; ++k) {
            sub[k] = skyline(static_cast<float>(x) + (static_cast<float>(k) + 0.5F) / SUBSAMPLES);
            top = std::min(top, sub[k]);
        }
        const float crest = skyline(static_cast<float>(x) + 0.5F);
        // A positive slope means the ground falls to the right, because rows grow downwards.
        const float slope = skyline(static_cast<float>(x) + 4.0F) - skyline(static_cast<float>(x) - 4.0F);
        const float g = s.glow(static_cast<float>(x));
        const Rgb horizon = s.sky(static_cast<float>(x), horizon_row);
        const int first = std::max(0, static_cast<int>(std::floor(top)));
        for (int y = first; y < std::min(bottom, s.h); ++y) {
            float cover = 0.0F;
            // Each sample adds the part of this row below the skyline: at 100.25, row 99 gets 0,
            // row 100 gets 0.75 and row 101 gets 1.
            for (const float r : sub)
                cover += clamp01(static_cast<float>(y) + 1.0F - r);
            cover /= SUBSAMPLES;
            if (cover <= 0.0F) continue;
            const auto fx = static_cast<float>(x);
            const auto fy = static_cast<float>(y);
            const float depth = fy - crest;
            const float tex = fbm(fx / 70.0F, fy / look.streak, look.seed + 7, 5) - 0.5F;
            Rgb col = look.body * (1.0F + tex * look.texture * 2.0F);
            if (look.snow > 0.0F) {
                // Snow on the heights, in the blue shadow of a backlit face, with ragged edges.
                const float n = fbm(fx / 45.0F, fy / 30.0F, look.seed + 9, 5);
                const float snowline = static_cast<float>(s.h) * 0.50F - look.snow * 40.0F;
                // Height above the snowline is added to the noise: 60 rows up adds 0.5, while at
                // the line itself only noise above 0.45 shows snow. The second factor is full from
                // the crest down.
                const float amount =
                    smoothstep(0.45F, 0.65F, n + (snowline - fy) / 120.0F) * smoothstep(0.0F, 6.0F, depth + 6.0F);
                col = mix(col, mix(Rgb{128, 116, 168}, Rgb{176, 146, 186}, g), amount * 0.85F);
            }
            // The fade reaches look.haze at the water, where the land takes on most of the
            // horizon's colour it will get.
            const float fade = look.haze * std::pow(smoothstep(top - 20.0F, s.water_y, fy), 0.8F);
            col = mix(col, horizon, fade);
            // A backlit crest: brightest right on the skyline, on slopes that face the glow.
            const float facing = 0.6F + 0.4F * std::clamp(slope * (fx < s.sun_x ? 1.0F : -1.0F) * 0.1F, -1.0F, 1.0F);
            // The light dies off quickly below the crest: about 37% is left after 2.2 rows and 10%
            // after 5.
            const float rim = look.rim * std::exp(-std::max(0.0F, depth) / 2.2F) * (0.25F + 0.75F * g) * facing;
            col = col + Rgb{255, 176, 118} * (rim * 0.55F);
            Rgb& p = c.at(x, y);
            p = mix(p, col, cover);
        }
    }
}

void paint_mist(Canvas& c, const Scene& s, float top, float strength, std::uint32_t seed) {
    const int bottom = static_cast<int>(s.water_y);
    for (int y = std::max(0, static_cast<int>(top)); y < bottom; ++y) {
        const float depth = smoothstep(top, s.water_y, static_cast<float>(y));
        for (int x = 0; x < s.w; ++x) {
            // The noise is stretched far more across than down, which draws the mist out into flat
            // banks.
            const float n = fbm(static_cast<float>(x) / 640.0F, static_cast<float>(y) / 34.0F, seed, 4);
            // The noise factor runs from 0.35 to 1.25, so a strength of 0.30 gives at most 0.375
            // at the water.
            const float a = strength * depth * (0.35F + 0.9F * smoothstep(0.35F, 0.7F, n));
            Rgb& p = c.at(x, y);
            p = mix(p, s.sky(static_cast<float>(x), s.water_y - 8.0F) * 0.92F, std::min(a, 1.0F));
        }
    }
}

void paint_ranges(Canvas& c, const Scene& s) {
    const std::vector<Range> ranges = {
        {0.535F, 0.15F, 300.0F, 21, {{118, 88, 146}, 0.62F, 0.45F, 0.0F, 0.06F, 90.0F, 21}},
        {0.585F, 0.16F, 400.0F, 22, {{68, 54, 104}, 0.50F, 0.7F, 1.0F, 0.10F, 110.0F, 22}},
        {0.625F, 0.06F, 240.0F, 23, {{40, 33, 68}, 0.40F, 0.55F, 0.0F, 0.12F, 50.0F, 23}},
    };
    const auto fh = static_cast<float>(s.h);
    // Each range gets its mist before the next one is painted, so the mist veils its foot but
    // stays behind nearer land.
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const Range& r = ranges[i];
        paint_land(
            c, s, [&](float x) { return range_skyline(r, s, x); }, r.look);
        paint_mist(c, s, fh * (r.base - r.amp * 0.3F), 0.30F - 0.06F * static_cast<float>(i),
                   31 + static_cast<std::uint32_t>(i));
    }
    Look hill{{20, 18, 38}, 0.18F, 0.5F, 0.0F, 0.14F, 60.0F, 24};
    const auto skyline = [&](float x) { return hill_skyline(s, x); };
    // The limit lies just past the 36% where hill_skyline() drops away, so the hill's end is not
    // cut short. The pines follow because they stand on the finished slope.
    paint_land(c, s, skyline, hill, 0, static_cast<int>(static_cast<float>(s.w) * 0.37F));
    paint_pines(c, s, skyline, Woods{0.0F, static_cast<float>(s.w) * 0.34F, 80.0F, 0.36F, {14, 13, 30}, 51});
}

}  // namespace veyra::art
