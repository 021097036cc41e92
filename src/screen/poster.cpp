// One stream or video card, drawn at surface size on its own image: the kind's gradient, the
// thumbnail when it is here, the dark scrim that carries the texts, the frame, the badges, and the
// title and channel block anchored to the card's bottom.
//
// Threads: the user-interface thread, like all drawing.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "render/gradients.hpp"
#include "render/surface.hpp"
#include "screen/badges.hpp"
#include "screen/community_items.hpp"
#include "screen/fonts.hpp"
#include "screen/text_fit.hpp"
#include "screen/world_status.hpp"
#include "screen/zones.hpp"

namespace veyra::screen {

namespace {

constexpr double RADIUS = 9;
constexpr double SCRIM_SHARE = 0.62;
constexpr render::Rgba TW_TOP{22, 50, 79};
constexpr render::Rgba TW_BOTTOM{14, 32, 56};
constexpr render::Rgba YT_TOP{58, 22, 32};
constexpr render::Rgba YT_BOTTOM{26, 13, 20};
constexpr render::Rgba TITLE_INK{238, 242, 248};
constexpr render::Rgba CHANNEL_INK{205, 215, 230};
constexpr render::Rgba WHITE{255, 255, 255};
constexpr double PLAY_R = 18;

// The title's lines stack upwards from the channel line, which always sits at the same height.
void title_and_channel(render::ScaledDraw& cd, double w, double h, const std::string& title, const std::string& channel,
                       render::Rgba avatar) {
    const render::Font& tf = screen::font_at(12, screen::FontKind::ui_semibold);
    const std::vector<std::string> lines = screen::wrap2(cd, title, tf, w - 20);
    const auto n = static_cast<double>(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        cd.text({10, h - 24 - 16 * n + 16 * static_cast<double>(i)}, lines[i], tf, TITLE_INK);
    }
    cd.ellipse({10, h - 22, 22, h - 10}, avatar);
    const render::Font& cf = screen::font_at(11);
    cd.text({27, h - 23}, screen::ell(cd, channel, cf, w - 38), cf, CHANNEL_INK);
}

}  // namespace

render::SImg poster(const View& v, ZoneCaches& caches, FrameOutput& out, double w, double h, const json::Value& it,
                    std::string_view kind) {
    const bool tw = kind == "tw";
    render::SImg card = render::rgrad_card(w, h, tw ? TW_TOP : YT_TOP, tw ? TW_BOTTOM : YT_BOTTOM, RADIUS);
    const screen::StreamCard stream = tw ? screen::read_stream(it) : screen::StreamCard{};
    const screen::VideoCard video = tw ? screen::VideoCard{} : screen::read_video(it);

    if (const auto thumb = thumb_for(v, caches.thumb_cuts, out, tw ? stream.thumb : video.thumb, w, h))
        card.alpha_composite(*thumb);
    // Over the whole width, the card's transparent bottom corners too: they darken with it.
    const double sh = std::trunc(h * SCRIM_SHARE);
    card.alpha_composite(render::scrim(w, sh), {0, h - sh});

    render::ScaledDraw cd = render::sdraw(card);
    const render::Box frame{0, 0, w - 1, h - 1};
    cd.rounded_rectangle(frame, RADIUS, std::nullopt, theme::LINE2);

    if (tw) {
        badge_dark(cd, 8, 8, v.t("AO VIVO"), theme::LIVE);
        if (stream.has_viewers) {
            // Cut, where the badge would be drawn whole, once it outgrows the card's right half: it
            // shares its row with the live badge, which a longer one would cover.
            const std::string shown =
                screen::ell(cd, stream.viewers, screen::font_at(10, screen::FontKind::ui_semibold), w / 2 - 28);
            badge_dark_r(cd, w - 8, 8, shown, theme::LIVE);
        }
        if (stream.boost) {
            badge_gold(cd, 8, 30, screen::fill_placeholder("DROPS %dx", std::to_string(stream.boost_mult)));
            cd.rounded_rectangle(frame, RADIUS, std::nullopt, theme::GOLD, 2);
        }
        title_and_channel(cd, w, h, stream.title, stream.channel, theme::GOLD);
    } else {
        const double cx = std::floor(w / 2);
        const double cy = std::trunc(h * 0.4);
        cd.ellipse({cx - PLAY_R, cy - PLAY_R, cx + PLAY_R, cy + PLAY_R}, theme::YTRED);
        cd.polygon({{cx - 5, cy - 8}, {cx - 5, cy + 8}, {cx + 9, cy}}, WHITE);
        // Whole, however long: it is the card's only badge, so it covers nothing but the picture.
        if (!video.dur.empty()) badge_dark_r(cd, w - 6, 6, video.dur);
        title_and_channel(cd, w, h, video.title, video.channel_line, theme::YTRED);
    }
    return card;
}

}  // namespace veyra::screen
