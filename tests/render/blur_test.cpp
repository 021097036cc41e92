#include "render/blur.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace veyra {
namespace {

using render::Image;

// The value at (x, y): the coverage of a mask, the alpha of a picture.
double value(const Image& img, int x, int y) {
    return img.format() == Image::Format::a8 ? img.pixel(x, y) : img.pixel(x, y) >> 24;
}

// A transparent image with one full line of opaque white: a column at x = `at` (vertical) or a
// row at y = `at`. Blurring it gives the blur's one-dimensional profile across the line.
Image line(int w, int h, bool vertical, int at, Image::Format format) {
    Image img(w, h, format);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            if ((vertical ? x : y) != at) continue;
            if (format == Image::Format::a8) {
                img.row8(y)[x] = 255;
            } else {
                img.row32(y)[x] = 0xFFFFFFFFu;
            }
        }
    }
    img.mark_dirty();
    return img;
}

TEST(GaussianBlur, SpreadsALineWithTheRadiusAsStandardDeviation) {
    for (const auto format : {Image::Format::argb32, Image::Format::a8}) {
        for (const bool vertical : {true, false}) {
            for (const double sigma : {1.5, 3.0, 5.0}) {
                SCOPED_TRACE(::testing::Message() << (vertical ? "column" : "row") << " sigma " << sigma
                                                  << (format == Image::Format::a8 ? " mask" : ""));
                const int length = 121;
                const int centre = 60;
                const Image img =
                    vertical ? line(length, 9, true, centre, format) : line(9, length, false, centre, format);
                const Image out = render::gaussian_blur(img, sigma);
                // The profile across the line, halfway along it.
                double mass = 0;
                double first = 0;
                double second = 0;
                for (int i = 0; i < length; ++i) {
                    const double v = vertical ? value(out, i, 4) : value(out, 4, i);
                    mass += v;
                    first += v * (i - centre);
                    second += v * (i - centre) * (i - centre);
                }
                EXPECT_NEAR(mass, 255, 255 * 0.02);  // blurring neither adds nor loses
                EXPECT_NEAR(first / mass, 0, 0.05);  // and does not shift
                EXPECT_NEAR(std::sqrt(second / mass), sigma, sigma * 0.02);
            }
        }
    }
}

TEST(GaussianBlur, RepeatsEdgePixelsSoAUniformImageStaysUniform) {
    // Anything but repeating the edge (zeros, mirroring with an offset) darkens or shifts the
    // border; a radius larger than the image tests the reach past both ends.
    const Image flat = Image::filled(20, 15, {30, 60, 90, 200});
    for (const double sigma : {0.7, 4.0, 30.0}) {
        const Image out = render::gaussian_blur(flat, sigma);
        for (int y = 0; y < 15; ++y) {
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ(out.pixel(x, y), flat.pixel(0, 0)) << sigma << " at " << x << "," << y;
        }
    }
}

TEST(GaussianBlur, RadiusZeroCopiesAndBadRadiiAreRefused) {
    const Image img = line(7, 5, true, 3, Image::Format::argb32);
    const Image out = render::gaussian_blur(img, 0);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x)
            EXPECT_EQ(out.pixel(x, y), img.pixel(x, y));
    }
    EXPECT_THROW((void)render::gaussian_blur(img, -1), std::invalid_argument);
    EXPECT_THROW((void)render::gaussian_blur(img, std::nan("")), std::invalid_argument);
}

}  // namespace
}  // namespace veyra
