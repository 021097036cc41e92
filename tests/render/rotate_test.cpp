#include "render/rotate.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace veyra {
namespace {

using render::Image;

// Every pixel different, opaque, so that any mirror or wrong turn shows.
Image numbered(int w, int h) {
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            img.row32(y)[x] = 0xFF000000u | static_cast<std::uint32_t>(y * 16 + x + 1);
    }
    img.mark_dirty();
    return img;
}

TEST(Rotate, ZeroAndWholeTurnsKeepTheImage) {
    const Image img = numbered(5, 3);
    for (const double degrees : {0.0, 360.0, -720.0}) {
        const Image out = render::rotate(img, degrees);
        ASSERT_EQ(out.width(), 5);
        ASSERT_EQ(out.height(), 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(out.pixel(x, y), img.pixel(x, y)) << degrees;
        }
    }
}

TEST(Rotate, QuarterTurnsMovePixelsCounterClockwise) {
    // Seen on screen, counter-clockwise: the top row becomes the left column, its right end at
    // the top.
    constexpr int n = 4;
    const Image img = numbered(n, n);
    const struct {
        double degrees;
        int (*sx)(int x, int y);
        int (*sy)(int x, int y);
    } cases[] = {
        {90, [](int, int y) { return n - 1 - y; }, [](int x, int) { return x; }},
        {-270, [](int, int y) { return n - 1 - y; }, [](int x, int) { return x; }},
        {180, [](int x, int) { return n - 1 - x; }, [](int, int y) { return n - 1 - y; }},
        {270, [](int, int y) { return y; }, [](int x, int) { return n - 1 - x; }},
    };
    for (const auto& c : cases) {
        const Image out = render::rotate(img, c.degrees);
        for (int y = 0; y < n; ++y) {
            for (int x = 0; x < n; ++x)
                EXPECT_EQ(out.pixel(x, y), img.pixel(c.sx(x, y), c.sy(x, y))) << c.degrees << " at " << x << "," << y;
        }
    }
}

TEST(Rotate, AQuarterTurnOfAWideImageKeepsItsSizeAndCentre) {
    // 6 x 4 turned about its centre (3, 2): the turned picture is 4 wide and 6 tall, so columns 0
    // and 5 fall outside it (transparent) and its top and bottom rows are cut off. Pixel centres
    // land on pixel centres, so the kept pixels are exact.
    const Image img = numbered(6, 4);
    const Image out = render::rotate(img, 90);
    ASSERT_EQ(out.width(), 6);
    ASSERT_EQ(out.height(), 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const std::uint32_t want = x == 0 || x == 5 ? 0u : img.pixel(4 - y, x - 1);
            EXPECT_EQ(out.pixel(x, y), want) << x << "," << y;
        }
    }
}

TEST(Rotate, BilinearTurnKeepsAUniformInsideAndClearsWhatFallsOutside) {
    const Image flat = Image::filled(40, 30, {200, 100, 50, 255});
    const Image out = render::rotate(flat, 30);
    EXPECT_EQ(out.pixel(20, 15), flat.pixel(0, 0));
    EXPECT_EQ(out.pixel(0, 0), 0u);
    EXPECT_EQ(out.pixel(39, 29), 0u);
    for (int y = 0; y < 30; ++y) {
        for (int x = 0; x < 40; ++x) {
            const std::uint32_t px = out.pixel(x, y);
            // Sampled inside: the colour itself (the weights sum to one); outside: nothing.
            ASSERT_TRUE(px == 0u || px == flat.pixel(0, 0)) << std::hex << px << " at " << std::dec << x << "," << y;
        }
    }
    EXPECT_THROW((void)render::rotate(Image(4, 4, Image::Format::a8), 10), std::invalid_argument);
}

}  // namespace
}  // namespace veyra
