// The play button's animation, drawn once in advance: an octagonal button whose golden-blue rim
// is a conic gradient turned a step further in each frame. The frames are plain images in window
// pixels, shown on their own canvas item so that the animation is an image swap and never a frame
// composition. They are drawn at a whole factor of the logical size (1 at 100 %, 2 up to 200 %)
// and, between whole scales, reduced to the window's pixels like the frame itself.
//
// Threads: the user-interface thread (the label's font is drawn there).
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "render/draw.hpp"
#include "render/font.hpp"
#include "render/image.hpp"

namespace veyra::screen {

// The margin around the button inside each frame, room for its shadow.
inline constexpr int CTA_FRAME_PAD = 8;
// How long each frame of the animation stays on show, in milliseconds.
inline constexpr int CTA_TICK_MS = 70;

struct CtaFrames {
    std::vector<render::Image> frames;  // in index order, each (w + 2 pad) x (h + 2 pad)
    int pad = CTA_FRAME_PAD;
};

// The corners of the rectangle (x0, y0)-(x1, y1) with each corner cut at 45 degrees by `ch`,
// clockwise from the left end of the top side.
[[nodiscard]] std::array<render::Point, 8> _octa(double x0, double y0, double x1, double y1, double ch);

// The rim's colour at `angle` degrees (clockwise on screen from the positive x axis).
[[nodiscard]] render::Rgba col_at(double angle);

// What every frame of one w x h button with `label` shares, made once, and each of its `n` frames
// on request: frame i has the rim turned i * 360 / n degrees counter-clockwise. The first frame
// can be on screen while the others are still to be made.
class CtaFrameMaker {
public:
    // w, h, ch and the pad are logical; every length is drawn `factor` times (1 or more).
    // Throws when an image cannot be made (sizes out of range, memory).
    CtaFrameMaker(int w, int h, std::string_view label, int n = 24, int ch = 10, int factor = 1);

    [[nodiscard]] int count() const { return count_; }
    // Logical, whatever the factor.
    [[nodiscard]] int pad() const { return pad_; }
    [[nodiscard]] int factor() const { return factor_; }
    // Throws when an image cannot be made (memory).
    [[nodiscard]] render::Image frame(int i) const;

private:
    int count_;
    int pad_ = CTA_FRAME_PAD;
    int factor_ = 1;
    int width_ = 0;
    int height_ = 0;
    std::string label_;
    std::shared_ptr<render::Font> font_;
    render::Image gradient_;
    int crop_x_ = 0;
    int crop_y_ = 0;
    render::Image ring_;
    render::Image core_mask_;
    render::Image core_;
    render::Image base_;
    render::Point label_at_{};
    std::pair<render::Point, render::Point> highlight_{};
    int highlight_width_ = 0;
};

// All `n` frames of a w x h button, in index order.
// Throws when an image cannot be made (sizes out of range, memory).
[[nodiscard]] CtaFrames build_cta_frames(int w, int h, std::string_view label = "ENTRAR NO JOGO", int n = 24,
                                         int ch = 10);

}  // namespace veyra::screen
