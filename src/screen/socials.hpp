// The footer's social buttons: their keys in screen order (also the keys of the social links and
// the names of the icon files) and the geometry the footer and its tests share.
//
// Threads: constants, usable anywhere.
#pragma once

#include <array>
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

static_assert(STATUS_X == 289 && STATUS_W == 473 && BAR_Y == 632);

}  // namespace veyra::screen
