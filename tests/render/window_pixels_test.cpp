#include "render/window_pixels.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace veyra {
namespace {

TEST(WindowPixels, CarryTheSamePremultipliedWordsBothWays) {
    render::Image img(3, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            img.row32(y)[x] = 0x80000000u | static_cast<std::uint32_t>(y * 3 + x);
    }
    img.mark_dirty();
    const render::Pixels pixels = render::to_window_pixels(img);
    ASSERT_EQ(pixels.width, 3);
    ASSERT_EQ(pixels.height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(pixels.at(x, y), img.pixel(x, y));
    }
    const render::Image back = render::image_from_pixels(pixels);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(back.pixel(x, y), img.pixel(x, y));
    }
    EXPECT_TRUE(render::to_window_pixels(render::Image()).empty());
    EXPECT_THROW((void)render::to_window_pixels(render::Image(2, 2, render::Image::Format::a8)), std::invalid_argument);
    render::Pixels short_block(3, 2);
    short_block.argb.pop_back();
    EXPECT_THROW((void)render::image_from_pixels(short_block), std::invalid_argument);
}

}  // namespace
}  // namespace veyra
