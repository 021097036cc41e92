// The drawn marks of the social buttons, shown wherever no icon file was found. Each is designed
// on a 24-unit grid laid over a 22-pixel square in the middle of its button; radii and line widths
// stay in logical pixels.
#include <vector>

#include "render/surface.hpp"
#include "screen/socials.hpp"
#include "screen/theme.hpp"

namespace veyra::screen {

// The transparent comparator lets social_glyph look up its string_view key without building a
// string.
const std::map<std::string, render::Rgba, std::less<>> SOCIAL_COLOURS{
    {"twitch", {183, 145, 255}}, {"discord", {124, 143, 232}}, {"instagram", {236, 132, 190}},
    {"youtube", {255, 70, 80}},  {"site", {255, 217, 106}},
};

namespace {

constexpr render::Rgba WHITE{255, 255, 255};
constexpr double GRID = 24;
constexpr double MARK = 22;

// Grid coordinates to logical ones, fractions kept.
struct Grid {
    double ox;
    double oy;
    // Grid units shrink by 22/24, so the grid's middle, 12, lies 11 pixels from the origin.
    [[nodiscard]] render::Point p(double gx, double gy) const { return {ox + gx * MARK / GRID, oy + gy * MARK / GRID}; }
    [[nodiscard]] render::Box box(double gx0, double gy0, double gx1, double gy1) const {
        const render::Point a = p(gx0, gy0);
        const render::Point b = p(gx1, gy1);
        return {a.x, a.y, b.x, b.y};
    }
    [[nodiscard]] std::vector<render::Point> poly(std::initializer_list<std::pair<double, double>> pts) const {
        std::vector<render::Point> out;
        out.reserve(pts.size());
        for (const auto& [gx, gy] : pts)
            out.push_back(p(gx, gy));
        return out;
    }
};

}  // namespace

void social_glyph(render::ScaledDraw& d, std::string_view key, double x, double y, double s) {
    const auto known = SOCIAL_COLOURS.find(key);
    const render::Rgba col = known != SOCIAL_COLOURS.end() ? known->second : theme::MUTED;
    const render::Rgba bg = screen::SOC_BG;
    // Centres the mark: in a button 40 wide at x = 0 the origin is 9, and grid column 12 lands on
    // 20, the button's middle.
    const Grid g{x + s / 2 - MARK / 2, y + s / 2 - MARK / 2};

    if (key == "twitch") {
        d.polygon(g.poly({{4, 2}, {3, 6}, {3, 19}, {7, 19}, {7, 22}, {10, 22}, {13, 19}, {17, 19}, {22, 14}, {22, 2}}),
                  col);
        // These bars are painted over the body in the button's own colour, so they must come after
        // it and look like holes only on a face of SOC_BG.
        d.rectangle(g.box(10, 7, 12, 12), bg);
        d.rectangle(g.box(15, 7, 17, 12), bg);
    } else if (key == "youtube") {
        d.rounded_rectangle(g.box(2, 5, 22, 19), 4, col);
        d.polygon(g.poly({{10, 8}, {10, 16}, {16, 12}}), WHITE);
    } else if (key == "instagram") {
        // No fill, so the button's face shows through the outlines.
        d.rounded_rectangle(g.box(3, 3, 21, 21), 5, std::nullopt, col, 2);
        d.ellipse(g.box(8, 8, 16, 16), std::nullopt, col, 2);
        d.ellipse(g.box(16.6, 6, 18.4, 7.8), col);
    } else if (key == "discord") {
        d.rounded_rectangle(g.box(4, 6, 20, 17), 6, col);
        // Both triangles start at row 16, inside the body that ends at 17, so no gap shows between
        // them.
        d.polygon(g.poly({{7, 16}, {9, 20}, {10, 16}}), col);
        d.polygon(g.poly({{14, 16}, {15, 20}, {17, 16}}), col);
        d.ellipse(g.box(8, 10, 11, 14), bg);
        d.ellipse(g.box(13, 10, 16, 14), bg);
    } else {
        // Reached by "site" and by a key with no branch of its own: a circle, a narrower ellipse
        // of the same height and a line across the middle make a globe.
        d.ellipse(g.box(3, 3, 21, 21), std::nullopt, col, 2);
        d.ellipse(g.box(9, 3, 15, 21), std::nullopt, col, 2);
        d.line({g.p(3, 12), g.p(21, 12)}, col, 2);
    }
}

}  // namespace veyra::screen
