/*
 * Checks the pixel operations on whole images: compositing, pasting, alpha replacement, blending
 * and cropping. Small cases compare straight colours, with a tolerance where going through
 * premultiplied storage costs rounding. Wide cases compare stored words exactly, against a formula
 * or against the same operation on single pixels. Tests that write through row pointers call
 * mark_dirty before handing the image on, and any new test should keep that order.
 */
#include "render/image_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <stdexcept>

namespace veyra {
namespace {

using render::Image;
using render::Rgba;

// Straight colours compared channel by channel, within `tolerance`.
::testing::AssertionResult near(Rgba got, Rgba want, int tolerance = 1) {
    // The channels are subtracted as int, so a result below the wanted value gives a negative
    // difference and does not wrap around.
    const int d[4] = {got.r - want.r, got.g - want.g, got.b - want.b, got.a - want.a};
    for (const int v : d) {
        if (std::abs(v) > tolerance) {
            return ::testing::AssertionFailure() << "got (" << int{got.r} << ", " << int{got.g} << ", " << int{got.b}
                                                 << ", " << int{got.a} << "), want (" << int{want.r} << ", "
                                                 << int{want.g} << ", " << int{want.b} << ", " << int{want.a} << ")";
        }
    }
    return ::testing::AssertionSuccess();
}

Rgba colour_at(const Image& img, int x, int y) {
    return render::unpremultiply(img.pixel(x, y));
}

TEST(AlphaComposite, BlendsATranslucentPixelOverWhatIsBeneath) {
    // Source over: result = source * a + destination * (1 - a), alpha = a + b * (1 - a).
    const struct {
        Rgba under, over, want;
    } cases[] = {
        {{0, 0, 255, 255}, {255, 0, 0, 128}, {128, 0, 127, 255}},
        {{0, 0, 0, 0}, {255, 0, 0, 128}, {255, 0, 0, 128}},
        {{0, 0, 255, 128}, {255, 0, 0, 128}, {170, 0, 85, 192}},  // 128 + 128 * 127 / 255 = 191.7
        {{10, 20, 30, 255}, {200, 100, 50, 0}, {10, 20, 30, 255}},
        {{10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
    };
    // In the third case the stored red is 128 and the stored blue 128 * 127 / 255, about 64.
    // Divided by the alpha of 192 they become 170 and 85. The tolerance of 2 covers rounding on
    // the way in and out.
    for (const auto& c : cases) {
        Image dst = Image::filled(1, 1, c.under);
        render::alpha_composite(dst, Image::filled(1, 1, c.over), 0, 0);
        EXPECT_TRUE(near(colour_at(dst, 0, 0), c.want, 2));
    }
}

TEST(AlphaComposite, AndPasteClipAtTheEdgesAndAtNegativePositions) {
    // The places cover overlaps at several edges, an exact fit at (1, 1), and sources that lie
    // wholly outside, such as (-3, 0), whose last column is -1. Opaque red makes both operations
    // give the same result, so one expectation serves both.
    const struct { int x, y; } places[] = {{-1, -1}, {2, 3}, {3, -2}, {-3, 0}, {4, 0}, {0, 4}, {1, 1}};
    const Rgba red{255, 0, 0, 255};
    for (const auto& p : places) {
        for (const bool composite : {true, false}) {
            Image dst(4, 4);
            const Image src = Image::filled(3, 3, red);
            if (composite) {
                render::alpha_composite(dst, src, p.x, p.y);
            } else {
                render::paste(dst, src, p.x, p.y);
            }
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 4; ++x) {
                    const bool covered = x >= p.x && x < p.x + 3 && y >= p.y && y < p.y + 3;
                    EXPECT_EQ(dst.pixel(x, y), covered ? render::premultiply(red) : 0u)
                        << (composite ? "composite" : "paste") << " at " << p.x << "," << p.y << ": pixel " << x << ","
                        << y;
                }
            }
        }
    }
}

TEST(Paste, TakesTheSourceInProportionToTheMask) {
    const std::uint8_t levels[] = {0, 128, 255};
    for (const auto mask_format : {Image::Format::a8, Image::Format::argb32}) {
        Image dst = Image::filled(3, 1, {0, 0, 0, 255});
        const Image src = Image::filled(3, 1, {255, 255, 255, 255});
        Image mask(3, 1, mask_format);
        for (int x = 0; x < 3; ++x) {
            if (mask_format == Image::Format::a8) {
                mask.row8(0)[x] = levels[x];
            } else {
                // Only the alpha of a colour mask may count. The grey of 9 would show in the
                // result if a colour channel were read instead.
                mask.row32(0)[x] = render::premultiply({9, 9, 9, levels[x]});
            }
        }
        mask.mark_dirty();
        render::paste(dst, src, 0, 0, &mask);
        EXPECT_TRUE(near(colour_at(dst, 0, 0), {0, 0, 0, 255}, 0));
        EXPECT_TRUE(near(colour_at(dst, 1, 0), {128, 128, 128, 255}, 1));
        EXPECT_TRUE(near(colour_at(dst, 2, 0), {255, 255, 255, 255}, 0));
    }
    Image dst(2, 2);
    const Image small_mask(1, 1, Image::Format::a8);
    // A mask smaller than the source is refused with an exception.
    EXPECT_THROW(render::paste(dst, Image(2, 2), 0, 0, &small_mask), std::invalid_argument);
}

TEST(PutAlpha, ReplacesAlphaAndKeepsTheStraightColour) {
    Image img = Image::filled(2, 1, {200, 100, 50, 255});
    Image mask(2, 1, Image::Format::a8);
    mask.row8(0)[0] = 128;
    mask.row8(0)[1] = 255;
    mask.mark_dirty();
    // The stored colour has to be scaled again for the new alpha: red 200 becomes 200 * 128 / 255,
    // about 100, which reads back as 100 * 255 / 128, about 199. That is why a tolerance of 1 is
    // needed.
    render::put_alpha(img, mask);
    EXPECT_TRUE(near(colour_at(img, 0, 0), {200, 100, 50, 128}, 1));
    EXPECT_TRUE(near(colour_at(img, 1, 0), {200, 100, 50, 255}, 0));
    EXPECT_EQ(render::alpha_of(img).pixel(0, 0), 128u);

    // And back: a translucent colour made opaque keeps its straight colour, up to rounding.
    Image opaque_mask(2, 1, Image::Format::a8);
    opaque_mask.row8(0)[0] = 255;
    opaque_mask.row8(0)[1] = 255;
    opaque_mask.mark_dirty();
    render::put_alpha(img, opaque_mask);
    EXPECT_TRUE(near(colour_at(img, 0, 0), {200, 100, 50, 255}, 2));
}

TEST(Blend, MixesTwoImagesWithRounding) {
    const Image black = Image::filled(1, 1, {0, 0, 0, 255});
    const Image white = Image::filled(1, 1, {255, 255, 255, 255});
    const struct {
        double t;
        std::uint8_t want;
    } cases[] = {{0.0, 0}, {0.5, 128}, {0.25, 64}, {1.0, 255}, {1.5, 255}, {-0.5, 0}};
    // The weight t belongs to the second image and is held to 0 to 1, so 1.5 acts like 1 and -0.5
    // like 0. Halves round up: 127.5 gives 128.
    for (const auto& c : cases) {
        const Image out = render::blend(black, white, c.t);
        EXPECT_EQ(colour_at(out, 0, 0), (Rgba{c.want, c.want, c.want, 255})) << c.t;
    }
    const Image b = render::blend(white, black, 0.5);  // 255 - 127.5 rounds to 128
    EXPECT_EQ(colour_at(b, 0, 0).r, 128);
}

TEST(Blend, TowardAPlainColourInPlaceGivesWhatBlendingWithAFilledImageGives) {
    Image source(37, 3);
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const auto v = static_cast<std::uint8_t>(x * 7 + y * 60);
            source.row32(y)[x] = render::premultiply({v, static_cast<std::uint8_t>(255 - v), 90, static_cast<std::uint8_t>(128 + x)});
        }
    }
    source.mark_dirty();
    const Rgba colour{11, 20, 31, 255};
    for (const double t : {0.0, 0.36, 0.5, 1.0, 1.5, -0.5}) {
        const Image want = render::blend(source, Image::filled(source.width(), source.height(), colour), t);
        // blend_toward writes in place, so each t starts again from the source. The words must
        // match exactly, with no tolerance.
        Image got = source;
        render::blend_toward(got, colour, t);
        for (int y = 0; y < source.height(); ++y) {
            for (int x = 0; x < source.width(); ++x) ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << t << " at " << x << "," << y;
        }
    }
}

TEST(Crop, KeepsTheBoxAndLeavesOutsidePartsTransparent) {
    Image img = Image::filled(3, 3, {0, 0, 255, 255});
    render::fill_rect(img, 1, 1, 1, 1, {255, 0, 0, 255});
    // The right and bottom limits are exclusive, so the size is 5 - 1 by 3 - 1. Output pixel (x,
    // y) comes from (x + 1, y + 1), which puts output columns 2 and 3 beyond the 3 x 3 image.
    const Image out = render::crop(img, 1, 1, 5, 3);
    ASSERT_EQ(out.width(), 4);
    ASSERT_EQ(out.height(), 2);
    EXPECT_EQ(colour_at(out, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(colour_at(out, 1, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(out.pixel(2, 0), 0u);
    EXPECT_EQ(out.pixel(3, 1), 0u);
}

}  // namespace
}  // namespace veyra

namespace veyra {
namespace {

// Rows long enough for the eight-pixel vector runs, with stretches of transparent, opaque and
// translucent pixels so that every branch of the run loop meets every other.
Image wide_test_image(unsigned seed) {
    std::mt19937 random(seed);
    // 67 is 8 * 8 + 3, so each row leaves three pixels over after the runs of eight.
    Image img(67, 5);
    for (int y = 0; y < img.height(); ++y) {
        std::uint32_t* row = img.row32(y);
        for (int x = 0; x < img.width(); ++x) {
            const int stretch = (x / 8 + y + static_cast<int>(seed)) % 4;
            const std::uint32_t a = stretch == 0 ? 0 : stretch == 1 ? 255 : random() % 256;
            std::uint32_t word = a << 24;
            // No channel may exceed its alpha, as premultiplied pixels require. Otherwise source
            // plus scaled destination could pass 255 in the word formula and carry into the next
            // channel.
            for (int shift = 0; shift < 24; shift += 8) word |= (a == 0 ? 0 : random() % (a + 1)) << shift;
            row[x] = word;
        }
    }
    img.mark_dirty();
    return img;
}

TEST(AlphaComposite, WideRowsGiveTheSameWordsAsTheOneChannelFormula) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        Image dst = wide_test_image(seed);
        // Adding 10 to the seed moves the stretches by 10 % 4 = 2 kinds. Transparent and opaque
        // source runs therefore lie over random-alpha destination runs, and random-alpha source
        // runs over transparent and opaque ones.
        const Image src = wide_test_image(seed + 10);
        const Image before = dst;
        render::alpha_composite(dst, src, 0, 0);
        for (int y = 0; y < dst.height(); ++y) {
            for (int x = 0; x < dst.width(); ++x) {
                const std::uint32_t s = src.row32(y)[x];
                const std::uint32_t d = before.row32(y)[x];
                const std::uint32_t inverse = 255 - (s >> 24);
                std::uint32_t want = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    // This divides by 255 with rounding, using shifts only. For 200 * 127 the
                    // value t is 25528, t + (t >> 8) is 25627, and the final shift gives 100, the
                    // rounded value of 99.6.
                    const std::uint32_t t = ((d >> shift) & 0xFF) * inverse + 128;
                    want |= (((s >> shift) & 0xFF) + ((t + (t >> 8)) >> 8)) << shift;
                }
                ASSERT_EQ(dst.row32(y)[x], want) << "seed " << seed << " at " << x << ", " << y;
            }
        }
    }
}

TEST(PutAlpha, WideRowsGiveThePixelByPixelResult) {
    Image img = wide_test_image(3);
    Image mask(img.width(), img.height(), Image::Format::a8);
    std::mt19937 random(5);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // Long stretches where the mask already holds the image's alpha, then changes.
            const bool same = (x / 8) % 2 == 0 && x % 13 != 7;
            // In the matching blocks the x % 13 test breaks the match at x = 7, 20 and 33, which
            // are the last, fifth and second pixel of their blocks. A run that checks only part of
            // its eight pixels would fail here.
            mask.row8(y)[x] = same ? static_cast<std::uint8_t>(img.row32(y)[x] >> 24)
                                   : static_cast<std::uint8_t>(random() % 256);
        }
    }
    mask.mark_dirty();
    const Image before = img;
    render::put_alpha(img, mask);
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // A one-pixel image is too short for a run of eight, so it gives the single-pixel
            // result as the reference. It starts from the saved copy because put_alpha has already
            // changed img.
            Image one = Image(1, 1);
            one.row32(0)[0] = before.row32(y)[x];
            one.mark_dirty();
            Image one_mask(1, 1, Image::Format::a8);
            one_mask.row8(0)[0] = mask.row8(y)[x];
            one_mask.mark_dirty();
            render::put_alpha(one, one_mask);
            ASSERT_EQ(img.row32(y)[x], one.row32(0)[0]) << x << ", " << y;
        }
    }
}

}  // namespace
}  // namespace veyra
