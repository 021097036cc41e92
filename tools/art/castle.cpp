// The crag on the right and the castle on it: towers with pointed roofs, a keep, curtain walls
// with battlements, a pennant, and a few lit windows. All of it stands against the afterglow, so
// it is a dark silhouette whose left edges catch the light.
#include <algorithm>
#include <cmath>
#include <vector>

#include "land.hpp"
#include "noise.hpp"

namespace veyra::art {

namespace {

// The crag's skyline as (x, y) fractions of the picture, roughened with noise.
float crag_skyline(const Scene& s, float x) {
    static const std::vector<std::pair<float, float>> outline = {
        {0.455F, 0.66F},  {0.49F, 0.635F},  {0.52F, 0.612F}, {0.54F, 0.588F}, {0.558F, 0.580F}, {0.572F, 0.548F},
        {0.588F, 0.532F}, {0.600F, 0.509F}, {0.62F, 0.505F}, {0.70F, 0.503F}, {0.775F, 0.505F}, {0.79F, 0.516F},
        {0.82F, 0.538F},  {0.86F, 0.552F},  {0.92F, 0.566F}, {1.01F, 0.58F},
    };
    const auto fw = static_cast<float>(s.w);
    const auto fh = static_cast<float>(s.h);
    const float t = x / fw;
    if (t <= outline.front().first) return fh;
    float y = outline.back().second;
    for (std::size_t i = 1; i < outline.size(); ++i) {
        if (t <= outline[i].first) {
            const auto [x0, y0] = outline[i - 1];
            const auto [x1, y1] = outline[i];
            y = y0 + (y1 - y0) * (t - x0) / (x1 - x0);
            break;
        }
    }
    // Rough rock everywhere but under the walls, which sit on a levelled top.
    const float levelled = smoothstep(0.595F, 0.612F, t) * (1.0F - smoothstep(0.772F, 0.79F, t));
    const float rough = (ridged(x / 38.0F, 1.5F, 61, 4) - 0.5F) * fh * 0.012F;
    return y * fh + rough * (1.0F - 0.85F * levelled);
}

constexpr Rgb CRAG{36, 28, 56};

struct LitWindow {
    float x, y, w, h;
};

}  // namespace

void paint_castle(Canvas& c, const Scene& s) {
    const auto fw = static_cast<float>(s.w);
    const auto fh = static_cast<float>(s.h);
    const float u = fh / 1440.0F;
    const auto skyline = [&](float x) { return crag_skyline(s, x); };
    paint_land(c, s, skyline, Look{CRAG, 0.12F, 0.8F, 0.0F, 0.55F, 45.0F, 62}, static_cast<int>(fw * 0.45F));
    paint_pines(c, s, skyline, Woods{fw * 0.462F, fw * 0.565F, 54.0F, 0.42F, {16, 14, 32}, 63});
    paint_pines(c, s, skyline, Woods{fw * 0.80F, fw, 58.0F, 0.45F, {16, 14, 32}, 64});

    // Castle coordinates: x from its left end, y upwards from the levelled top.
    const float ox = fw * 0.606F;
    const float oy = fh * 0.505F;
    const auto X = [&](double v) { return static_cast<float>(ox + v * u); };
    const auto Y = [&](double v) { return static_cast<float>(oy - v * u); };
    const Region region{static_cast<int>(X(-30)), static_cast<int>(Y(470)), static_cast<int>(500 * u),
                        static_cast<int>(500 * u)};
    Mask castle = draw_mask(s.w, s.h, region, 4, [&](Pen& p) {
        const auto block = [&](double x0, double x1, double top, double bottom = -14) {
            p.rect(X(x0), Y(top), X(x1), Y(bottom));
        };
        const auto roof = [&](double x0, double x1, double base, double tip) {
            p.triangle(X(x0), Y(base), X(x1), X((x0 + x1) / 2), Y(tip));
        };
        const auto battlements = [&](double x0, double x1, double top, double step = 16, double merlon = 9,
                                     double height = 11) {
            for (double x = x0; x + merlon <= x1 + 0.01; x += step)
                block(x, x + merlon, top + height, top - 1);
        };
        // A rocky plinth, wider than the walls, that they rise from.
        p.polygon({{X(-26), Y(-30)},
                   {X(-12), Y(8)},
                   {X(4), Y(14)},
                   {X(60), Y(22)},
                   {X(140), Y(12)},
                   {X(260), Y(18)},
                   {X(380), Y(10)},
                   {X(430), Y(16)},
                   {X(446), Y(2)},
                   {X(462), Y(-30)}});
        // Curtain wall between the towers, with a bartizan.
        block(10, 420, 72);
        battlements(12, 418, 72);
        block(74, 94, 104, 60);
        roof(70, 98, 104, 132);
        // Left drum tower with a corbelled top.
        block(0, 54, 168);
        block(-6, 60, 182, 166);
        battlements(-6, 60, 182, 12, 7, 10);
        roof(-10, 64, 192, 262);
        // Gatehouse.
        block(122, 182, 118);
        battlements(122, 182, 118, 15, 8, 10);
        // The keep, its corner turrets and its roof.
        block(172, 262, 252);
        block(162, 184, 272, 220);
        block(250, 272, 272, 220);
        roof(158, 188, 272, 318);
        roof(246, 276, 272, 318);
        roof(180, 254, 252, 338);
        // The tall tower with a pennant.
        block(284, 316, 330);
        block(280, 320, 342, 326);
        roof(276, 324, 342, 430);
        p.rect(X(299.2), Y(468), X(300.8), Y(428));
        p.polygon({{X(300.8), Y(468)}, {X(338), Y(460)}, {X(322), Y(456)}, {X(336), Y(450)}, {X(300.8), Y(448)}});
        // The hall with its pitched roof, and the right tower.
        block(316, 384, 122);
        p.polygon({{X(312), Y(122)}, {X(350), Y(166)}, {X(388), Y(122)}});
        block(382, 430, 196);
        block(378, 434, 206, 194);
        roof(374, 438, 206, 270);
    });

    // The foot of the plinth dissolves into the crag instead of ending on a straight line.
    for (int y = region.y; y < std::min(s.h, region.y + region.h); ++y) {
        const float keep = 1.0F - smoothstep(Y(12), Y(-28), static_cast<float>(y));
        for (int x = region.x; x < std::min(s.w, region.x + region.w); ++x)
            castle.at(x, y) *= keep;
    }
    // Dark stone, a shade lighter high up where the glow reaches over the crag, and merging into
    // the rock it is built on at its foot.
    over(c, castle, [&](int, int y) {
        const auto fy = static_cast<float>(y);
        const Rgb stone = mix(Rgb{30, 22, 44}, Rgb{18, 15, 32}, smoothstep(Y(420), Y(0), fy));
        return mix(stone, CRAG * 0.9F, smoothstep(Y(34), Y(-14), fy));
    });
    // Left-facing edges catch the afterglow.
    Mask rim(s.w, s.h);
    for (int y = region.y; y < region.y + region.h; ++y) {
        for (int x = region.x + 3; x < region.x + region.w; ++x) {
            rim.at(x, y) = std::max(0.0F, castle.at(x, y) - castle.at(x - 3, y)) * 0.8F +
                           std::max(0.0F, castle.at(x, y) - castle.at(x, y - 2)) * 0.35F;
        }
    }
    add(c, blur(rim, 0.8), Rgb{255, 160, 108} * 0.55F);

    // Lit windows: warm slits with a small glow around each.
    const std::vector<LitWindow> windows = {
        {190, 222, 6, 13}, {232, 222, 6, 13}, {212, 176, 8, 15}, {196, 128, 6, 12},
        {240, 128, 6, 12}, {297, 300, 5, 12}, {297, 252, 5, 12}, {24, 138, 6, 13},
        {404, 160, 6, 12}, {334, 96, 6, 10},  {356, 96, 6, 10},  {148, 86, 10, 16},
    };
    const Mask lights = draw_mask(s.w, s.h, region, 4, [&](Pen& p) {
        for (const LitWindow& w : windows) {
            p.rect(X(w.x), Y(w.y + w.h), X(w.x + w.w), Y(w.y));
            p.ellipse(X(w.x), Y(w.y + w.h + w.w * 0.5), X(w.x + w.w), Y(w.y + w.h - w.w * 0.5));
        }
    });
    add(c, blur(lights, 5.0 * u), Rgb{255, 150, 60} * 1.2F);
    over(c, lights, Rgb{255, 210, 130});

    // Lanterns along the path that climbs the crag from the landing to the gate.
    const std::vector<render::Point> path = {{0.528, 0.628}, {0.548, 0.612}, {0.541, 0.596}, {0.562, 0.583},
                                             {0.575, 0.562}, {0.566, 0.548}, {0.586, 0.536}, {0.600, 0.522}};
    const Region hill{static_cast<int>(fw * 0.50F), static_cast<int>(fh * 0.50F), static_cast<int>(fw * 0.12F),
                      static_cast<int>(fh * 0.15F)};
    const Mask lamps = draw_mask(s.w, s.h, hill, 4, [&](Pen& p) {
        for (const render::Point& q : path) {
            const double x = q.x * fw, y = q.y * fh, r = 2.2 * u;
            p.ellipse(x - r, y - r, x + r, y + r);
        }
    });
    add(c, blur(lamps, 7.0 * u), Rgb{255, 140, 50} * 3.0F);
    add(c, lamps, Rgb{255, 220, 150});
}

}  // namespace veyra::art
