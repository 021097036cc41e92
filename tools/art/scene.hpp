// What the layers of the background agree on: where the water begins, where the light comes
// from, where the moon hangs, and the sky's colour that the haze of every range fades into.
//
// Threads: the art tool's one thread.
#pragma once

#include "canvas.hpp"

namespace veyra::art {

struct Scene {
    int w = 0;
    int h = 0;
    float water_y = 0;  // first row of the lake
    float sun_x = 0;    // the afterglow's centre, just below the ranges
    float sun_y = 0;
    float moon_x = 0;
    float moon_y = 0;
    float moon_r = 0;

    static Scene for_size(int width, int height);
    // The sky's colour at a point above the water: the dusk ramp, warmed near the afterglow.
    [[nodiscard]] Rgb sky(float x, float y) const;
    // How strongly the afterglow lights the column x, from 0 to 1.
    [[nodiscard]] float glow(float x) const;
};

void paint_sky(Canvas& c, const Scene& s);
void paint_stars_and_moon(Canvas& c, const Scene& s);
void paint_clouds(Canvas& c, const Scene& s);
void paint_birds(Canvas& c, const Scene& s);
void paint_ranges(Canvas& c, const Scene& s);
void paint_castle(Canvas& c, const Scene& s);
void paint_water(Canvas& c, const Scene& s);
void paint_boat(Canvas& c, const Scene& s);
void paint_shore(Canvas& c, const Scene& s);

}  // namespace veyra::art
