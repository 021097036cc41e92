// The two surfaces the zones sit on: a translucent glass plate that tints the art beneath it, and
// the framed panel, which is glass over the art and an opaque fill without it.
#include "screen/glass.hpp"

#include <algorithm>
#include <cmath>

#include "render/draw.hpp"
#include "render/image_ops.hpp"
#include "render/surface.hpp"

namespace veyra::screen {

namespace {

// int(v * SS), at least 1, within what an image side can be.
int plate_side(double v) {
    const double scaled = std::trunc(v * render::SS);
    if (!(scaled > 1)) return 1;
    return static_cast<int>(std::min(scaled, 32767.0));
}

}  // namespace

void vidro(render::SImg& img, double x, double y, double w, double h, render::Rgba cor, int alfa, double r) {
    const int pw = plate_side(w);
    const int ph = plate_side(h);
    const auto a = static_cast<std::uint8_t>(std::clamp(alfa, 0, 255));
    render::Image plate = render::Image::filled(pw, ph, theme::with_alpha(cor, a));
    if (r != 0) {
        // The mask carries the plate's own alpha, so inside the outline nothing changes and
        // outside it the plate vanishes.
        render::Image mask(pw, ph, render::Image::Format::a8);
        {
            render::Draw d(mask);
            d.rounded_rectangle({0, 0, pw - 1.0, ph - 1.0}, std::trunc(r * render::SS), render::Rgba{255, 255, 255, a});
        }
        render::put_alpha(plate, mask);
    }
    img.alpha_composite(plate, {x, y});
}

void panel(bool over_art, render::SImg& img, render::ScaledDraw& d, double x, double y, double w, double h,
           render::Rgba fill, double r) {
    const render::Box box{x, y, x + w - 1, y + h - 1};
    if (over_art) {
        vidro(img, x, y, w, h, fill, VIDRO_PAINEL, r);
        d.rounded_rectangle(box, r, std::nullopt, theme::GOLDD);
    } else {
        d.rounded_rectangle(box, r, fill, theme::GOLDD);
    }
}

}  // namespace veyra::screen
