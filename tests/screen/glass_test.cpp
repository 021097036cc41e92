/*
 * Checks which pixels translucent plates and framed panels cover, and with what colour. The plate
 * tests draw the same shape twice: on a clear image, where a pixel's alpha is the plate's own, and
 * on opaque grey, where the expected blend comes from over_opaque. The panel test draws on grey
 * with and without art. Drawing calls take logical coordinates, while the case tables hold surface
 * pixels, twice as large.
 */
#include "screen/glass.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "render/surface.hpp"
#include "support/pixels.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using testing::over_opaque;

using render::Image;
using render::Rgba;

constexpr Rgba GREY{100, 100, 100};
constexpr Rgba TINT{200, 40, 0};

Rgba at(const render::SImg& img, int x, int y) {
    return render::unpremultiply(img.img.pixel(x, y));
}

// Colour channels may be one off from rounding, but alpha has to match exactly, so a plate that
// leaves an opaque ground translucent fails.
void expect_near(Rgba actual, Rgba expected, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, 1) << where;
    EXPECT_NEAR(actual.g, expected.g, 1) << where;
    EXPECT_NEAR(actual.b, expected.b, 1) << where;
    EXPECT_EQ(actual.a, expected.a) << where;
}

class GlassTest : public testing::ViewTest {
protected:
    void SetUp() override { load_assets(); }
};

// Width 10.75 doubles to 21.5 and is cut to 21, so the last covered column is 4 + 21 - 1 = 24.
// Height 5.2 gives 10 rows, the last being 16. Rounding the size up would cover the probes at 25
// and 17.
TEST_F(GlassTest, PlateCoversItsTruncatedSurfaceBoxWithItsAlpha) {
    // 10.75 x 5.2 logical at (2, 3.5): 21 x 10 surface pixels from (4, 7).
    render::SImg clear(Image(40, 30));
    screen::vidro(clear, 2, 3.5, 10.75, 5.2, TINT, 120);
    render::SImg grey(Image::filled(40, 30, GREY));
    screen::vidro(grey, 2, 3.5, 10.75, 5.2, TINT, 120);

    const struct {
        int x, y;
        bool covered;
    } cases[] = {{4, 7, true},   {24, 16, true}, {14, 10, true}, {3, 7, false},
                 {25, 7, false}, {4, 6, false},  {24, 17, false}};
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
        // The top byte of a stored pixel is its alpha.
        EXPECT_EQ(clear.img.pixel(c.x, c.y) >> 24, c.covered ? 120u : 0u) << where;
        expect_near(at(grey, c.x, c.y), c.covered ? over_opaque(TINT, 120, GREY) : GREY, where);
    }
}

// The point (5, 5) counts as inside because it lies about 7.1 from the corner circle's centre at
// (10, 10), within the radius of 8, while (2, 2) lies about 11.3 away.
TEST_F(GlassTest, RoundedPlateKeepsItsAlphaInsideAndLeavesCornersUntouched) {
    // 20 x 15 logical at (1, 1) with radius 4: surface box (2, 2)..(41, 31), corner radius 8.
    render::SImg clear(Image(50, 40));
    screen::vidro(clear, 1, 1, 20, 15, TINT, 90, 4);
    render::SImg grey(Image::filled(50, 40, GREY));
    screen::vidro(grey, 1, 1, 20, 15, TINT, 90, 4);

    const struct {
        int x, y;
        bool inside;
    } cases[] = {
        {2, 2, false},  {41, 2, false}, {2, 31, false}, {41, 31, false},  // the four corners
        {21, 2, true},  {2, 16, true},  {41, 16, true}, {21, 31, true},   // edge midpoints
        {21, 16, true}, {5, 5, true},
    };
    for (const auto& c : cases) {
        const std::string where = std::to_string(c.x) + "," + std::to_string(c.y);
        EXPECT_EQ(clear.img.pixel(c.x, c.y) >> 24, c.inside ? 90u : 0u) << where;
        expect_near(at(grey, c.x, c.y), c.inside ? over_opaque(TINT, 90, GREY) : GREY, where);
    }
}

TEST_F(GlassTest, PanelIsGlassOverArtAndOpaqueWithoutIt) {
    // 40 x 30 logical at (5, 5), radius 12: surface box (10, 10)..(88, 68).
    const struct {
        const char* name;
        bool art;
        Rgba centre;
    } cases[] = {
        {"with art", true, over_opaque(theme::SURFA, VIDRO_PAINEL, GREY)},
        {"without art", false, theme::SURFA},
    };
    for (const auto& c : cases) {
        // The panel call below receives only whether fundo is set, so the image's size and pixels
        // play no part in the result.
        fundo = c.art ? std::make_shared<const Image>(Image::filled(4, 4, GREY)) : nullptr;
        render::SImg img(Image::filled(100, 80, GREY));
        render::ScaledDraw d = render::sdraw(img);
        screen::panel(fundo != nullptr, img, d, 5, 5, 40, 30);
        expect_near(at(img, 49, 39), c.centre, c.name);
        // A hairline frame: the outermost surface pixel of each side, and nothing beyond it.
        for (const auto& [x, y] : {std::pair{49, 10}, {10, 39}, {88, 39}, {49, 68}}) {
            EXPECT_EQ(at(img, x, y), theme::GOLDD) << c.name << " " << x << "," << y;
        }
        expect_near(at(img, 49, 11), c.centre, c.name);
        expect_near(at(img, 49, 9), GREY, c.name);
        // The first column past the panel's logical width is 10 + 2 * 40 = 90, and the first row
        // past its height is 10 + 2 * 30 = 70.
        expect_near(at(img, 90, 39), GREY, c.name);
        expect_near(at(img, 49, 70), GREY, c.name);
        // The box's own corner pixel lies outside the rounded outline, so neither plate nor frame
        // may touch it.
        expect_near(at(img, 10, 10), GREY, std::string(c.name) + " corner");
    }
}

}  // namespace
}  // namespace veyra
