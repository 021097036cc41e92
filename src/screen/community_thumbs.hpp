// The image work behind the card thumbnails: bounding what a thumbnail keeps in memory, and
// cutting it to a card. Pictures arrive here opaque: transparency is dropped as they are decoded.
//
// Threads: any (pure functions). `keep_for_cards` runs on a thumbnail thread, so that the heavy
// reduction of a large picture never holds up a frame; `cut_to_card` runs on the user-interface
// thread, once per thumbnail and card size.
#pragma once

#include "render/image.hpp"

namespace veyra::screen {

// The largest card, in surface pixels (226 x 159 logical, the four-column row).
inline constexpr int CARD_MAX_PW = 452;
inline constexpr int CARD_MAX_PH = 318;
// Corner radius of a cut thumbnail, in surface pixels (9 logical, the card's own).
inline constexpr double THUMB_RADIUS = 18;

// What a thumbnail keeps of a decoded picture: reduced (never enlarged), aspect kept, to the
// smallest size that still covers the largest card, then cut to the middle four card lengths
// along each side. No card can show anything beyond that, and a picture of tens of millions of
// pixels must not be held for the rest of the run. A 1280 x 720 picture becomes 565 x 318: the
// very resize a card's cut begins with, so the cut is the same as from the full picture.
[[nodiscard]] render::Image keep_for_cards(const render::Image& image);

// The picture cut to pw x ph surface pixels: scaled with a Lanczos filter so that it covers the
// card (the larger of the two ratios, sizes rounded half to even, at least 1), the centred
// pw x ph taken, and the corners outside a rounded rectangle of THUMB_RADIUS made transparent.
// A picture so far from the card's shape that the scaled copy would be more than sixteen cards
// large is cut to the covered part first and scaled from there. Throws what the imaging layer
// throws (an empty picture, a size it cannot make).
[[nodiscard]] render::Image cut_to_card(const render::Image& image, int pw, int ph);

}  // namespace veyra::screen
