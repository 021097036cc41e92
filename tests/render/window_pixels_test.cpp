/*
 * Converts images to the pixel blocks handed to a window and back, and checks that the words pass
 * through unchanged. Conversion comes in two forms, one returning a new block and one refilling a
 * block the caller keeps; the first serves as the reference for the second. The refilling form
 * must leave no trace of the old picture and must reuse storage that is already large enough.
 */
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
    // Follows the direct writes through row32, before the image is read by the conversion.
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
    // The block still claims 3 x 2 but holds five words instead of six, so the conversion must
    // throw rather than read past the end.
    short_block.argb.pop_back();
    EXPECT_THROW((void)render::image_from_pixels(short_block), std::invalid_argument);
}

// Opaque pixels counting up from `first` in row order, so a misplaced pixel shows, and pictures
// with different starts can be told apart.
render::Image numbered(int width, int height, std::uint32_t first) {
    render::Image img(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            img.row32(y)[x] = 0xff000000u | (first + static_cast<std::uint32_t>(y * width + x));
    }
    img.mark_dirty();
    return img;
}

// A block that held another picture, of any size, ends up holding exactly what a fresh
// conversion gives: nothing of the old contents or size is left.
TEST(WindowPixels, ConvertedIntoAUsedBlockGiveWhatAFreshConversionGives) {
    const struct {
        const char* held;
        render::Pixels before;
    } cases[] = {
        {"nothing", render::Pixels()},
        {"a larger picture", render::Pixels(7, 5, 0xdeadbeefu)},
        {"a smaller picture", render::Pixels(2, 1, 0xdeadbeefu)},
        {"a picture of the same size", render::Pixels(4, 3, 0xdeadbeefu)},
        {"a wider, shorter picture", render::Pixels(12, 1, 0xdeadbeefu)},
    };
    // The empty image is the extreme case: a used block has to shrink to no size and no words.
    for (const render::Image& img : {numbered(4, 3, 100), render::Image()}) {
        const render::Pixels fresh = render::to_window_pixels(img);
        for (const auto& c : cases) {
            // Each run gets its own copy, because the conversion overwrites the block and both
            // images need the same starting contents.
            render::Pixels block = c.before;
            render::to_window_pixels(img, block);
            EXPECT_EQ(block.width, fresh.width) << c.held;
            EXPECT_EQ(block.height, fresh.height) << c.held;
            EXPECT_EQ(block.argb, fresh.argb) << c.held;
        }
    }
    render::Pixels block(4, 3);
    EXPECT_THROW(render::to_window_pixels(render::Image(2, 2, render::Image::Format::a8), block),
                 std::invalid_argument);
}

// The frame is converted every time it is drawn: a block with room keeps its storage, so a
// redraw allocates nothing.
TEST(WindowPixels, ABlockWithRoomKeepsItsStorage) {
    render::Pixels block;
    render::to_window_pixels(numbered(6, 4, 1), block);
    // Taken after the first conversion, which had to make room for 24 words. The later pictures
    // need 24 and 6, so an unchanged pointer shows that the storage was reused, and the
    // comparisons with fresh conversions show that its contents were replaced.
    const std::uint32_t* storage = block.argb.data();
    render::to_window_pixels(numbered(6, 4, 500), block);
    EXPECT_EQ(block.argb.data(), storage);
    EXPECT_EQ(block.argb, render::to_window_pixels(numbered(6, 4, 500)).argb);
    render::to_window_pixels(numbered(3, 2, 9), block);
    EXPECT_EQ(block.argb.data(), storage);
    EXPECT_EQ(block.argb, render::to_window_pixels(numbered(3, 2, 9)).argb);
}

}  // namespace
}  // namespace veyra
