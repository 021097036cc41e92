// Playing the play button's animation: the frames are made once per language (the first before it
// is shown, the rest in short turns after) and the timer only swaps which one the button's canvas
// item shows, so the frame itself is never recomposed.
#include <cstdint>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "base/trace.hpp"
#include "render/window_pixels.hpp"
#include "screen/cta_frames.hpp"
#include "screen/layout.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

// Frames made per turn of the event loop once the first is on show: a turn stays well inside the
// time of one frame of the screen.
constexpr int FRAMES_PER_TURN = 3;

}  // namespace

void Launcher::_rebuild_cta() {
    std::shared_ptr<const screen::CtaFrameMaker> maker;
    std::vector<render::Image> frames;
    std::vector<render::Pixels> shown;
    try {
        maker = std::make_shared<const screen::CtaFrameMaker>(layout::CTA_W, layout::CTA_H, t("ENTRAR NO JOGO"));
        frames.reserve(static_cast<std::size_t>(maker->count()));
        shown.reserve(static_cast<std::size_t>(maker->count()));
        frames.push_back(maker->frame(0));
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
            render::Image frame = _cta_maker->frame(static_cast<int>(_cta_frames.size()));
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
