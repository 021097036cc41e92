// The screen's kinds of text and the faces they are drawn in: the display face (Cinzel, Bold below
// 15 logical pixels and Black from there) and the interface face (Inter) in its semibold and
// regular instances. Where a face's file cannot be read, the system's interface face stands in,
// bold for the display and semibold kinds.
//
// Threads: the user-interface thread, like the font cache (font_at); font_face and fresh_font_at
// anywhere.
#pragma once

#include <cstdint>
#include <memory>

#include "render/font.hpp"
#include "render/fonts.hpp"

namespace veyra::screen {

enum class FontKind : std::uint8_t { display, ui_semibold, ui };

// The face `kind` is drawn in at `sz`.
[[nodiscard]] render::FontFace font_face(FontKind kind, double sz);

// The frame's font of `kind` at `sz` (render::pil_font of its face).
[[nodiscard]] render::Font& font_at(double sz, FontKind kind = FontKind::ui);

// The same font, but a new object of the caller's own (render::fresh_font).
[[nodiscard]] std::shared_ptr<render::Font> fresh_font_at(double sz, FontKind kind = FontKind::ui);

}  // namespace veyra::screen
