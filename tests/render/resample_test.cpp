#include "render/resample.hpp"
#include "render/image_ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace veyra {
namespace {

using render::Filter;
using render::Image;
using render::resample_detail::Kernels;

// Where channel c of pixel x lies in a row of 4-byte pixels.
std::size_t pos(int x, int c) {
    return static_cast<std::size_t>(x) * 4 + static_cast<std::size_t>(c);
}

// Random premultiplied pixels (colour never above alpha), with whole rows and columns of opaque
// and transparent pixels among them: the sharpest edges a filter can meet.
Image noise(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    Image img(w, h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            std::uint32_t a = rng() & 0xFF;
            if (x % 5 == 0) a = 255;
            if (y % 7 == 3) a = 0;
            std::uint32_t word = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                word |= (rng() % (a + 1)) << shift;
            img.row32(y)[x] = word;
        }
    }
    img.mark_dirty();
    return img;
}

// The filters written from their textbook definitions.
double lanczos3(double x) {
    if (x <= -3 || x >= 3) return 0;
    if (x == 0) return 1;
    const double px = std::numbers::pi * x;
    return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

double keys_cubic(double x) {
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x < 1) return (a + 2) * x * x * x - (a + 3) * x * x + 1;
    if (x < 2) return a * x * x * x - 5 * a * x * x + 8 * a * x - 4 * a;
    return 0;
}

// One axis of the reference resampler in double precision: output sample i is centred on
// (i + 0.5) * scale; when reducing, the filter is stretched by the scale so that it covers every
// source sample; the window is the source samples whose distance from the centre rounds within
// the support; the weights are normalised to sum to one.
std::vector<std::vector<std::pair<int, double>>> reference_weights(int in, int out, Filter filter) {
    const double reach = filter == Filter::lanczos ? 3 : 2;
    const double scale = static_cast<double>(in) / out;
    const double stretch = std::max(1.0, scale);
    std::vector<std::vector<std::pair<int, double>>> all(static_cast<std::size_t>(out));
    for (int i = 0; i < out; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, static_cast<int>(std::floor(centre - reach * stretch + 0.5)));
        const int hi = std::min(in, static_cast<int>(std::floor(centre + reach * stretch + 0.5)));
        double total = 0;
        for (int j = lo; j < hi; ++j) {
            const double d = (j + 0.5 - centre) / stretch;
            const double w = filter == Filter::lanczos ? lanczos3(d) : keys_cubic(d);
            all[static_cast<std::size_t>(i)].emplace_back(j, w);
            total += w;
        }
        for (auto& [j, w] : all[static_cast<std::size_t>(i)])
            w /= total;
    }
    return all;
}

// Output row y: rows first, then columns, each channel separately; between the passes values
// are held to the 0..255 range (the passes are 8 bits apart); at the end rounded, and colour held
// to alpha.
std::vector<std::uint8_t> reference_row(const Image& img, int w, int h, Filter filter, int y) {
    const int iw = img.width();
    const int ih = img.height();
    const auto in = [&](int x, int row, int c) { return (img.row32(row)[x] >> (8 * c)) & 0xFF; };
    // One source row resampled across: w pixels of 4 channels.
    const auto across = reference_weights(iw, w, filter);
    const auto across_row = [&](int row) {
        std::vector<double> mid(static_cast<std::size_t>(w * 4));
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (const auto& [j, wt] : across[static_cast<std::size_t>(x)])
                    v += wt * in(j, row, c);
                mid[pos(x, c)] = iw == w ? in(x, row, c) : std::clamp(v, 0.0, 255.0);
            }
        }
        return mid;
    };
    std::vector<double> sums(static_cast<std::size_t>(w * 4));
    if (ih == h) {
        sums = across_row(y);
    } else {
        const auto down = reference_weights(ih, h, filter);
        for (const auto& [j, wt] : down[static_cast<std::size_t>(y)]) {
            const std::vector<double> mid = across_row(j);
            for (std::size_t i = 0; i < sums.size(); ++i)
                sums[i] += wt * mid[i];
        }
    }
    std::vector<std::uint8_t> out(sums.size());
    for (int x = 0; x < w; ++x) {
        double px[4];
        for (int c = 0; c < 4; ++c)
            px[c] = std::clamp(std::floor(sums[pos(x, c)] + 0.5), 0.0, 255.0);
        for (int c = 0; c < 4; ++c)
            out[pos(x, c)] = static_cast<std::uint8_t>(std::min(px[c], px[3]));
    }
    return out;
}

struct Case {
    int in_w, in_h, out_w, out_h;
};

// Reducing and enlarging, by whole and fractional factors, one axis or both, to a single pixel.
constexpr Case CASES[] = {
    {13, 9, 5, 4}, {7, 5, 19, 11}, {16, 16, 16, 7},  {9, 4, 3, 4},
    {9, 4, 3, 10}, {3, 2, 1, 1},   {40, 30, 20, 15}, {2, 3, 9, 1},
};

// Compares the rows `rows` of `out` (all when empty) with the reference, within one step.
void expect_matches_reference(const Image& img, const Image& out, Filter filter, std::vector<int> rows = {}) {
    if (rows.empty()) {
        for (int y = 0; y < out.height(); ++y)
            rows.push_back(y);
    }
    int worst = 0;
    for (const int y : rows) {
        const std::vector<std::uint8_t> want = reference_row(img, out.width(), out.height(), filter, y);
        for (int x = 0; x < out.width(); ++x) {
            const std::uint32_t got = out.pixel(x, y);
            for (int c = 0; c < 4; ++c) {
                const int diff = static_cast<int>((got >> (8 * c)) & 0xFF) - want[pos(x, c)];
                worst = std::max(worst, std::abs(diff));
            }
            ASSERT_LE((got >> 16) & 0xFF, got >> 24) << "colour above alpha at " << x << "," << y;
            ASSERT_LE(got & 0xFF, got >> 24) << "colour above alpha at " << x << "," << y;
        }
    }
    EXPECT_LE(worst, 1);
}

TEST(Resize, MatchesAStraightforwardComputationOfTheFilter) {
    for (const Filter filter : {Filter::lanczos, Filter::bicubic}) {
        for (const Kernels kernels : {Kernels::fastest, Kernels::portable}) {
            for (const Case& c : CASES) {
                SCOPED_TRACE(::testing::Message() << (filter == Filter::lanczos ? "lanczos " : "bicubic ") << c.in_w
                                                  << "x" << c.in_h << " -> " << c.out_w << "x" << c.out_h
                                                  << (kernels == Kernels::portable ? " portable" : ""));
                const Image img = noise(c.in_w, c.in_h, static_cast<unsigned>(c.in_w * 31 + c.out_h));
                const Image out = render::resample_detail::resize_with(img, c.out_w, c.out_h, filter, kernels);
                ASSERT_EQ(out.width(), c.out_w);
                ASSERT_EQ(out.height(), c.out_h);
                expect_matches_reference(img, out, filter);
            }
        }
    }
}

TEST(Resize, LargeImagesSplitAcrossThreadsGiveTheSamePixels) {
    // Large enough for two threads and for every vector path (row groups, pixel pairs, tails).
    // Where the halves meet and at both ends, the rows are held to the reference too.
    const Image img = noise(701, 563, 5);
    const Image fast = render::resample_detail::resize_with(img, 333, 269, Filter::lanczos, Kernels::fastest);
    const Image portable = render::resample_detail::resize_with(img, 333, 269, Filter::lanczos, Kernels::portable);
    for (int y = 0; y < fast.height(); ++y) {
        for (int x = 0; x < fast.width(); ++x)
            ASSERT_EQ(fast.pixel(x, y), portable.pixel(x, y)) << x << "," << y;
    }
    const int middle = fast.height() / 2;
    expect_matches_reference(img, fast, Filter::lanczos,
                             {0, 1, middle - 2, middle - 1, middle, middle + 1, fast.height() - 1});
}

TEST(Resize, KeepsAUniformColourAndCopiesAtTheSameSize) {
    const Image flat = Image::filled(23, 17, {40, 120, 200, 180});
    for (const Filter filter : {Filter::lanczos, Filter::bicubic}) {
        for (const auto& [w, h] : {std::pair{7, 5}, std::pair{60, 41}}) {
            const Image out = render::resize(flat, w, h, filter);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(out.pixel(x, y), flat.pixel(0, 0)) << x << "," << y;
            }
        }
    }
    const Image img = noise(6, 4, 1);
    const Image same = render::resize(img, 6, 4, Filter::lanczos);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(same.pixel(x, y), img.pixel(x, y));
    }
    EXPECT_THROW((void)render::resize(img, 0, 4, Filter::lanczos), std::invalid_argument);
    EXPECT_THROW((void)render::resize(Image(4, 4, Image::Format::a8), 2, 2, Filter::lanczos), std::invalid_argument);
}

TEST(Resize, ARectangleGivesWhatResizingItsCropGives) {
    const Image img = noise(97, 61, 5);
    const struct {
        render::PixelRect from;
        int w, h;
    } cases[] = {
        {{0, 0, 97, 61}, 40, 25},    // the whole image
        {{13, 7, 60, 41}, 23, 17},   // inside, both sides reduced
        {{30, 0, 67, 61}, 150, 61},  // to the right edge, width enlarged, height kept
        {{0, 20, 97, 41}, 97, 12},   // full width, height reduced
        {{5, 5, 20, 20}, 20, 20},    // the same size: the crop itself
    };
    for (const auto& c : cases) {
        const Image cropped = render::crop(img, c.from.left, c.from.top, c.from.left + c.from.width, c.from.top + c.from.height);
        for (const Filter filter : {Filter::lanczos, Filter::bicubic}) {
            const Image want = render::resize(cropped, c.w, c.h, filter);
            const Image got = render::resize(img, c.from, c.w, c.h, filter);
            ASSERT_EQ(got.width(), c.w);
            ASSERT_EQ(got.height(), c.h);
            for (int y = 0; y < c.h; ++y) {
                for (int x = 0; x < c.w; ++x)
                    ASSERT_EQ(got.pixel(x, y), want.pixel(x, y)) << c.from.left << "," << c.from.top << " at " << x << "," << y;
            }
        }
    }
    for (const render::PixelRect outside : {render::PixelRect{-1, 0, 10, 10}, render::PixelRect{90, 0, 8, 10},
                                            render::PixelRect{0, 55, 10, 7}, render::PixelRect{0, 0, 0, 10}}) {
        EXPECT_THROW((void)render::resize(img, outside, 5, 5, Filter::lanczos), std::invalid_argument)
            << outside.left << "," << outside.top << " " << outside.width << "x" << outside.height;
    }
}

TEST(Thumbnail, KeepsTheAspectWithinTheBoxAndNeverEnlarges) {
    const struct {
        int w, h, box_w, box_h, want_w, want_h;
    } cases[] = {
        {200, 100, 92, 92, 92, 46},  // wide: width limits
        {100, 200, 92, 92, 46, 92},  // tall: height limits
        {50, 200, 92, 92, 23, 92},   // fits across, too tall
        {333, 500, 48, 48, 32, 48},  // 31.97 rounds to the nearer whole number
        {500, 333, 48, 48, 48, 32},  // 31.97 the other way round
        {1000, 3, 48, 48, 48, 1},    // never below one pixel
        {60, 60, 92, 92, 60, 60},    // already fits: kept
        {92, 10, 92, 92, 92, 10},    // exactly as wide as the box: kept
        {640, 360, 400, 300, 400, 225},
    };
    for (const auto& c : cases) {
        const render::ImageSize size = render::thumbnail_size(c.w, c.h, c.box_w, c.box_h);
        EXPECT_EQ(size, (render::ImageSize{c.want_w, c.want_h}))
            << c.w << "x" << c.h << " in " << c.box_w << "x" << c.box_h;
    }
    const Image small = noise(10, 8, 2);
    const Image kept = render::thumbnail(small, 48, 48, Filter::lanczos);
    EXPECT_EQ(kept.width(), 10);
    EXPECT_EQ(kept.pixel(3, 3), small.pixel(3, 3));
    const Image reduced = render::thumbnail(noise(200, 100, 3), 92, 92, Filter::bicubic);
    EXPECT_EQ(reduced.width(), 92);
    EXPECT_EQ(reduced.height(), 46);
}

}  // namespace
}  // namespace veyra
