/*
 * Copies pixels row by row between an image, whose rows are reached through row32, and a packed
 * block where row y starts at word y * width. Both directions check their input before writing
 * anything.
 */
#include "render/window_pixels.hpp"

#include <algorithm>
#include <stdexcept>

namespace veyra::render {

render::Pixels to_window_pixels(const Image& image) {
    render::Pixels pixels;
    to_window_pixels(image, pixels);
    return pixels;
}

void to_window_pixels(const Image& image, render::Pixels& into) {
    if (image.format() != Image::Format::argb32) throw std::invalid_argument("to_window_pixels needs an ARGB32 image");
    if (image.empty() || image.width() == 0 || image.height() == 0) {
        into.width = 0;
        into.height = 0;
        // Clearing a vector keeps its capacity, so a later image can still reuse the block.
        into.argb.clear();
        return;
    }
    const auto width = static_cast<std::size_t>(image.width());
    into.argb.resize(width * static_cast<std::size_t>(image.height()));
    into.width = image.width();
    into.height = image.height();
    for (int y = 0; y < image.height(); ++y) {
        const std::uint32_t* row = image.row32(y);
        std::copy(row, row + width, into.argb.begin() + static_cast<std::ptrdiff_t>(y * width));
    }
}

Image image_from_pixels(const render::Pixels& pixels) {
    // Negative sizes are rejected before the casts: -1 by -1 would wrap to a product of 1 and
    // match a block of one word.
    if (pixels.width < 0 || pixels.height < 0 ||
        pixels.argb.size() != static_cast<std::size_t>(pixels.width) * static_cast<std::size_t>(pixels.height)) {
        throw std::invalid_argument("pixel block does not match its size");
    }
    Image image(pixels.width, pixels.height);
    const auto width = static_cast<std::size_t>(pixels.width);
    for (int y = 0; y < pixels.height; ++y) {
        const auto from = pixels.argb.begin() + static_cast<std::ptrdiff_t>(y * width);
        std::copy(from, from + static_cast<std::ptrdiff_t>(width), image.row32(y));
    }
    // The rows were written directly through row32, so the image is marked once they are all in
    // place.
    image.mark_dirty();
    return image;
}

}  // namespace veyra::render
