/*
 * Paints the scene back to front on one float canvas, each pass laying its work over the last, so
 * the order of the calls is the order of depth. The vignette comes last to darken everything
 * alike, and only then is the canvas rounded to bytes.
 */
#include "background.hpp"

#include <cmath>

#include "scene.hpp"

namespace veyra::art {

namespace {

// Corners a little darker, which draws the eye to the middle of the picture.
void vignette(Canvas& c) {
    const float cx = static_cast<float>(c.width()) / 2.0F;
    const float cy = static_cast<float>(c.height()) / 2.0F;
    for (int y = 0; y < c.height(); ++y) {
        for (int x = 0; x < c.width(); ++x) {
            const float dx = (static_cast<float>(x) - cx) / cx;
            const float dy = (static_cast<float>(y) - cy) / cy;
            // The distance is 1 at the middle of an edge, where k is about 0.82, and 1.41 in a
            // corner, where it is about 0.68.
            const float k = 1.0F - 0.32F * smoothstep(0.45F, 1.45F, std::sqrt(dx * dx + dy * dy));
            c.at(x, y) = c.at(x, y) * k;
        }
    }
}

}  // namespace

render::Image paint_background(int width, int height) {
    const Scene s = Scene::for_size(width, height);
    Canvas c(width, height);
    paint_sky(c, s);
    paint_stars_and_moon(c, s);
    paint_clouds(c, s);
    paint_ranges(c, s);
    paint_castle(c, s);
    paint_birds(c, s);
    paint_water(c, s);
    paint_boat(c, s);
    paint_shore(c, s);
    vignette(c);
    return to_image(c, 91);
}

}  // namespace veyra::art
