#include "shield.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "canvas.hpp"
#include "screen/theme.hpp"

namespace veyra::art {

namespace {

using render::Point;

constexpr int SS = 4;

// The outline in shield units: x from -0.5 to 0.5, y from 0 (top) to 1.16 (the point).
std::vector<Point> outline() {
    std::vector<Point> right;
    // Top edge, rising gently to the middle.
    for (int i = 0; i <= 16; ++i) {
        const double t = i / 16.0;
        right.push_back({t * 0.5, -0.035 * (1 - t * t)});
    }
    // Straight side, then a cubic curve down to the point.
    for (int i = 1; i <= 8; ++i)
        right.push_back({0.5, 0.42 * i / 8.0});
    const Point p0{0.5, 0.42}, p1{0.5, 0.80}, p2{0.24, 1.03}, p3{0.0, 1.16};
    for (int i = 1; i <= 48; ++i) {
        const double t = i / 48.0;
        const double a = (1 - t) * (1 - t) * (1 - t), b = 3 * (1 - t) * (1 - t) * t, c = 3 * (1 - t) * t * t,
                     d = t * t * t;
        right.push_back({a * p0.x + b * p1.x + c * p2.x + d * p3.x, a * p0.y + b * p1.y + c * p2.y + d * p3.y});
    }
    // Clockwise on screen: the right half from the top middle down to the point, then the left
    // half back up.
    std::vector<Point> pts = right;
    for (auto it = right.rbegin() + 1; it != right.rend(); ++it)
        pts.push_back({-it->x, it->y});
    pts.pop_back();  // the top middle is already the first point
    return pts;
}

// The polygon moved inwards by d (outwards for a negative d), with mitred corners, assuming the
// points run clockwise on screen.
std::vector<Point> inset(const std::vector<Point>& pts, double d) {
    const std::size_t n = pts.size();
    std::vector<Point> out;
    out.reserve(n);
    const auto inward = [](Point a, Point b) {
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double len = std::hypot(dx, dy);
        return len > 0 ? Point{-dy / len, dx / len} : Point{0, 0};
    };
    for (std::size_t i = 0; i < n; ++i) {
        const Point prev = pts[(i + n - 1) % n], cur = pts[i], next = pts[(i + 1) % n];
        const Point n1 = inward(prev, cur), n2 = inward(cur, next);
        Point m{n1.x + n2.x, n1.y + n2.y};
        const double len = std::hypot(m.x, m.y);
        if (len < 1e-9) {
            m = n1;
        } else {
            m = {m.x / len, m.y / len};
        }
        const double k = std::clamp(1.0 / std::max(0.1, m.x * n1.x + m.y * n1.y), 1.0, 10.0);
        out.push_back({cur.x + m.x * d * k, cur.y + m.y * d * k});
    }
    // Near a corner, points moved from short neighbouring edges cross over and would draw little
    // loops; the ones that ended up nearer the outline than d are exactly those, and are dropped.
    const auto distance_to_outline = [&](Point p) {
        double best = 1e9;
        for (std::size_t i = 0; i < n; ++i) {
            const Point a = pts[i], b = pts[(i + 1) % n];
            const double vx = b.x - a.x, vy = b.y - a.y;
            const double len2 = vx * vx + vy * vy;
            const double t = len2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0, 1.0) : 0.0;
            best = std::min(best, std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy));
        }
        return best;
    };
    std::vector<Point> kept;
    for (const Point& p : out) {
        if (distance_to_outline(p) >= std::fabs(d) * 0.995) kept.push_back(p);
    }
    return kept;
}

// A bold "V" with flared tops; clockwise on screen.
std::vector<Point> letter_v() {
    return {{-0.31, 0.21}, {-0.09, 0.21}, {-0.085, 0.245}, {0.0, 0.60}, {0.085, 0.245},
            {0.09, 0.21},  {0.31, 0.21},  {0.29, 0.25},    {0.0, 0.93}, {-0.29, 0.25}};
}

// A four-pointed star in the notch of the "V".
std::vector<Point> star() {
    const double cx = 0.0, cy = 0.345, rx = 0.052, ry = 0.088, k = 0.26;
    return {{cx, cy - ry}, {cx + rx * k, cy - ry * k}, {cx + rx, cy}, {cx + rx * k, cy + ry * k},
            {cx, cy + ry}, {cx - rx * k, cy + ry * k}, {cx - rx, cy}, {cx - rx * k, cy - ry * k}};
}

}  // namespace

render::Image paint_shield(int size) {
    using theme::GOLD;
    using theme::GOLDD;
    using theme::GOLDL;
    const double k = 0.79 * size;
    const double top = (size - 1.195 * k) / 2 + 0.035 * k;
    const auto place = [&](const std::vector<Point>& pts) {
        std::vector<Point> out;
        out.reserve(pts.size());
        for (const Point& p : pts)
            out.push_back({size / 2.0 + p.x * k, top + p.y * k});
        return out;
    };
    const Region all{0, 0, size, size};
    const auto shape = [&](const std::vector<Point>& pts) {
        return draw_mask(size, size, all, SS, [&](Pen& p) { p.polygon(place(pts)); });
    };
    const std::vector<Point> rim = outline();
    const Mask outer = shape(rim);
    const Mask band = shape(inset(rim, 0.016));
    const Mask groove = shape(inset(rim, 0.074));
    const Mask field = shape(inset(rim, 0.088));
    const std::vector<Point> v = letter_v();
    const Mask v_edge = shape(inset(v, -0.018));
    const Mask v_body = shape(v);
    // The left half of the letter catches the light; the right half is in shade.
    const Mask half = draw_mask(size, size, all, SS, [&](Pen& p) {
        p.polygon(place({{-0.6, 0.0}, {0.0, 0.0}, {0.0, 1.2}, {-0.6, 1.2}}));
    });
    const Mask spark = shape(star());

    render::Image out(size, size);
    for (int y = 0; y < size; ++y) {
        std::uint32_t* row = out.row32(y);
        for (int x = 0; x < size; ++x) {
            const float a = clamp01(outer.at(x, y));
            if (a <= 0.0F) {
                row[x] = 0;
                continue;
            }
            const auto u = static_cast<float>((x + 0.5 - size / 2.0) / k);
            const auto w = static_cast<float>((y + 0.5 - top) / k);
            // Polished gold: light from the top left, a bright streak across the upper rim.
            const float light = clamp01(0.62F - 0.42F * w - 0.35F * u);
            const float streak = std::exp(-std::pow((w - 0.18F + u * 0.55F) / 0.07F, 2.0F));
            Rgb metal = light > 0.5F ? mix(rgb(GOLD), rgb(GOLDL), (light - 0.5F) * 2.0F)
                                     : mix(rgb(GOLDD), rgb(GOLD), light * 2.0F);
            metal = mix(metal, Rgb{255, 244, 200}, streak * 0.55F);
            // The field: deep blue, lighter at its heart, with a faint lozenge pattern.
            const float r = std::hypot(u * 1.1F, (w - 0.38F) * 0.9F);
            Rgb blue = mix(Rgb{40, 86, 164}, Rgb{8, 22, 60}, smoothstep(0.0F, 0.62F, r));
            const float lattice_a = std::fabs(std::fmod(std::fabs(u + w) / 0.11F, 1.0F) - 0.5F);
            const float lattice_b = std::fabs(std::fmod(std::fabs(u - w + 2.0F) / 0.11F, 1.0F) - 0.5F);
            const float lines = smoothstep(0.44F, 0.5F, std::max(lattice_a, lattice_b));
            blue = mix(blue, blue * 1.35F, lines * 0.45F);
            // Gloss over the upper field.
            const float gloss =
                std::exp(-std::pow((w - 0.10F) / 0.16F, 2.0F)) * (1.0F - smoothstep(0.1F, 0.45F, std::fabs(u)));
            blue = screen(blue, Rgb{90, 130, 200} * (gloss * 0.35F));

            Rgb c = rgb(GOLDD) * 0.75F;
            c = mix(c, metal, band.at(x, y));
            c = mix(c, Rgb{58, 40, 12}, groove.at(x, y));
            c = mix(c, blue, field.at(x, y));
            c = mix(c, Rgb{52, 36, 8}, v_edge.at(x, y) * field.at(x, y));
            const float shade = clamp01((w - 0.21F) / 0.72F);
            const Rgb lit = mix(rgb(GOLDL), rgb(GOLD), shade);
            const Rgb dim = mix(rgb(GOLD), rgb(GOLDD), shade);
            const float left = half.at(x, y);
            c = mix(c, mix(dim, lit, left), v_body.at(x, y));
            c = mix(c, Rgb{255, 246, 210}, spark.at(x, y));
            const auto q = [&](float ch) { return std::lround(std::clamp(ch, 0.0F, 255.0F)); };
            row[x] = render::premultiply({static_cast<std::uint8_t>(q(c.r)), static_cast<std::uint8_t>(q(c.g)),
                                          static_cast<std::uint8_t>(q(c.b)),
                                          static_cast<std::uint8_t>(std::lround(a * 255.0F))});
        }
    }
    out.mark_dirty();
    return out;
}

}  // namespace veyra::art
