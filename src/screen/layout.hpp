// The window's geometry in logical pixels. Zones take their rectangles from here.
#pragma once

namespace veyra::layout {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
};

inline constexpr int W = 1000;
inline constexpr int H = 668;
inline constexpr int PAD = 16;
inline constexpr int BAR_H = 72;
inline constexpr int WB = 42;
inline constexpr Rect BTN_CLOSE{W - PAD - WB, 15, WB, WB};
inline constexpr Rect BTN_MIN{W - PAD - 2 * WB - 9, 15, WB, WB};
inline constexpr Rect BTN_LANG{W - PAD - 3 * WB - 18, 15, WB, WB};

// The world pill of the title bar, and the server list that opens under it.
inline constexpr int PILL_W = 200;
inline constexpr Rect PILL{BTN_LANG.x - 9 - PILL_W, 15, PILL_W, WB};
inline constexpr int DROP_W = 272;

// First row: the hero carousel and the news panel.
inline constexpr int ROW1_Y = BAR_H + PAD;
inline constexpr int ROW1_H = 264;
inline constexpr int NEWS_W = 330;
inline constexpr Rect HERO{PAD, ROW1_Y, W - 2 * PAD - NEWS_W - PAD, ROW1_H};
inline constexpr Rect NEWS{HERO.x + HERO.w + PAD, ROW1_Y, NEWS_W, ROW1_H};

// Second row: the community zone across the width.
inline constexpr int ROW2_Y = ROW1_Y + ROW1_H + PAD;
inline constexpr int ROW2_H = 210;
inline constexpr Rect COMM{PAD, ROW2_Y, W - 2 * PAD, ROW2_H};

// The footer, with the play button at its right and the social buttons.
inline constexpr int FOOT_Y = ROW2_Y + ROW2_H + PAD;
inline constexpr int FOOT_H = H - FOOT_Y;
inline constexpr int CTA_W = 206;
inline constexpr int CTA_H = 60;
inline constexpr Rect CTA{W - PAD - CTA_W, FOOT_Y + (FOOT_H - CTA_H) / 2, CTA_W, CTA_H};
inline constexpr int SB = 44;
inline constexpr int SOC_GAP = 9;
inline constexpr int SOC_Y = FOOT_Y + (FOOT_H - SB) / 2;

// The canvas colour behind the frame.
inline constexpr unsigned GROUND_RGB = 0x080d12;

static_assert(BTN_CLOSE.x == 942 && BTN_MIN.x == 891 && BTN_LANG.x == 840 && PILL.x == 631);
static_assert(HERO.w == 622 && NEWS.x == 654 && ROW2_Y == 368 && FOOT_Y == 594 && FOOT_H == 74);
static_assert(CTA.x == 778 && CTA.y == 601 && SOC_Y == 609);

}  // namespace veyra::layout
