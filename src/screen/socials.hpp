// The footer's social buttons: their keys in screen order (also the keys of the social links and
// the names of the icon files) and the geometry the footer and its tests share.
//
// Threads: constants, usable anywhere.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "render/image.hpp"
#include "render/surface.hpp"
#include "screen/layout.hpp"

namespace veyra::screen {

inline constexpr std::array<std::string_view, 5> SOCIALS{"twitch", "discord", "instagram", "youtube", "site"};

// One button's step along the footer, and the side an icon is reduced to fit (surface pixels).
inline constexpr int SOC_STEP = layout::SB + layout::SOC_GAP;
inline constexpr int SOC_ICON_MAX = 24 * render::SS;

// The button face, which the glyphs also cut their holes with.
inline constexpr render::Rgba SOC_BG{11, 21, 36};

// The status line and the progress bar beneath it, between the last button and the play button.
inline constexpr int STATUS_X = layout::PAD + static_cast<int>(SOCIALS.size()) * SOC_STEP + 8;
inline constexpr int STATUS_RIGHT = layout::CTA.x - 16;
inline constexpr int STATUS_W = STATUS_RIGHT - STATUS_X > 40 ? STATUS_RIGHT - STATUS_X : 40;
inline constexpr int STATUS_Y = layout::FOOT_Y + 13;
inline constexpr int BAR_Y = layout::FOOT_Y + 38;
inline constexpr int BAR_H = 9;

// The colour of each key's drawn glyph; a key not listed draws in theme::MUTED.
extern const std::map<std::string, render::Rgba, std::less<>> SOCIAL_COLOURS;

// Each key's icon file of the social folder reduced to SOC_ICON_MAX, or null where it is missing or
// unreadable; read once, when the window is built.
[[nodiscard]] std::map<std::string, std::shared_ptr<const render::Image>, std::less<>> load_social_icons();

// The drawn mark of `key` in the middle of the s x s button at (x, y), for a key without icon.
void social_glyph(render::ScaledDraw& d, std::string_view key, double x, double y, double s);

static_assert(STATUS_X == 289 && STATUS_W == 473 && BAR_Y == 632);

}  // namespace veyra::screen
