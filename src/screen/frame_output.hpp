// What drawing a frame gives besides its pixels: the hit regions with their actions, and the work
// the zones asked for because the view lacked it. The launcher keeps the regions for the pointer
// and does the asked-for work once the frame is on show; a later frame finds the result in its
// view.
//
// Threads: the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace veyra::screen {

// What a click on a region does. The index names the slide, the news item, the stream or video
// of the feed, or the key of SOCIALS; the other kinds have none.
enum class ActionKind : std::uint8_t {
    close,
    minimise,
    language,
    play,
    dropdown,        // opens or closes the server list
    dropdown_close,  // anywhere outside the open server list
    dropdown_keep,   // the open server list's own panel
    article_close,
    slide_previous,
    slide_next,
    open_slide,
    open_news,
    open_stream,
    open_video,
    open_social,
};

struct Action {
    ActionKind kind = ActionKind::close;
    std::size_t index = 0;
    friend bool operator==(const Action&, const Action&) = default;
};

// The action as a short name ("close", "news:3", "soc:discord"), for traces and test messages.
[[nodiscard]] std::string action_name(const Action& action);

// A rectangle of the frame, in whole logical pixels with inclusive edges, and its action.
struct HitRegion {
    long x0 = 0;
    long y0 = 0;
    long x1 = 0;
    long y1 = 0;
    Action action;
};

// The last region of `regions` that holds (x, y): overlays are registered after what they cover.
[[nodiscard]] std::optional<Action> hit(const std::vector<HitRegion>& regions, double x, double y);

// Where the open article's body was scrolled to by the frame that drew it: the asked offset
// clamped to what the body allows.
struct ArticleScroll {
    int scroll = 0;
    int max_scroll = 0;
};

struct FrameOutput {
    std::vector<HitRegion> regions;
    // Addresses of thumbnails a card would show that the view does not hold yet, in the order
    // they were wanted; an address may repeat.
    std::vector<std::string> wanted_thumbs;
    // The open article's body text (already cut by body_text) when the view holds no layout of
    // it; it points into the view's state and is good until that changes.
    std::optional<std::string_view> wanted_article;
    // Set when the frame drew the article view.
    std::optional<ArticleScroll> article_scroll;

    // Registers a region of w x h logical pixels at (x, y), cut to whole pixels.
    void reg(double x, double y, double w, double h, Action action);
};

}  // namespace veyra::screen
