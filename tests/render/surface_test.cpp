/*
 * Checks the drawing layer that takes logical coordinates and works on a surface of twice the
 * resolution. Shapes, text and images go in through sdraw or SImg, and the results are read back
 * as raw surface pixels or compared with a plain Draw given numbers doubled by hand. Measurements
 * travel the other way and come back halved. The text tests share a fixture that opens a probe
 * font at surface size, and they are skipped where the probe fonts cannot be made.
 */
#include "render/surface.hpp"

#include <vector>

#include <gtest/gtest.h>

#include "render/probe_fonts.hpp"

namespace veyra::render {
namespace {

constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba GREEN{0, 255, 0, 255};

bool inked(const Image& img, int x, int y) { return img.pixel(x, y) != 0; }

// Sizes are compared first, so the loops read only coordinates that both images have.
bool same_pixels(const Image& a, const Image& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

// Rows of column x that are inked.
int rows_inked(const Image& img, int x) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y) n += inked(img, x, y) ? 1 : 0;
    return n;
}

// Fractions survive the doubling: 0.25 becomes 0.5, not 0 or 1. Empty lists stay empty.
TEST(Scaling, NumbersListsAndBoxesDoubleUnrounded) {
    EXPECT_EQ(_sc(7), 14);
    EXPECT_EQ(_sc(10.5), 21.0);
    EXPECT_EQ(_sc(std::vector<double>{1, 2, 3, 4}), (std::vector<double>{2, 4, 6, 8}));
    EXPECT_EQ(_sc(std::vector<Point>{{1, 2}, {3, 4}}), (std::vector<Point>{{2, 4}, {6, 8}}));
    EXPECT_EQ(_sc(Box{0.25, 1, 2, 3}), (Box{0.5, 2, 4, 6}));
    EXPECT_TRUE(_sc(std::vector<Point>{}).empty());
    EXPECT_TRUE(_sc(std::vector<double>{}).empty());
}

TEST(ScaledDrawShapes, GivenLineWidthsDoubleAndTheDefaultIsOneSurfacePixel) {
    // The line runs from 10 to 50 on the surface, so column 30 crosses it well away from its ends.
    // A width of 0.3 doubles to 0.6 and still inks one row; 1.5 gives three.
    const struct {
        std::optional<double> width;
        int rows = 0;
    } cases[] = {{std::nullopt, 1}, {0.0, 1}, {0.3, 1}, {1.0, 2}, {2.0, 4}, {1.5, 3}};
    for (const auto& c : cases) {
        SImg surface(Image(60, 40));
        sdraw(surface).line({{5, 10}, {25, 10}}, RED, c.width);
        EXPECT_EQ(rows_inked(surface.img, 30), c.rows) << "width " << c.width.value_or(-1);
    }
}

TEST(ScaledDrawShapes, CoordinatesAndCornerRadiiDouble) {
    SImg scaled(Image(80, 80));
    sdraw(scaled).rounded_rectangle({2, 3, 32, 33}, 9, RED);
    Image direct(80, 80);
    Draw(direct).rounded_rectangle({4, 6, 64, 66}, 18, RED);
    EXPECT_TRUE(same_pixels(scaled.img, direct));

    // Radius 18 on the surface: the top row starts 14 pixels in (radius 9 would give 6, 36 would
    // give 30), the left column 14 pixels down.
    int first = 0;
    while (first < 80 && !inked(scaled.img, first, 6)) ++first;
    // The left edge is at 4, which is 2 doubled. If nothing were inked the search would stop at 80
    // and fail here.
    EXPECT_EQ(first, 4 + 14);
    first = 0;
    while (first < 80 && !inked(scaled.img, 4, first)) ++first;
    EXPECT_EQ(first, 6 + 14);
}

TEST(ScaledDrawShapes, OutlineWidthsOfRectanglesAndEllipsesDouble) {
    SImg scaled(Image(40, 40));
    ScaledDraw d = sdraw(scaled);
    d.rectangle({1, 1, 18, 18}, std::nullopt, RED, 2);
    // A width of 2 is four surface pixels deep, from the surface edge at 2.
    EXPECT_TRUE(inked(scaled.img, 20, 2));
    EXPECT_TRUE(inked(scaled.img, 20, 5));
    EXPECT_FALSE(inked(scaled.img, 20, 6));

    SImg ring(Image(40, 40));
    // 19.5 doubles to 39, the last pixel of the surface, so the ring touches row 0 near its middle
    // column.
    sdraw(ring).ellipse({0, 0, 19.5, 19.5}, std::nullopt, GREEN);
    // No width given: a one-pixel ring.
    EXPECT_TRUE(inked(ring.img, 20, 0));
    EXPECT_FALSE(inked(ring.img, 20, 1));
}

TEST(ScaledSurface, CompositedImagesLandOnPositionsCutTowardZero) {
    const Image card = Image::filled(4, 4, RED);
    // Doubling comes before the cut: 10.75 becomes 21.5 and then 21, where cutting first would
    // give 20. For negatives, -0.75 becomes -1.5 and then -1, where rounding down would give -2.
    const struct {
        Point dest;
        int x = 0;
        int y = 0;
    } cases[] = {{{10.75, 3}, 21, 6}, {{0, 0}, 0, 0}, {{-0.75, 1.2}, -1, 2}};
    for (const auto& c : cases) {
        SImg surface(Image(40, 20));
        surface.alpha_composite(card, c.dest);
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 40; ++x) {
                // The card keeps its own 4 x 4 surface pixels; only its position is doubled. At x
                // = -1 its first column falls off the surface and columns 0 to 2 remain.
                const bool under = x >= c.x && x < c.x + 4 && y >= c.y && y < c.y + 4;
                ASSERT_EQ(inked(surface.img, x, y), under) << "(" << x << ", " << y << ") for " << c.dest.x;
            }
        }
    }
}

TEST(ScaledSurface, CompositingIsSourceOverAndAcceptsAWrappedImage) {
    SImg surface(Image::filled(10, 10, GREEN));
    SImg veil(Image::filled(2, 2, Rgba{0, 0, 0, 0}));
    surface.alpha_composite(veil, {1, 1});
    // Pixel (2, 2) lies under the veil's corner. A fully transparent source leaves the green as it
    // was, whereas a plain copy would have cleared it.
    EXPECT_EQ(surface.img.pixel(2, 2), premultiply(GREEN));
}

TEST(ScaledSurface, PasteWithoutABoxLandsAtTheOriginWhateverItsSize) {
    for (int side : {3, 25}) {
        SImg surface(Image::filled(10, 10, GREEN));
        // Unlike compositing, a paste without a mask replaces what is there, so transparent pixels
        // clear the green. Side 3 leaves the far corner untouched; side 25 is cut off at the
        // surface edge.
        surface.paste(Image::filled(side, side, Rgba{0, 0, 0, 0}));
        EXPECT_EQ(surface.img.pixel(0, 0), 0u) << side;
        EXPECT_EQ(surface.img.pixel(side - 1 < 10 ? side - 1 : 9, 0), 0u) << side;
        EXPECT_EQ(surface.img.pixel(9, 9), side >= 10 ? 0u : premultiply(GREEN)) << side;
    }
}

TEST(ScaledSurface, PasteAtAPointThroughAMask) {
    SImg surface(Image::filled(10, 10, GREEN));
    SImg mask(Image(2, 2, Image::Format::a8));
    // Corners are inclusive, so this opens only column 0 of the mask, in both rows. The paste
    // lands at (3, 4), from 1.5 and 2.25 doubled and cut, so column 3 turns red while column 4
    // stays green.
    Draw(mask.img).rectangle({0, 0, 0, 1}, Rgba{255, 255, 255, 255});
    surface.paste(SImg(Image::filled(2, 2, RED)), Point{1.5, 2.25}, mask);
    EXPECT_EQ(surface.img.pixel(3, 4), premultiply(RED));
    EXPECT_EQ(surface.img.pixel(3, 5), premultiply(RED));
    EXPECT_EQ(surface.img.pixel(4, 4), premultiply(GREEN));
    EXPECT_EQ(surface.img.pixel(2, 4), premultiply(GREEN));
}

class ScaledText : public ::testing::Test {
protected:
    void SetUp() override {
        // Must come before open_probe, which dereferences the font directory. The skip returns
        // from SetUp at once, and gtest then does not run the test body.
        VEYRA2_REQUIRE_PROBE_FONTS();
        font = testing::open_probe("probe_static.ttf", 20);
    }
    std::shared_ptr<Font> font;
};

TEST_F(ScaledText, MeasurementsComeBackHalvedWithHalvesKept) {
    Image surface(1, 1);
    const Draw plain(surface);
    const ScaledDraw scaled = sdraw(surface);
    // The surface box is measured through the plain context first, so the halving is what is tested.
    ASSERT_EQ(plain.textbbox({0, 0}, "bbb", *font), (Box{0, 3, 45, 20}));
    EXPECT_EQ(scaled.textbbox({0, 0}, "bbb", *font), (Box{0, 1.5, 22.5, 10}));
    EXPECT_DOUBLE_EQ(scaled.textlength("bbb", *font), 22.5);

    // A fractional position has to reach the font doubled but unrounded: 10.25 becomes 20.5, the
    // position given to the plain context here.
    const Box at_surface = plain.textbbox({20.5, 6}, "c", *font);
    EXPECT_EQ(scaled.textbbox({10.25, 3}, "c", *font),
              (Box{at_surface.x0 / 2, at_surface.y0 / 2, at_surface.x1 / 2, at_surface.y1 / 2}));
}

TEST_F(ScaledText, TextPositionsDoubleButTheFontIsNotScaled) {
    SImg scaled(Image(60, 60));
    sdraw(scaled).text({5, 5}, "bd", *font, RED);
    Image direct(60, 60);
    Draw(direct).text({10, 10}, "bd", *font, RED);
    EXPECT_TRUE(same_pixels(scaled.img, direct));

    // A font made at the logical size instead of twice it comes out half as large.
    auto logical = testing::open_probe("probe_static.ttf", 10);
    // At 10 pixels the text is 22.5 wide on the surface, half of the 45 measured at 20, and
    // halving that for the caller gives 11.25.
    EXPECT_DOUBLE_EQ(sdraw(scaled).textlength("bbb", *logical), 11.25);
}

}  // namespace
}  // namespace veyra::render
