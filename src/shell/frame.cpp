// The frame: the view the zones read, the frame they draw, and what they asked for, done once it
// is drawn.
#include <chrono>

#include "render/window_pixels.hpp"
#include "screen/article_layout.hpp"
#include "screen/thumbnails.hpp"
#include "shell/launcher.hpp"
#include "shell/localization.hpp"

namespace veyra {

screen::View Launcher::_view() const {
    return screen::View{
        .st = st,
        .lang = lang,
        .translate = &tr,
        .fundo = _fundo,
        .hero_arte = _hero_arte,
        .shield = _shield,
        .social_icons = _social_icons,
        .thumbs = _thumbs,
        .article_body = _article_body.get(),
        .now = std::chrono::system_clock::now(),
        .versions = _versions,
    };
}

json::Array Launcher::_carousel_slides() const {
    return screen::carousel_slides(_view());
}

render::Image Launcher::_compose() {
    screen::FrameOutput out;
    out.regions = std::move(_regions);
    render::Image frame = screen::compose(_view(), _caches, out, std::move(_canvas), _window_pixels());
    if (_take_frame_output(out)) return _compose();
    return frame;
}

bool Launcher::_take_frame_output(screen::FrameOutput& out) {
    _regions = std::move(out.regions);
    if (st.modal && out.article_scroll) {
        st.modal->scroll = out.article_scroll->scroll;
        st.modal->max_scroll = out.article_scroll->max_scroll;
    }
    for (const std::string& url : out.wanted_thumbs)
        _want_thumb(url);
    return out.wanted_article && _ask_article_body(*out.wanted_article);
}

void Launcher::render() {
    // Any frame satisfies a redraw the drain asked for.
    _dirty = false;
    // Into the block of the frame before. A new block for every frame is made just after the
    // frame's doubled surface is freed, in the place that surface leaves, so the next frame's
    // surface no longer fits there and takes fresh heap: a download, which redraws several times
    // a second, grew the heap that way by several surfaces' worth that it never gave back.
    render::to_window_pixels(_compose(), _imgtk);
    tk.set_frame(_imgtk);
    // The play button is its own item over the frame's `play` region; an open article covers it.
    tk.set_button_visibility(st.modal ? ui::Visibility::Hidden : ui::Visibility::Shown);
    tk.raise_button();
}

void Launcher::_want_thumb(const std::string& url) {
    if (url.empty() || _thumbs.contains(url) || _thumb_inflight.contains(url)) return;
    _thumb_inflight.insert(url);
    screen::start_thumbnail_fetch(q, services_.fetch_thumbnail, url);
}

}  // namespace veyra
