// The title bar and the footer through a cache of their finished strips. Both zones lie in bands
// of the surface that no zone drawn before them touches, over a backdrop that only the art
// decides, and what they draw depends on a few inputs only. So the pixels of the band, and the hit
// regions the zone registered, are kept after a drawing and pasted back, with the regions
// registered again in their order, for as long as those inputs stay the same: the frame is the
// one a fresh drawing gives, byte for byte.
//
// The inputs are listed in zone_cache.cpp. A zone that starts reading anything else must add it to
// its key there, or the kept strip would go stale.
//
// Threads: the user-interface thread only, like all drawing. The kept strips are the caller's (the
// launcher keeps one ZoneStrips): a key names all that the pixels depend on, so a strip is right
// for any view whose inputs match.
#pragma once

#include <memory>

#include "render/surface.hpp"
#include "screen/frame_output.hpp"
#include "screen/layout.hpp"
#include "screen/view.hpp"

namespace veyra::screen {

// Surface rows [first, last) within which each zone draws: the title bar down to its bottom rule,
// the footer from its top rule to the window's bottom edge.
inline constexpr int TITLEBAR_ROWS_FIRST = 0;
inline constexpr int TITLEBAR_ROWS_LAST = (layout::BAR_H + 1) * render::SS;
inline constexpr int FOOTER_ROWS_FIRST = layout::FOOT_Y * render::SS;
inline constexpr int FOOTER_ROWS_LAST = layout::H * render::SS;

// The kept strips of both zones.
class ZoneStrips {
public:
    ZoneStrips();
    ~ZoneStrips();
    ZoneStrips(ZoneStrips&&) noexcept;
    ZoneStrips& operator=(ZoneStrips&&) noexcept;

    // `draw_titlebar` / `draw_footer` of `v` onto the frame surface, or the kept result of an
    // earlier drawing with the same inputs.
    void titlebar(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
    void footer(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);

    // Drops every kept strip: the next frame draws both zones anew.
    void forget();

private:
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace veyra::screen
