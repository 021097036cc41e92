/*
 * Checks which pixels Draw inks for shapes and text, and what value it leaves in them. Shape tests
 * draw on a small image and mostly compare it whole with a rule taken from plain geometry, so a
 * pixel too many fails like one too few. Text tests use probe fonts with ink and advances in whole
 * pixels. Shapes replace what they cover, while text is blended over it.
 */
#include "render/draw.hpp"

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "render/probe_fonts.hpp"

namespace veyra::render {
namespace {

constexpr Rgba RED{255, 0, 0, 255};
constexpr Rgba BLUE{0, 0, 255, 255};

bool inked(const Image& img, int x, int y) { return img.pixel(x, y) != 0; }

// Every pixel of `img` against `expected(x, y)`; reports the first few differences.
void expect_coverage(const Image& img, const std::function<bool(int, int)>& expected) {
    int wrong = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // The order of the && matters: wrong goes up at each mismatch, and the limit of five
            // only silences messages, so the final check still reports the full count.
            if (inked(img, x, y) != expected(x, y) && ++wrong <= 5) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << (expected(x, y) ? "empty" : "inked");
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

TEST(DrawShapes, BoxesIncludeBothCornersAndOutlinesLieInside) {
    Image img(12, 12);
    Draw d(img);
    d.rectangle({2, 3, 5, 7}, RED);
    expect_coverage(img, [](int x, int y) { return x >= 2 && x <= 5 && y >= 3 && y <= 7; });

    Image ring(12, 12);
    // The outline grows inwards from the box: columns 1, 2, 9 and 10 and rows 1, 2, 8 and 9 are
    // inked, and the unfilled middle stays empty.
    Draw(ring).rectangle({1, 1, 10, 9}, std::nullopt, BLUE, 2);
    expect_coverage(ring, [](int x, int y) {
        const bool outer = x >= 1 && x <= 10 && y >= 1 && y <= 9;
        const bool inner = x >= 3 && x <= 8 && y >= 3 && y <= 7;
        return outer && !inner;
    });
}

TEST(DrawShapes, ShapesReplaceThePixelsTheyCoverAlphaIncluded) {
    Image img = Image::filled(4, 4, RED);
    Draw d(img);
    const Rgba glass{10, 20, 30, 128};
    d.rectangle({0, 0, 1, 3}, glass);
    // A fully transparent colour erases here. Blending it would leave the red in place, while
    // replacing gives a zero word.
    d.ellipse({2, 0, 3, 3}, Rgba{0, 0, 0, 0});
    EXPECT_EQ(img.pixel(0, 0), premultiply(glass));
    EXPECT_EQ(img.pixel(1, 3), premultiply(glass));
    EXPECT_EQ(img.pixel(2, 1), 0u);

    // On a mask the level written is the colour's alpha.
    Image mask(3, 3, Image::Format::a8);
    Draw(mask).rectangle({0, 0, 2, 2}, Rgba{255, 255, 255, 200});
    EXPECT_EQ(mask.pixel(1, 1), 200u);
}

TEST(DrawShapes, LinesOfWidthZeroAndOneAreOnePixelAndWiderOnesAreCentred) {
    // An even width puts its spare row below the line: the rows run from 10 - (width - 1) / 2 to
    // 10 + width / 2 in whole numbers, so width 4 gives 9 to 12.
    const struct {
        int width;
        int first_row;
        int last_row;
    } cases[] = {{0, 10, 10}, {1, 10, 10}, {2, 10, 11}, {3, 9, 11}, {4, 9, 12}};
    for (const auto& c : cases) {
        Image img(30, 20);
        Draw(img).line({{3, 10}, {25, 10}}, RED, c.width);
        expect_coverage(img, [&](int x, int y) { return x >= 3 && x <= 25 && y >= c.first_row && y <= c.last_row; });
    }
}

TEST(DrawShapes, AThinDiagonalHasOnePixelPerStepAndBothEnds) {
    Image img(20, 20);
    Draw(img).line({{2, 3}, {17, 9}}, RED);
    int count = 0;
    for (int x = 0; x < 20; ++x) {
        int in_column = 0;
        for (int y = 0; y < 20; ++y) in_column += inked(img, x, y) ? 1 : 0;
        EXPECT_EQ(in_column, x >= 2 && x <= 17 ? 1 : 0) << "column " << x;
        count += in_column;
    }
    EXPECT_EQ(count, 16);
    EXPECT_TRUE(inked(img, 2, 3));
    EXPECT_TRUE(inked(img, 17, 9));
}

TEST(DrawShapes, RoundShapesFollowTheCircleThroughTheNamedPixels) {
    // A rounded corner of radius r is the circle of radius r + 0.5 around the centre of the pixel
    // r in from both edges; an ellipse box's circle passes along the outer edges of its pixels.
    Image card(60, 50);
    Draw(card).rounded_rectangle({0, 0, 59, 49}, 18, RED);
    // Only pixels in the corner squares are held to the circle; the rest of the card is solid.
    // Pixel (5, 5) gives 169 + 169 = 338 <= 342.25 and is inked, (5, 4) gives 169 + 196 = 365 and
    // is not.
    expect_coverage(card, [](int x, int y) {
        const double cx = x < 30 ? 18.5 : 60 - 18.5;
        const double cy = y < 25 ? 18.5 : 50 - 18.5;
        const double dx = x + 0.5 - cx;
        const double dy = y + 0.5 - cy;
        const bool in_corner = std::abs(x + 0.5 - 30) > 30 - 18.5 && std::abs(y + 0.5 - 25) > 25 - 18.5;
        return !in_corner || dx * dx + dy * dy <= 18.5 * 18.5;
    });

    Image disc(12, 12);
    Draw(disc).ellipse({1, 1, 10, 10}, RED);
    // Pixels 1 to 10 span the edges 1 to 11, hence centre 6 and radius 5. Pixel (2, 2) gives 24.5
    // and is in, (1, 3) gives 26.5 and is out.
    expect_coverage(disc, [](int x, int y) {
        const double dx = x + 0.5 - 6;
        const double dy = y + 0.5 - 6;
        return dx * dx + dy * dy <= 25;
    });
}

TEST(DrawShapes, APolygonCoversItsEdges) {
    Image img(12, 12);
    Draw(img).polygon({{1, 1}, {9, 1}, {1, 9}}, RED);
    expect_coverage(img, [](int x, int y) { return x >= 1 && y >= 1 && x + y <= 10; });
}

TEST(DrawShapes, APieSliceIsMeasuredClockwiseFromTheRight) {
    Image img(20, 20);
    Draw(img).pieslice({0, 0, 19, 19}, 0, 90, RED);
    // 0 to 90 degrees, clockwise on screen: the lower right quarter of the disc.
    EXPECT_TRUE(inked(img, 14, 14));
    EXPECT_FALSE(inked(img, 5, 5));
    EXPECT_FALSE(inked(img, 14, 5));
    EXPECT_FALSE(inked(img, 5, 14));

    Image whole(20, 20);
    // A full turn from a start other than 0 must equal the ellipse, so no seam may show at 30
    // degrees and an end angle past 360 has to work.
    Draw(whole).pieslice({0, 0, 19, 19}, 30, 390, RED);
    Image disc(20, 20);
    Draw(disc).ellipse({0, 0, 19, 19}, RED);
    expect_coverage(whole, [&](int x, int y) { return inked(disc, x, y); });
}

class DrawText : public ::testing::Test {
protected:
    void SetUp() override { VEYRA2_REQUIRE_PROBE_FONTS(); }
};

TEST_F(DrawText, GlyphsHangFromTheAscenderLineAtThePenOrigin) {
    // At 20 px: ascender 16, "b" inked from x 1 to 14 and from 13 above to 4 below the baseline.
    auto font = testing::open_probe("probe_static.ttf", 20);
    Image img(40, 40);
    Draw(img).text({10, 10}, "b", *font, RED);
    // The baseline is row 10 + 16 = 26, so ink runs from row 26 - 13 = 13 to 26 + 4 - 1 = 29, and
    // from column 10 + 1 = 11 to 10 + 14 - 1 = 23.
    expect_coverage(img, [](int x, int y) { return x >= 11 && x <= 23 && y >= 13 && y <= 29; });
    EXPECT_EQ(img.pixel(11, 13), premultiply(RED));
    EXPECT_EQ(img.pixel(23, 29), premultiply(RED));
}

TEST_F(DrawText, TextIsCompositedOverWhatLiesBeneath) {
    auto font = testing::open_probe("probe_static.ttf", 20);
    Image img = Image::filled(30, 30, BLUE);
    // Alpha 128 over opaque blue leaves 128 red and 255 * 127 / 255 = 127 blue. Pixel (0, 0) lies
    // left of the ink and keeps the background.
    Draw(img).text({0, 0}, "b", *font, Rgba{255, 0, 0, 128});
    const Rgba mixed = unpremultiply(img.pixel(5, 10));
    EXPECT_EQ(mixed.a, 255);
    EXPECT_NEAR(mixed.r, 128, 1);
    EXPECT_NEAR(mixed.b, 127, 1);
    EXPECT_EQ(img.pixel(0, 0), premultiply(BLUE));
}

TEST_F(DrawText, TheTextBoxIsTheAdvanceWidenedByInk) {
    auto font = testing::open_probe("probe_static.ttf", 20);
    Image img(1, 1);
    const Draw d(img);
    // Sideways the box joins the ink with the span from 0 to the advance. Up and down it follows
    // the ink alone, so "b" gives 16 - 13 = 3 to 16 + 4 = 20, and without ink it shrinks to the
    // baseline at 16.
    const struct {
        const char* text = "";
        Box box;
        double length = 0;
    } cases[] = {
        {"bbb", {0, 3, 45, 20}, 45},   // ink above and below the baseline, inside the advance
        {"c", {0, 6, 18, 16}, 10},     // ink beyond the advance
        {"d", {-2, 6, 10, 16}, 10},    // ink before the origin
        {" ", {0, 16, 5, 16}, 5},      // no ink: the advance on the baseline
        {"", {0, 16, 0, 16}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(d.textbbox({0, 0}, c.text, *font), c.box) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(d.textlength(c.text, *font), c.length) << '"' << c.text << '"';
    }
    EXPECT_EQ(d.textbbox({3.5, -4}, "bbb", *font), (Box{3.5, -1, 48.5, 16}));
}

TEST(DrawFallbackFace, StillMeasuresAndDraws) {
    auto font = Font::box_face(20);
    Image img(60, 30);
    Draw d(img);
    d.text({0, 0}, "a b", *font, RED);
    const Box box = d.textbbox({0, 0}, "a b", *font);
    EXPECT_DOUBLE_EQ(box.x1, 3 * 11);
    EXPECT_DOUBLE_EQ(box.y1, 16);
    EXPECT_LT(box.y0, 16);
    int inked_pixels = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) inked_pixels += inked(img, x, y) ? 1 : 0;
    }
    EXPECT_GT(inked_pixels, 0);
    // Each cell is 11 px wide, so the blank takes columns 11 to 21 and column 16 is its middle.
    for (int y = 0; y < img.height(); ++y) EXPECT_FALSE(inked(img, 16, y)) << "the blank is drawn at row " << y;
}

}  // namespace
}  // namespace veyra::render
