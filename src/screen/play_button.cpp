// Playing the play button's animation: the frames are made once per language and the timer only
// swaps which one the button's canvas item shows, so the frame itself is never recomposed.
#include <exception>
#include <utility>
#include <vector>

#include "base/trace.hpp"
#include "render/layout.hpp"
#include "render/window_pixels.hpp"
#include "screen/cta_frames.hpp"
#include "shell/launcher.hpp"

namespace veyra {

void Launcher::_rebuild_cta() {
    std::vector<render::Image> frames;
    std::vector<ui::Pixels> shown;
    int pad = 0;
    try {
        screen::CtaFrames built = screen::build_cta_frames(layout::CTA_W, layout::CTA_H, t("ENTRAR NO JOGO"));
        shown.reserve(built.frames.size());
        for (const render::Image& frame : built.frames) shown.push_back(render::to_window_pixels(frame));
        frames = std::move(built.frames);
        pad = built.pad;
    } catch (const std::exception&) {
        // The button keeps the frames it had.
        return;
    }
    _cta_frames = std::move(frames);
    _ctatk = std::move(shown);
    _cta_pad = pad;
    _cta_i = 0;
    tk.set_button_image(_ctatk.empty() ? nullptr : &_ctatk.front());
}

void Launcher::_tick_cta() {
    const trace::TaskTimer timer("play-button frame");
    if (!_ctatk.empty() && !st.modal) {
        _cta_i = (_cta_i + 1) % _ctatk.size();
        tk.set_button_image(&_ctatk[_cta_i]);
    }
    tk.after(screen::CTA_TICK_MS, [this] { _tick_cta(); });
}

}  // namespace veyra
