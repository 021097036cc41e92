#include "screen/community_thumbs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "render/draw.hpp"
#include "render/image_ops.hpp"
#include "render/resample.hpp"

namespace veyra::screen {

namespace {

// How many card lengths of a picture a thumbnail keeps along each side.
constexpr int KEEP_CARDS = 4;
// Beyond this many card areas, a scaled copy of the whole picture is not made.
constexpr double MAX_SCALED_CARDS = 16;

// a // b for b > 0, rounding down also for a negative a.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A side scaled by `scale`, rounded half to even, at least 1, within what an image side can be.
int scaled_side(int side, double scale) {
    const double v = std::nearbyint(side * scale);
    if (!(v > 1)) return 1;
    return static_cast<int>(std::min(v, 1e9));
}

// The centred w x h of `image`, or the image itself when it is no larger.
render::Image centre(render::Image image, int w, int h) {
    if (image.width() <= w && image.height() <= h) return image;
    w = std::min(w, image.width());
    h = std::min(h, image.height());
    const int left = (image.width() - w) / 2;
    const int top = (image.height() - h) / 2;
    return render::crop(image, left, top, left + w, top + h);
}

}  // namespace

render::Image keep_for_cards(const render::Image& image) {
    if (image.empty()) return image;
    const double scale = std::max(static_cast<double>(CARD_MAX_PW) / image.width(),
                                  static_cast<double>(CARD_MAX_PH) / image.height());
    render::Image kept = scale < 1 ? render::resize(image, scaled_side(image.width(), scale),
                                                    scaled_side(image.height(), scale), render::Filter::lanczos)
                                   : image;
    return centre(std::move(kept), KEEP_CARDS * CARD_MAX_PW, KEEP_CARDS * CARD_MAX_PH);
}

render::Image cut_to_card(const render::Image& image, int pw, int ph) {
    if (image.empty()) throw std::invalid_argument("no picture to cut");
    pw = std::max(pw, 1);
    ph = std::max(ph, 1);
    const int w = image.width();
    const int h = image.height();
    const double scale = std::max(static_cast<double>(pw) / w, static_cast<double>(ph) / h);
    const int rw = scaled_side(w, scale);
    const int rh = scaled_side(h, scale);

    render::Image cut;
    if (static_cast<double>(rw) * rh > MAX_SCALED_CARDS * pw * ph) {
        // Only the covered middle of the picture is scaled; its edges are a fraction of a source
        // pixel off, which no one sees on a picture this far from the card's shape.
        const double sw = pw / scale;
        const double sh = ph / scale;
        const int x0 = std::clamp(static_cast<int>(std::floor((w - sw) / 2)), 0, w - 1);
        const int y0 = std::clamp(static_cast<int>(std::floor((h - sh) / 2)), 0, h - 1);
        const int x1 = std::clamp(static_cast<int>(std::ceil((w + sw) / 2)), x0 + 1, w);
        const int y1 = std::clamp(static_cast<int>(std::ceil((h + sh) / 2)), y0 + 1, h);
        cut = render::resize(render::crop(image, x0, y0, x1, y1), pw, ph, render::Filter::lanczos);
    } else {
        const render::Image scaled = render::resize(image, rw, rh, render::Filter::lanczos);
        const int left = floor_div(rw - pw, 2);
        const int top = floor_div(rh - ph, 2);
        cut = render::crop(scaled, left, top, left + pw, top + ph);
    }

    render::Image mask(pw, ph, render::Image::Format::a8);
    {
        render::Draw d(mask);
        d.rounded_rectangle({0, 0, pw - 1.0, ph - 1.0}, THUMB_RADIUS, render::Rgba{255, 255, 255, 255});
    }
    render::put_alpha(cut, mask);
    return cut;
}

}  // namespace veyra::screen
