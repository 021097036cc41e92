/*
 * Checks the colours and the cut-out shapes of gradient images. Plain gradients are compared row
 * by row as straight colours, and cards by testing the alpha of pixels against the expected
 * outline. Cards and scrims come back at twice the requested size, so the expected coordinates are
 * in doubled pixels.
 */
#include "render/gradients.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace veyra::render {
namespace {

std::uint8_t alpha_at(const Image& img, int x, int y) { return static_cast<std::uint8_t>(img.pixel(x, y) >> 24); }

TEST(VerticalGradient, RowsRunFromTopToBottomCutNotRounded) {
    // The middle row is halfway, 127.5, and must be cut to 127. In the five-row case row 1 is a
    // quarter down, so blue 50 becomes 37.5 and then 37.
    const Image g = vgrad(1, 3, {0, 0, 0}, {255, 255, 255});
    ASSERT_EQ(g.width(), 1);
    ASSERT_EQ(g.height(), 3);
    EXPECT_EQ(unpremultiply(g.pixel(0, 0)), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(unpremultiply(g.pixel(0, 1)), (Rgba{127, 127, 127, 255}));
    EXPECT_EQ(unpremultiply(g.pixel(0, 2)), (Rgba{255, 255, 255, 255}));

    const Image falling = vgrad(2, 5, {200, 100, 50}, {0, 0, 0});
    EXPECT_EQ(unpremultiply(falling.pixel(1, 1)), (Rgba{150, 75, 37, 255}));
}

TEST(VerticalGradient, NoHeightGivesOneRowOfTheTopColour) {
    // Zero, negative and fractional heights must all end up as one row, and the width 5.9 is cut
    // to 5.
    for (double h : {0.0, -4.0, 0.7}) {
        const Image g = vgrad(5.9, h, {10, 20, 30}, {200, 200, 200});
        ASSERT_EQ(g.width(), 5) << h;
        ASSERT_EQ(g.height(), 1) << h;
        for (int x = 0; x < 5; ++x) EXPECT_EQ(unpremultiply(g.pixel(x, 0)), (Rgba{10, 20, 30, 255}));
    }
}

TEST(GradientCard, TheNarrowProgressFillIsAPill) {
    const SImg card = rgrad_card(4, 7, {255, 217, 106}, {156, 122, 43}, 3);
    ASSERT_EQ(card.img.width(), 8);
    ASSERT_EQ(card.img.height(), 14);
    // Radius 6 is more than half the width: each short side is one half round of radius 4, whose
    // centres are 4 pixel edges in from the ends.
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 8; ++x) {
            const double cx = x + 0.5 - 4;
            // Rows 4 to 9 are the straight part, where only the sideways distance counts. Pixel
            // (0, 0) gives 12.25 + 12.25 = 24.5 > 16 and is cut away, (1, 1) gives 12.5 and stays.
            const double cy = y + 0.5 < 4 ? y + 0.5 - 4 : (y + 0.5 > 10 ? y + 0.5 - 10 : 0);
            const bool inside = cx * cx + cy * cy <= 16;
            EXPECT_EQ(alpha_at(card.img, x, y), inside ? 255 : 0) << "(" << x << ", " << y << ")";
        }
    }
    EXPECT_EQ(unpremultiply(card.img.pixel(3, 0)), (Rgba{255, 217, 106, 255}));
    EXPECT_EQ(unpremultiply(card.img.pixel(3, 13)), (Rgba{156, 122, 43, 255}));
}

TEST(GradientCard, CornersAreCutAndTooSmallCardsAreEllipses) {
    const SImg card = rgrad_card(100, 50, {0, 0, 0}, {255, 255, 255});
    ASSERT_EQ(card.img.width(), 200);
    ASSERT_EQ(card.img.height(), 100);
    EXPECT_EQ(alpha_at(card.img, 0, 0), 0);
    EXPECT_EQ(alpha_at(card.img, 199, 99), 0);
    EXPECT_EQ(alpha_at(card.img, 18, 0), 255);
    EXPECT_EQ(alpha_at(card.img, 0, 50), 255);

    // A radius of 9 is far too large for a 5 x 3 card, so the expected outline is the ellipse
    // filling the 10 x 6 image, with half axes 5 and 3.
    const SImg small = rgrad_card(5, 3, {0, 0, 0}, {255, 255, 255}, 9);
    ASSERT_EQ(small.img.width(), 10);
    ASSERT_EQ(small.img.height(), 6);
    for (int y = 0; y < 6; ++y) {
        for (int x = 0; x < 10; ++x) {
            const double ex = (x + 0.5 - 5) / 5;
            const double ey = (y + 0.5 - 3) / 3;
            EXPECT_EQ(alpha_at(small.img, x, y), ex * ex + ey * ey <= 1 ? 255 : 0) << "(" << x << ", " << y << ")";
        }
    }
}

TEST(Scrim, DarkensTowardTheBottomWithTheExponent) {
    const SImg s = scrim(50, 50);
    ASSERT_EQ(s.img.width(), 100);
    ASSERT_EQ(s.img.height(), 100);
    // The curve starts slowly: an even ramp to 245 would reach about 124 at row 50, where 94 is
    // expected.
    const struct {
        int row;
        int alpha;
    } rows[] = {{0, 0}, {25, 35}, {50, 94}, {75, 166}, {99, 245}};
    for (const auto& r : rows) {
        EXPECT_EQ(alpha_at(s.img, 0, r.row), r.alpha) << r.row;
        EXPECT_EQ(s.img.pixel(99, r.row), s.img.pixel(0, r.row)) << r.row;
    }
    EXPECT_EQ(s.img.pixel(5, 99), premultiply({4, 7, 13, 245}));
    EXPECT_EQ(s.img.pixel(5, 50), premultiply({4, 7, 13, 94}));
}

}  // namespace
}  // namespace veyra::render
