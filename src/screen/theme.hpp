// The screen's palette, beside the layout it is drawn in. Colours are opaque RGB; zones that need
// translucency give their own alpha.
//
// Threads: constants, usable anywhere.
#pragma once

#include "render/image.hpp"
#include "screen/layout.hpp"

namespace veyra::theme {

using render::Rgba;

inline constexpr Rgba GROUND{8, 13, 18};
inline constexpr Rgba GROUND2{5, 10, 14};
inline constexpr Rgba SURFA{16, 25, 35};
inline constexpr Rgba SURF3{22, 33, 46};
inline constexpr Rgba LINE{40, 53, 68};
inline constexpr Rgba LINE2{52, 70, 92};
inline constexpr Rgba GOLD{232, 184, 62};
inline constexpr Rgba GOLDL{255, 217, 106};
inline constexpr Rgba GOLDD{156, 122, 43};
inline constexpr Rgba BLUE{22, 119, 200};
inline constexpr Rgba BLUEB{39, 167, 255};
inline constexpr Rgba TEXT{243, 238, 220};
inline constexpr Rgba MUTED{154, 166, 184};
inline constexpr Rgba MUTED2{99, 112, 134};
inline constexpr Rgba LIVE{229, 72, 77};
inline constexpr Rgba EVT{232, 147, 62};
inline constexpr Rgba LOJA{154, 124, 230};
inline constexpr Rgba YTRED{255, 0, 51};
inline constexpr Rgba GOOD{57, 192, 122};

// The window's canvas and the drawn ground are one colour.
static_assert(((unsigned{GROUND.r} << 16) | (unsigned{GROUND.g} << 8) | GROUND.b) == layout::GROUND_RGB);

// `a` with its alpha replaced.
constexpr Rgba with_alpha(Rgba c, std::uint8_t a) {
    return {c.r, c.g, c.b, a};
}

}  // namespace veyra::theme
