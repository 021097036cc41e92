// One frame: the backdrop, then every zone in a fixed order on the doubled surface, fitted once
// to the window's size. The zones register their hit regions while they draw, so the region list
// always describes the frame on show.
#include <cstring>
#include <utility>

#include "render/gradients.hpp"
#include "render/resample.hpp"
#include "render/surface.hpp"
#include "screen/layout.hpp"
#include "screen/theme.hpp"
#include "screen/window_frame.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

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

render::Image compose(const View& v, ZoneCaches& caches, FrameOutput& out, render::Image canvas, ui::Size window) {
    out.regions.clear();
    // The layer itself is never drawn on: every frame starts from a copy, the first one on the
    // surface made ready beside the layers. Later frames take a fresh surface: keeping one
    // changes which sizes the C library's allocator maps afresh, and then the smaller images
    // of every frame cost more in page faults than the kept surface saves.
    render::SImg img(v.fundo ? copy_into(std::move(canvas), *v.fundo)
                             : render::vgrad(layout::W * render::SS, layout::H * render::SS, BASE_TOP, theme::GROUND2));
    render::ScaledDraw d = render::sdraw(img);
    // Centred on the top edge, so only its lower half lands on the surface.
    d.line({{0, 0}, {layout::W, 0}}, theme::GOLD, 2);

    // The title bar and the footer change far less often than the frame is drawn.
    caches.strips.titlebar(v, img, d, out);
    draw_hero(v, img, d, out);
    draw_news(v, img, d, out);
    draw_community(v, caches, img, d, out);
    caches.strips.footer(v, img, d, out);
    if (v.st.dropdown) draw_dropdown(v, img, d, out);
    if (v.st.modal) draw_modal(v, img, d, out);

    return fit_to_window(std::move(img.img), window);
}

}  // namespace veyra::screen
