// Playing the play button's animation: the frames are made once per language and display scale
// (the first before it is shown, the rest in short turns after) and the timer only swaps which one
// the button's canvas item shows, so the frame itself is never recomposed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "base/trace.hpp"
#include "render/resample.hpp"
#include "render/window_pixels.hpp"
#include "screen/cta_frames.hpp"
#include "screen/layout.hpp"
#include "shell/launcher.hpp"
#include "ui/display_scale.hpp"

namespace veyra {

namespace {

// Frames made per turn of the event loop once the first is on show: a turn stays well inside the
// time of one frame of the screen.
constexpr int FRAMES_PER_TURN = 3;

// The whole factor the frames are drawn at: the scale itself when it is whole, else the next one
// up, so that a frame is only ever reduced, never enlarged.
int drawing_factor(double scale) { return std::max(1, static_cast<int>(std::ceil(scale - 1e-9))); }

// The logical span [from, from + length) in window pixels: its edges rounded, as the frame's are.
int window_span(int from, int length, double scale) {
    return ui::to_window_pixels(from + length, scale) - ui::to_window_pixels(from, scale);
}

// A frame drawn at the maker's factor, made the size its item has in the window.
render::Image fitted(render::Image frame, const screen::CtaFrameMaker& maker, double scale) {
    const int pad = maker.pad();
    const int width = window_span(layout::CTA.x - pad, layout::CTA_W + 2 * pad, scale);
    const int height = window_span(layout::CTA.y - pad, layout::CTA_H + 2 * pad, scale);
    if (frame.width() == width && frame.height() == height) return frame;
    return render::resize(frame, width, height, render::Filter::lanczos);
}

}  // namespace

void Launcher::_place_cta() {
    tk.place_button(ui::to_window_pixels(layout::CTA.x - _cta_pad, _scale),
                    ui::to_window_pixels(layout::CTA.y - _cta_pad, _scale));
}

void Launcher::_rebuild_cta() {
    std::shared_ptr<const screen::CtaFrameMaker> maker;
    std::vector<render::Image> frames;
    std::vector<render::Pixels> shown;
    try {
        maker = std::make_shared<const screen::CtaFrameMaker>(layout::CTA_W, layout::CTA_H, t("ENTRAR NO JOGO"), 24, 10,
                                                              drawing_factor(_scale));
        frames.reserve(static_cast<std::size_t>(maker->count()));
        shown.reserve(static_cast<std::size_t>(maker->count()));
        frames.push_back(fitted(maker->frame(0), *maker, _scale));
        shown.push_back(render::to_window_pixels(frames.front()));
    } catch (const std::exception&) {
        // The button keeps the frames it had.
        return;
    }
    _cta_frames = std::move(frames);
    _ctatk = std::move(shown);
    _cta_pad = maker->pad();
    _cta_i = 0;
    tk.set_button_image(&_ctatk.front());
    const std::uint64_t generation = ++_cta_generation;
    _cta_maker = maker->count() > 1 ? maker : nullptr;
    if (_cta_maker) tk.after(0, [this, generation] { _grow_cta(generation); });
}

void Launcher::_grow_cta(std::uint64_t generation) {
    // A newer label's frames are being made, or these are done.
    if (generation != _cta_generation || !_cta_maker) return;
    const trace::TaskTimer timer("play-button frames");
    const auto count = static_cast<std::size_t>(_cta_maker->count());
    try {
        for (int made = 0; made < FRAMES_PER_TURN && _cta_frames.size() < count; ++made) {
            render::Image frame = fitted(_cta_maker->frame(static_cast<int>(_cta_frames.size())), *_cta_maker, _scale);
            render::Pixels pixels = render::to_window_pixels(frame);
            // Within the reserved capacity: the frame on show stays where the window points.
            _cta_frames.push_back(std::move(frame));
            _ctatk.push_back(std::move(pixels));
        }
    } catch (const std::exception&) {
        // The rim turns through the frames made so far.
        _cta_maker.reset();
        return;
    }
    if (_cta_frames.size() < count) {
        tk.after(0, [this, generation] { _grow_cta(generation); });
    } else {
        _cta_maker.reset();
    }
}

void Launcher::_tick_cta() {
    const trace::TaskTimer timer("play-button frame");
    if (!_ctatk.empty() && !st.modal && !_cta_maker) {
        _cta_i = (_cta_i + 1) % _ctatk.size();
        tk.set_button_image(&_ctatk[_cta_i]);
    }
    tk.after(screen::CTA_TICK_MS, [this] { _tick_cta(); });
}

}  // namespace veyra
