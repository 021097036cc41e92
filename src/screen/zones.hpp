// The zones of the launcher's frame, each drawn from a read-only View onto the doubled surface,
// with its hit regions and the work it asks for written to a FrameOutput. `compose` draws them all
// in the frame's order.
//
// Caches that outlive a frame are the caller's, passed in a ZoneCaches: what is kept there is
// named by everything its pixels depend on, so a cache is right for any view.
//
// Threads: the user-interface thread, like all drawing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_value.hpp"
#include "render/image.hpp"
#include "render/surface.hpp"
#include "screen/feed_slot.hpp"
#include "screen/frame_output.hpp"
#include "screen/layout.hpp"
#include "screen/theme.hpp"
#include "screen/thumbnails.hpp"
#include "screen/view.hpp"
#include "screen/zone_cache.hpp"
#include "ui/window.hpp"

namespace veyra::screen {

// What the frame keeps from one drawing to the next.
struct ZoneCaches {
    ThumbCuts thumb_cuts;
    ZoneStrips strips;
};

// One frame at the window's size, `window` pixels (the logical size at 100 %; window_frame.hpp
// says how the surface comes to fit it). The first frame may pass the surface made ready beside
// the art layers as `canvas`; later frames take a fresh one.
[[nodiscard]] render::Image compose(const View& v, ZoneCaches& caches, FrameOutput& out, render::Image canvas = {},
                                   ui::Size window = {layout::W, layout::H});

// The zones, in the order the frame draws them. The server list only while it is open, the
// article view only while an article is. The title bar and the footer read only their part view
// (zone_cache.hpp); the overloads on a whole View take that part of it.
void draw_titlebar(const TitlebarView& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_titlebar(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_hero(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_news(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_community(const View& v, ZoneCaches& caches, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_footer(const FooterView& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_footer(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_dropdown(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);
void draw_modal(const View& v, render::SImg& img, render::ScaledDraw& d, FrameOutput& out);

// A window button of the title bar: close, minimise, or the language button (any other kind).
void draw_window_button(const Words& words, render::ScaledDraw& d, FrameOutput& out, const layout::Rect& rect,
                        ActionKind kind);

// The community zone's parts: a header with its mark ("live", "yt" or none), title, right-hand
// text and page dots; a row of `ncols` cards of page `page` of `items` ("tw" or "yt"); one card.
void zone_header(const View& v, render::SImg& img, render::ScaledDraw& d, double x, double y, double w,
                 const std::string& title, std::string_view mark, const std::string& right, std::int64_t page,
                 std::int64_t pages, render::Rgba dotcol);
void cards_row(const View& v, ZoneCaches& caches, render::SImg& img, FrameOutput& out, double x, double y, double w,
               double ybot, const FeedSlot<json::Array>& items, std::int64_t page, int ncols, std::string_view kind);
[[nodiscard]] render::SImg poster(const View& v, ZoneCaches& caches, FrameOutput& out, double w, double h,
                                  const json::Value& it, std::string_view kind);

// The hero's slides: the highlights, else the news marked as such, else the first news, else one
// welcome slide in the view's language.
[[nodiscard]] json::Array carousel_slides(const View& v);

}  // namespace veyra::screen
