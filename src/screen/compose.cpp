// One frame: the backdrop, then every zone in a fixed order on the doubled surface, reduced once
// to the window's size. The zones register their hit regions while they draw, so the region list
// always describes the frame on show.
#include <cstring>

#include "render/gradients.hpp"
#include "render/resample.hpp"
#include "render/surface.hpp"
#include "render/window_pixels.hpp"
#include "screen/layout.hpp"
#include "screen/zone_cache.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

// Top colour of the plain backdrop used when there is no art.
constexpr render::Rgba BASE_TOP{13, 24, 38};

// `canvas` holding a copy of `layer`'s pixels: the canvas itself when it has the layer's size, else a
// new copy.
render::Image copy_into(render::Image canvas, const render::Image& layer) {
    if (canvas.empty() || canvas.width() != layer.width() || canvas.height() != layer.height() ||
        canvas.format() != layer.format() || canvas.stride() != layer.stride()) {
        return layer;
    }
    std::memcpy(canvas.data(), layer.data(), static_cast<std::size_t>(layer.stride()) * layer.height());
    canvas.mark_dirty();
    return canvas;
}

}  // namespace

render::Image Launcher::_compose() {
    _regions.clear();
    // The layer itself is never drawn on: every frame starts from a copy, the first one on the
    // surface made ready beside the layers. Later frames take a fresh surface: keeping one
    // changes which sizes the C library's allocator maps afresh, and then the smaller images
    // of every frame cost more in page faults than the kept surface saves.
    render::SImg img(_fundo ? copy_into(std::move(_canvas), *_fundo)
                            : render::vgrad(layout::W * render::SS, layout::H * render::SS, BASE_TOP, theme::GROUND2));
    render::ScaledDraw d = render::sdraw(img);
    // Centred on the top edge, so only its lower half lands on the surface.
    d.line({{0, 0}, {layout::W, 0}}, theme::GOLD, 2);

    // The title bar and the footer change far less often than the frame is drawn.
    screen::draw_titlebar_cached(*this, img, d);
    _draw_hero(img, d);
    _draw_news(img, d);
    _draw_community(img, d);
    screen::draw_footer_cached(*this, img, d);
    if (st.dropdown) _draw_dropdown(img, d);
    if (st.modal) _draw_modal(img, d);

    return render::resize(img.img, layout::W, layout::H, render::Filter::lanczos);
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

}  // namespace veyra
