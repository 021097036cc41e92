// The community zone: a framed panel of picture cards. With live streams it splits into a stream
// zone and a video zone of two cards each; otherwise one video zone of four cards fills it. Each
// zone has a header with its title and page dots; each card registers the region that opens it.
//
// Threads: the user-interface thread, like all drawing.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "render/gradients.hpp"
#include "render/resample.hpp"
#include "render/surface.hpp"
#include "screen/community_items.hpp"
#include "screen/fonts.hpp"
#include "screen/glass.hpp"
#include "screen/text_fit.hpp"
#include "screen/world_status.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr double INSET = 14;
constexpr double HEADER_TOP = 13;
constexpr double HEADER_H = 26;
constexpr double BOTTOM_GAP = 12;
constexpr double GAP = 12;
constexpr int YT_ICON_MAX = 36;  // surface pixels
constexpr render::Rgba OTHER_DOT{70, 80, 96};
constexpr render::Rgba WHITE{255, 255, 255};
constexpr render::Rgba PLACEHOLDER_BOTTOM{13, 21, 31};

std::int64_t count(const std::optional<json::Array>& feed) {
    return feed ? static_cast<std::int64_t>(feed->size()) : 0;
}

// Pages of `per_page` cards, at least one.
std::int64_t pages_of(std::int64_t items, std::int64_t per_page) {
    return std::max<std::int64_t>(1, (items + per_page - 1) / per_page);
}

// Finished cards of recent frames. A frame is composed at every drained message, many times a
// second during a download, while the cards change only when a page turns, a picture arrives or
// the language changes; so each card is kept with everything its pixels depend on and drawn again
// only when one of those differs. A card's item is named by its feed's revision and its place in
// the feed, never copied or compared: an item may be megabytes. Shared by every launcher of the
// process: revisions are unique to the process, so a kept card is right for any launcher whose
// inputs match.
struct CardKey {
    std::string kind;  // "tw" or "yt"; empty for an empty slot
    double w;
    double h;
    std::string lang;
    std::uint64_t feed_revision;  // with `index`, the item; 0 for an empty slot
    std::int64_t index;
    std::string message;  // an empty slot's text
    std::shared_ptr<const render::Image> thumb;
};

struct KeptCard {
    std::string kind;
    double w;
    double h;
    std::string lang;
    std::uint64_t feed_revision;
    std::int64_t index;
    std::string message;
    // Held weakly, so that a dropped cut's address can never name another picture while kept.
    std::weak_ptr<const render::Image> thumb;
    bool has_thumb;
    render::Image image;

    [[nodiscard]] bool matches(const CardKey& k) const {
        if (feed_revision != k.feed_revision || index != k.index || kind != k.kind || w != k.w || h != k.h ||
            lang != k.lang || message != k.message || has_thumb != (k.thumb != nullptr))
            return false;
        return !has_thumb || thumb.lock() == k.thumb;
    }
};

// Four cards on screen and those of the page before.
constexpr std::size_t MAX_KEPT_CARDS = 8;

const render::Image& kept_card(const CardKey& key, const std::function<render::SImg()>& draw) {
    static std::deque<KeptCard> kept;
    for (const KeptCard& card : kept) {
        if (card.matches(key)) return card.image;
    }
    if (kept.size() >= MAX_KEPT_CARDS) kept.pop_front();
    kept.push_back({key.kind, key.w, key.h, key.lang, key.feed_revision, key.index, key.message, key.thumb,
                    key.thumb != nullptr, draw().img});
    return kept.back().image;
}

// A slot without an item: a plain card with its message in the middle.
render::SImg empty_card(double cw, double h, const std::string& message) {
    render::SImg empty = render::rgrad_card(cw, h, theme::SURF3, PLACEHOLDER_BOTTOM, 9);
    render::ScaledDraw cd = render::sdraw(empty);
    cd.rounded_rectangle({0, 0, cw - 1, h - 1}, 9, std::nullopt, theme::LINE);
    const render::Font& font = screen::font_at(11);
    const double half = std::floor(screen::_tw(cd, message, font) / 2);
    cd.text({std::floor(cw / 2) - half, std::floor(h / 2) - 8}, message, font, theme::MUTED2);
    return empty;
}

}  // namespace

void draw_community(const View& v, ZoneCaches& caches, render::SImg& img, render::ScaledDraw& d, FrameOutput& out) {
    const layout::Rect& c = layout::COMM;
    panel(v.fundo != nullptr, img, d, c.x, c.y, c.w, c.h, theme::SURFA, 12);
    const double inx = c.x + INSET;
    const double iny = c.y + HEADER_TOP;
    const double inw = c.w - 2 * INSET;
    const double top = iny + HEADER_H;
    const double bottom = c.y + c.h - BOTTOM_GAP;
    const std::int64_t videos = count(v.st.youtube);

    if (v.st.streams && !v.st.streams->empty()) {
        const std::int64_t streams = count(v.st.streams);
        const double zw = std::floor((inw - INSET) / 2);
        const std::string live = screen::fill_placeholder(v.t("%d ao vivo"), std::to_string(streams));
        zone_header(v, img, d, inx, iny, zw, v.t("STREAMERS PARCEIROS"), "live", live, v.st.tw_page,
                    pages_of(streams, 2), theme::GOLD);
        cards_row(v, caches, img, out, inx, top, zw, bottom, v.st.streams, v.st.tw_page, 2, "tw");
        const double split = inx + zw + std::floor(INSET / 2);
        d.line({{split, iny}, {split, bottom}}, theme::LINE);
        const double vx = inx + zw + INSET;
        zone_header(v, img, d, vx, iny, zw, "YOUTUBE", "yt", "", v.st.yt_page, pages_of(videos, 2), theme::YTRED);
        cards_row(v, caches, img, out, vx, top, zw, bottom, v.st.youtube, v.st.yt_page, 2, "yt");
    } else {
        zone_header(v, img, d, inx, iny, inw, "YOUTUBE", "yt", "", v.st.yt_page, pages_of(videos, 4), theme::YTRED);
        cards_row(v, caches, img, out, inx, top, inw, bottom, v.st.youtube, v.st.yt_page, 4, "yt");
    }
}

void zone_header(const View& v, render::SImg& img, render::ScaledDraw& d, double x, double y, double w,
                 const std::string& title, std::string_view mark, const std::string& right, std::int64_t page,
                 std::int64_t pages, render::Rgba dotcol) {
    double tx = x;
    if (mark == "live") {
        d.ellipse({x, y + 3, x + 9, y + 12}, theme::LIVE);
        tx = x + 15;
    } else if (mark == "yt") {
        const auto icon = v.social_icons.find("youtube");
        if (icon != v.social_icons.end() && icon->second && !icon->second->empty()) {
            const render::Image small =
                render::thumbnail(*icon->second, YT_ICON_MAX, YT_ICON_MAX, render::Filter::lanczos);
            img.alpha_composite(small, {x, y});
            tx = x + small.width() / 2 + 8;
        } else {
            d.rounded_rectangle({x, y + 1, x + 20, y + 15}, 4, theme::YTRED);
            d.polygon({{x + 8, y + 4}, {x + 8, y + 12}, {x + 15, y + 8}}, WHITE);
            tx = x + 28;
        }
    }
    screen::text_ls(d, {tx, y + 3}, title, screen::font_at(13, screen::FontKind::display), theme::GOLD, 2);

    double rx = x + w;
    if (!right.empty()) {
        const render::Font& font = screen::font_at(11);
        const double rw = screen::_tw(d, right, font);
        d.text({x + w - rw, y + 3}, right, font, theme::MUTED2);
        rx = x + w - rw - 12;
    }
    if (pages <= 1) return;
    // Dot i sits 12 to the right of dot i - 1, and 22 to the right of the current page's bar.
    const double px0 = rx - static_cast<double>(pages) * 12;
    const bool has_current = page >= 0 && page < pages;
    const auto place = [&](std::int64_t i) {
        return px0 + 12 * static_cast<double>(i) + (has_current && i > page ? 10 : 0);
    };
    // With more pages than the header has room for, the dots that would start left of the zone are
    // not drawn: they could only land on the panel's margin, the neighbouring zone or off the
    // surface, and there may be thousands.
    std::int64_t first = 0;
    if (px0 < x) first = std::clamp<std::int64_t>(static_cast<std::int64_t>((x - px0) / 12) - 2, 0, pages);
    for (std::int64_t i = first; i < pages; ++i) {
        const double px = place(i);
        if (px < x) continue;
        if (i == page) {
            d.rounded_rectangle({px, y + 5, px + 16, y + 11}, 3, dotcol);
        } else {
            d.ellipse({px, y + 5, px + 6, y + 11}, OTHER_DOT);
        }
    }
}

void cards_row(const View& v, ZoneCaches& caches, render::SImg& img, FrameOutput& out, double x, double y, double w,
               double ybot, const FeedSlot<json::Array>& items, std::int64_t page, int ncols, std::string_view kind) {
    const double h = ybot - y;
    const double cw = std::floor((w - (ncols - 1) * GAP) / ncols);
    const bool loading = !items.has_value();
    static const json::Array none;
    const json::Array& list = items ? *items : none;
    for (int c = 0; c < ncols; ++c) {
        const double cx = x + c * (cw + GAP);
        const std::int64_t index = page * ncols + c;
        if (index >= 0 && index < static_cast<std::int64_t>(list.size())) {
            const json::Value& item = list[static_cast<std::size_t>(index)];
            // Asked for here too, so that a card kept from an earlier frame still starts its fetch
            // and is drawn again once the picture is here.
            const std::string url = kind == "tw" ? screen::read_stream(item).thumb : screen::read_video(item).thumb;
            const auto thumb = thumb_for(v, caches.thumb_cuts, out, url, cw, h);
            img.alpha_composite(
                kept_card({std::string(kind), cw, h, std::string(v.lang), items.revision(), index, {}, thumb},
                          [&] { return poster(v, caches, out, cw, h, item, kind); }),
                {cx, y});
            out.reg(cx, y, cw, h,
                    {kind == "tw" ? ActionKind::open_stream : ActionKind::open_video, static_cast<std::size_t>(index)});
            continue;
        }
        const std::string message = loading        ? v.t("carregando...")
                                    : kind == "tw" ? v.t("nenhuma live agora")
                                                   : v.t("nenhum video");
        img.alpha_composite(kept_card({"", cw, h, std::string(v.lang), 0, 0, message, nullptr},
                                      [&] { return empty_card(cw, h, message); }),
                            {cx, y});
    }
}

}  // namespace veyra::screen
