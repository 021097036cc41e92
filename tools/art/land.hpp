// Painting a piece of land given by its skyline: everything below the line, down to the water, is
// land, coloured by depth (haze), lit along its crest by the afterglow behind it, and textured.
//
// Threads: the art tool's one thread.
#pragma once

#include <cstdint>
#include <functional>

#include "scene.hpp"

namespace veyra::art {

struct Look {
    Rgb body;              // the land's own colour, in shadow
    float haze = 0;        // how far its lower part fades into the low sky
    float rim = 0;         // strength of the lit crest
    float snow = 0;        // 0: none; else how much of the heights carry snow
    float texture = 0.1F;  // strength of the rock texture
    float streak = 160;    // vertical size of the texture: large for cliffs, small for rolling land
    std::uint32_t seed = 1;
};

// Paints the land under `skyline` (a row for each column, fractional) between columns x0 and x1.
// Coverage along the skyline is worked out from four samples per pixel, so the crest is smooth.
void paint_land(Canvas& c, const Scene& s, const std::function<float(float x)>& skyline, const Look& look, int x0 = 0,
                int x1 = -1);

// A strip of pine wood along a skyline.
struct Woods {
    float x0 = 0;  // first and last column of the wood
    float x1 = 0;
    float tallest = 60;  // height of the tallest tree in a 1440-row picture
    float bare = 0.4F;   // the larger, the more clearings (0 to 1)
    Rgb colour;
    std::uint32_t seed = 1;
};
void paint_pines(Canvas& c, const Scene& s, const std::function<float(float x)>& skyline, const Woods& woods);

// A veil of mist lying in the rows from `top` to the water, thickest low down.
void paint_mist(Canvas& c, const Scene& s, float top, float strength, std::uint32_t seed);

}  // namespace veyra::art
