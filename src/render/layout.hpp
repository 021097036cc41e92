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
inline constexpr int CTA_W = 206;
inline constexpr int CTA_H = 60;
inline constexpr Rect CTA{778, 601, CTA_W, CTA_H};

// The canvas colour behind the frame.
inline constexpr unsigned GROUND_RGB = 0x080d12;

}  // namespace veyra::layout
