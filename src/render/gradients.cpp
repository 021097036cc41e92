/*
 * Builds gradients row by row: each row has one colour, so a single premultiplied word is computed
 * and filled across it. vgrad takes pixel sizes, while rgrad_card and scrim take logical sizes and
 * multiply by SS first. rgrad_card runs vgrad and then cuts the corners with a mask.
 */
#include "render/gradients.hpp"

#include <algorithm>
#include <cmath>

#include "render/draw.hpp"
#include "render/image_ops.hpp"

namespace veyra::render {

namespace {

// int(v), cut toward zero, kept inside what an image side can be.
int side(double v) {
    // Written so that NaN gives 0 as well. The upper bound is the largest side Image accepts, so a
    // huge size is cut down instead of making the constructor throw.
    if (!(v > 0)) return 0;
    return static_cast<int>(std::min(std::trunc(v), 32767.0));
}

}  // namespace

Image vgrad(double w, double h, Rgba top, Rgba bot) {
    const int pw = std::max(1, side(w));
    const int ph = std::max(1, side(h));
    Image image(pw, ph);
    // At least 1, so a single-row image does not divide by zero and takes the top colour.
    const double span = std::max(1, ph - 1);
    const auto channel = [](std::uint8_t a, std::uint8_t b, double t) {
        // The bytes promote to int, so a falling channel works too: 20 to 10 at t = 0.25 is 17.5,
        // stored as 17.
        return static_cast<std::uint8_t>(static_cast<int>(a + (b - a) * t));
    };
    for (int y = 0; y < ph; ++y) {
        const double t = y / span;
        const std::uint32_t word =
            premultiply({channel(top.r, bot.r, t), channel(top.g, bot.g, t), channel(top.b, bot.b, t), 255});
        std::uint32_t* row = image.row32(y);
        std::fill(row, row + pw, word);
    }
    image.mark_dirty();
    return image;
}

SImg rgrad_card(double w, double h, Rgba top, Rgba bot, double radius) {
    const int pw = std::max(1, side(w * SS));
    const int ph = std::max(1, side(h * SS));
    const double pr = std::isfinite(radius) ? std::trunc(radius * SS) : 0;
    Image card = vgrad(pw, ph, top, bot);
    Image mask(pw, ph, Image::Format::a8);
    {
        Draw d(mask);
        d.rounded_rectangle({0, 0, pw - 1.0, ph - 1.0}, pr, Rgba{255, 255, 255, 255});
    }
    // put_alpha throws unless the sizes match, hence pw and ph for both images.
    put_alpha(card, mask);
    return SImg(std::move(card));
}

SImg scrim(double w, double h) {
    const int pw = side(w * SS);
    const int ph = side(h * SS);
    Image overlay(pw, ph);
    const double span = std::max(1, ph - 1);
    for (int y = 0; y < ph; ++y) {
        const double t = y / span;
        // Halfway down, t = 0.5 gives 245 * 0.379, so alpha 92; the last row reaches 245.
        const auto a = static_cast<std::uint8_t>(static_cast<int>(245 * std::pow(t, 1.4)));
        const std::uint32_t word = premultiply({4, 7, 13, a});
        std::uint32_t* row = overlay.row32(y);
        std::fill(row, row + pw, word);
    }
    overlay.mark_dirty();
    return SImg(std::move(overlay));
}

}  // namespace veyra::render
