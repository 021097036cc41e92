#include "screen/cta_frames.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <vector>

#include "render/draw.hpp"
#include "screen/layout.hpp"
#include "screen/theme.hpp"

namespace veyra::screen {
namespace {

using render::Image;
using render::Rgba;

constexpr int W2 = layout::CTA_W + 16;
constexpr int H2 = layout::CTA_H + 16;

const CtaFrames& portuguese() {
    static const CtaFrames built = build_cta_frames(layout::CTA_W, layout::CTA_H);
    return built;
}

const CtaFrames& english() {
    static const CtaFrames built = build_cta_frames(layout::CTA_W, layout::CTA_H, "ENTER GAME");
    return built;
}

// Which pixels of a frame an octagon covers, drawn the way masks are: whole pixels, no blending.
std::vector<bool> covered(double x0, double y0, double x1, double y1) {
    Image mask(W2, H2, Image::Format::a8);
    {
        render::Draw d(mask);
        const auto corners = _octa(x0, y0, x1, y1, 10);
        d.polygon({corners.begin(), corners.end()}, Rgba{255, 255, 255, 255});
    }
    std::vector<bool> out(static_cast<std::size_t>(W2) * H2);
    for (int y = 0; y < H2; ++y) {
        for (int x = 0; x < W2; ++x) out[static_cast<std::size_t>(y) * W2 + x] = mask.pixel(x, y) == 255;
    }
    return out;
}

const std::vector<bool>& button() {
    static const std::vector<bool> b = covered(8, 8, 8 + layout::CTA_W, 8 + layout::CTA_H);
    return b;
}

const std::vector<bool>& core() {
    static const std::vector<bool> c = covered(11, 11, 5 + layout::CTA_W, 5 + layout::CTA_H);
    return c;
}

bool in(const std::vector<bool>& m, int x, int y) {
    return x >= 0 && y >= 0 && x < W2 && y < H2 && m[static_cast<std::size_t>(y) * W2 + x];
}

// The highlight line, written over the face after the rim; its ends reach into the rim's chamfers.
bool highlight(int x, int y) { return y == 12 && x >= 18 && x <= 204; }

bool rim(int x, int y) { return in(button(), x, y) && !in(core(), x, y) && !highlight(x, y); }

int channel(std::uint32_t argb, int shift) { return static_cast<int>((argb >> shift) & 0xFF); }

TEST(PlayButtonOctagon, CornersRunClockwiseFromTheTopSidesLeftEnd) {
    struct Case {
        double x0, y0, x1, y1, ch;
        std::array<render::Point, 8> want;
    };
    const Case cases[] = {
        {0, 0, 100, 50, 10, {{{10, 0}, {90, 0}, {100, 10}, {100, 40}, {90, 50}, {10, 50}, {0, 40}, {0, 10}}}},
        {8, 11, 214, 71, 10, {{{18, 11}, {204, 11}, {214, 21}, {214, 61}, {204, 71}, {18, 71}, {8, 61}, {8, 21}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(_octa(c.x0, c.y0, c.x1, c.y1, c.ch), c.want) << c.x0 << ", " << c.y0;
}

TEST(PlayButtonRim, ColoursRunBetweenStopsAndWrapAround) {
    struct Case {
        double angle;
        Rgba want;
    };
    const Case cases[] = {
        {0, theme::GOLD},         {70, theme::GOLDL},       {360, theme::GOLD},
        {-90, theme::GOLDD},      {35, {243, 200, 84}},     {180, {97, 144, 149}},
        {210, theme::BLUEB},      {395, {243, 200, 84}},
    };
    for (const Case& c : cases) EXPECT_EQ(col_at(c.angle), c.want) << c.angle;
}

TEST(PlayButtonFrames, EveryFrameIsTheButtonOverItsShadowAndOnlyTheRimChanges) {
    const CtaFrames& built = portuguese();
    EXPECT_EQ(built.pad, 8);
    ASSERT_EQ(built.frames.size(), 24u);
    const Image& first = built.frames.front();
    for (const Image& frame : built.frames) {
        ASSERT_EQ(frame.width(), W2);
        ASSERT_EQ(frame.height(), H2);
        int changed_outside_rim = 0;
        for (int y = 0; y < H2; ++y) {
            for (int x = 0; x < W2; ++x) {
                const std::uint32_t p = frame.pixel(x, y);
                if (!in(button(), x, y)) {
                    // Only the shadow lies outside the button: black, never darker than it was drawn.
                    EXPECT_EQ(p & 0xFFFFFFu, 0u) << x << ", " << y;
                    EXPECT_LE(p >> 24, 150u) << x << ", " << y;
                } else {
                    // The highlight is written, not blended, and leaves the face see-through. The
                    // core's gradient stops one pixel short of its mask's right and bottom edges,
                    // and a paste replaces: those pixels are left clear.
                    const bool past_core = in(core(), x, y) && (x == 211 || y == 65);
                    EXPECT_EQ(p >> 24, highlight(x, y) ? 110u : past_core ? 0u : 255u) << x << ", " << y;
                }
                if (!rim(x, y) && p != first.pixel(x, y)) ++changed_outside_rim;
            }
        }
        EXPECT_EQ(changed_outside_rim, 0);
    }
    // The shadow is dropped below the button and fades out away from it.
    EXPECT_GT(first.pixel(111, 72) >> 24, 60u);
    EXPECT_LT(first.pixel(111, 2) >> 24, first.pixel(111, 72) >> 24);
    EXPECT_LT(first.pixel(0, 0) >> 24, 8u);
}

TEST(PlayButtonFrames, FrameIsRimIsFrameZerosTurnedFifteenDegreesCounterClockwisePerIndex) {
    const CtaFrames& built = portuguese();
    // The gradient turns about its own centre, which the crop puts at (111, 38).
    const double cx = 111;
    const double cy = 38;
    // Nearest-pixel lookups land up to 0.71 pixel off (1.5 degrees on the rim's nearest side), and
    // the gradient steps every 3 degrees by up to 11 levels, which bilinear sampling blends: one
    // step at most. A rim turned the wrong way is 30 degrees or more off, over 100 levels somewhere.
    constexpr int tolerance = 12;
    for (std::size_t i = 1; i < built.frames.size(); ++i) {
        const double turn = static_cast<double>(i) * 15 * std::numbers::pi / 180;
        int compared = 0;
        int worst = 0;
        for (int y = 0; y < H2; ++y) {
            for (int x = 0; x < W2; ++x) {
                if (!rim(x, y)) continue;
                // Frame i shows at p what frame 0 shows at p turned clockwise by the same angle.
                const double dx = x + 0.5 - cx;
                const double dy = y + 0.5 - cy;
                const int qx = static_cast<int>(std::floor(cx + dx * std::cos(turn) - dy * std::sin(turn)));
                const int qy = static_cast<int>(std::floor(cy + dx * std::sin(turn) + dy * std::cos(turn)));
                if (!rim(qx, qy)) continue;
                const std::uint32_t a = built.frames[i].pixel(x, y);
                const std::uint32_t b = built.frames[0].pixel(qx, qy);
                for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(channel(a, shift) - channel(b, shift)));
                ++compared;
            }
        }
        EXPECT_GE(compared, 30) << "frame " << i;
        EXPECT_LE(worst, tolerance) << "frame " << i;
    }
}

TEST(PlayButtonFrames, TheLabelIsCentredAndOnlyItDependsOnTheText) {
    const Image& pt = portuguese().frames.front();
    const Image& en = english().frames.front();
    int differing = 0;
    for (int y = 0; y < H2; ++y) {
        for (int x = 0; x < W2; ++x) {
            if (pt.pixel(x, y) == en.pixel(x, y)) continue;
            ++differing;
            EXPECT_TRUE(in(core(), x, y) && y >= 28 && y < 28 + 20) << x << ", " << y;
        }
    }
    EXPECT_GT(differing, 100);

    for (const Image* frame : {&pt, &en}) {
        int left = W2;
        int right = -1;
        int top = H2;
        for (int y = 13; y < H2; ++y) {
            for (int x = 0; x < W2; ++x) {
                if (!in(core(), x, y) || channel(frame->pixel(x, y), 16) < 128) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
        }
        ASSERT_GE(right, left);
        EXPECT_NEAR(left, W2 - 1 - right, 3);
        EXPECT_GE(top, 28);
    }
}

}  // namespace
}  // namespace veyra::screen
