#include "screen/cta_frames.hpp"

#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <utility>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "render/blur.hpp"
#include "render/font.hpp"
#include "render/fonts.hpp"
#include "render/gradients.hpp"
#include "render/image_ops.hpp"
#include "render/rotate.hpp"
#include "screen/text_fit.hpp"
#include "screen/theme.hpp"

namespace veyra::screen {

namespace {

using render::Draw;
using render::Image;
using render::Rgba;

constexpr int LABEL_PX = 16;
constexpr double LABEL_SPACING = 2;
constexpr Rgba LABEL_INK{255, 246, 220};
constexpr Rgba BUTTON_BASE{1, 4, 7};
constexpr Rgba CORE_TOP{43, 111, 174};
constexpr Rgba CORE_BOTTOM{11, 43, 77};
constexpr Rgba SHADOW{0, 0, 0, 150};
constexpr double SHADOW_SIGMA = 5;
constexpr int SHADOW_DROP = 3;
// Written as is, not blended: the face is partly see-through along the highlight.
constexpr Rgba HIGHLIGHT{210, 228, 245, 110};
constexpr int RING = 3;
constexpr int SLICES = 120;
constexpr double SLICE_STEP = 3;
// Each slice reaches one degree into the next, so no seam is left between them.
constexpr double SLICE_SPAN = 4;
constexpr Rgba FULL{255, 255, 255, 255};
constexpr Rgba NONE{0, 0, 0, 0};

struct Stop {
    double angle;
    Rgba colour;
};

constexpr std::array<Stop, 7> STOPS{{
    {0, theme::GOLD},
    {70, theme::GOLDL},
    {150, theme::GOLDD},
    {210, theme::BLUEB},
    {270, theme::GOLDD},
    {330, theme::GOLDL},
    {360, theme::GOLD},
}};

int floor_half(int v) { return v >= 0 ? v / 2 : -((-v + 1) / 2); }

// The label's face is made here at the window's scale, apart from the frame's font cache, whose
// fonts are all made for the doubled surface.
std::shared_ptr<render::Font> label_font(int factor) {
    if (auto font = render::Font::open(asset({"fonts", "Cinzel.ttf"}), LABEL_PX * factor)) {
        render::_set_var(*font, "Black");
        return font;
    }
    const std::filesystem::path system = platform::ui_font_file(platform::FontWeight::Bold);
    if (!system.empty()) {
        if (auto font = render::Font::open(system, LABEL_PX * factor)) return font;
    }
    return render::Font::builtin();
}

void fill_octagon(Draw& d, const std::array<render::Point, 8>& corners, Rgba colour) {
    d.polygon(std::vector<render::Point>(corners.begin(), corners.end()), colour);
}

Image conic(int side) {
    Image image(side, side);
    Draw d(image);
    const render::Box box{0, 0, side - 1.0, side - 1.0};
    for (int k = 0; k < SLICES; ++k) {
        const double a = k * SLICE_STEP;
        d.pieslice(box, a, a + SLICE_SPAN, col_at(a + SLICE_STEP / 2));
    }
    return image;
}

}  // namespace

std::array<render::Point, 8> _octa(double x0, double y0, double x1, double y1, double ch) {
    return {{
        {x0 + ch, y0},
        {x1 - ch, y0},
        {x1, y0 + ch},
        {x1, y1 - ch},
        {x1 - ch, y1},
        {x0 + ch, y1},
        {x0, y1 - ch},
        {x0, y0 + ch},
    }};
}

Rgba col_at(double angle) {
    double a = std::isfinite(angle) ? std::fmod(angle, 360.0) : 0;
    if (a < 0) a += 360;
    for (std::size_t k = 0; k + 1 < STOPS.size(); ++k) {
        const Stop& s0 = STOPS[k];
        const Stop& s1 = STOPS[k + 1];
        if (s0.angle <= a && a <= s1.angle) {
            const double t = (a - s0.angle) / (s1.angle - s0.angle);
            const auto mix = [t](std::uint8_t c0, std::uint8_t c1) {
                return static_cast<std::uint8_t>(static_cast<int>(c0 + (c1 - c0) * t));
            };
            return {mix(s0.colour.r, s1.colour.r), mix(s0.colour.g, s1.colour.g), mix(s0.colour.b, s1.colour.b), 255};
        }
    }
    return STOPS.back().colour;
}

CtaFrameMaker::CtaFrameMaker(int w_logical, int h_logical, std::string_view label, int n, int ch_logical,
                             int factor)
    : count_(n), factor_(factor), label_(label) {
    if (factor < 1) throw std::invalid_argument("play button factor below 1");
    if (w_logical <= 2 * RING || h_logical <= 2 * RING || n < 1) throw std::invalid_argument("play button too small");
    // Every length below is in the pixels the frames are drawn in.
    const int k = factor;
    const int w = w_logical * k;
    const int h = h_logical * k;
    const int ch = ch_logical * k;
    const int ring = RING * k;
    const int pad = pad_ * k;
    const int w2 = w + 2 * pad;
    const int h2 = h + 2 * pad;
    width_ = w2;
    height_ = h2;
    font_ = label_font(k);

    const int side = static_cast<int>(std::sqrt(static_cast<double>(w2) * w2 + static_cast<double>(h2) * h2)) + 4;
    gradient_ = conic(side);
    // The crop that centres the frame on the gradient's centre.
    crop_x_ = static_cast<int>(side / 2.0 - w2 / 2.0);
    crop_y_ = static_cast<int>(side / 2.0 - h2 / 2.0);

    const auto outer = _octa(pad, pad, pad + w, pad + h, ch);
    const auto inner = _octa(pad + ring, pad + ring, pad + w - ring, pad + h - ring, ch);

    ring_ = Image(w2, h2, Image::Format::a8);
    core_mask_ = Image(w2, h2, Image::Format::a8);
    {
        Draw d(ring_);
        fill_octagon(d, outer, FULL);
        fill_octagon(d, inner, NONE);
        Draw c(core_mask_);
        fill_octagon(c, inner, FULL);
    }
    // The inner octagon includes its edges, so its mask reaches one pixel past the gradient on the
    // right and at the bottom; a paste replaces, so those pixels come out clear.
    core_ = Image(w2, h2);
    render::paste(core_, render::vgrad(w - 2 * ring, h - 2 * ring, CORE_TOP, CORE_BOTTOM), pad + ring, pad + ring);

    Image shadow(w2, h2);
    {
        Draw d(shadow);
        fill_octagon(d, _octa(pad, pad + SHADOW_DROP * k, pad + w, pad + h + SHADOW_DROP * k, ch), SHADOW);
    }
    shadow = render::gaussian_blur(shadow, SHADOW_SIGMA * k);

    // What every frame shares below the rim: the shadow and the button's dark base.
    base_ = Image(w2, h2);
    render::alpha_composite(base_, shadow, 0, 0);
    {
        Draw d(base_);
        fill_octagon(d, outer, BUTTON_BASE);
    }

    const int tw = [&] {
        Draw probe(base_);
        return screen::tw_ls(probe, label_, *font_, LABEL_SPACING * k);
    }();
    label_at_ = {double(floor_half(w2) - floor_half(tw)), double(floor_half(h2) - 10 * k)};
    highlight_ = {{double(pad + 10 * k), double(pad + 4 * k)}, {double(pad + w - 10 * k), double(pad + 4 * k)}};
    // One pixel, the drawing context's own default, at the logical size.
    highlight_width_ = k == 1 ? 0 : k;
}

Image CtaFrameMaker::frame(int i) const {
    Image frame = base_;
    const Image turned = render::rotate(gradient_, i * 360.0 / count_);
    render::paste(frame, render::crop(turned, crop_x_, crop_y_, crop_x_ + width_, crop_y_ + height_), 0, 0, &ring_);
    render::paste(frame, core_, 0, 0, &core_mask_);
    {
        Draw d(frame);
        d.line({highlight_.first, highlight_.second}, HIGHLIGHT, highlight_width_);
        screen::text_ls(d, label_at_, label_, *font_, LABEL_INK, LABEL_SPACING * factor_);
    }
    return frame;
}

CtaFrames build_cta_frames(int w, int h, std::string_view label, int n, int ch) {
    const CtaFrameMaker maker(w, h, label, n, ch);
    CtaFrames out;
    out.pad = maker.pad();
    out.frames.reserve(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) out.frames.push_back(maker.frame(i));
    return out;
}

}  // namespace veyra::screen
