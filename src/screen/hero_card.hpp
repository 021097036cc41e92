// What the hero card is made of besides its drawing order: the look each slide tag gives, how a
// slide's fields are read whatever their JSON type, text fitting that stays cheap on texts of any
// length, and the card's backdrop (art or gradient, veil, scrim, corners).
//
// How slide fields of an unexpected type are read (`slide_field`): a text as it is; a number or
// true/false in its JSON form ("2026", "2.5", "true"); null, a list or an object as the empty text,
// which is the same as a missing field. `lancamento` is read the same way, so only a text can
// hold a moment.
//
// Threads: the user-interface thread (the backdrops are kept in an unlocked cache), except
// build_art_backdrop, which works on images it is given and may run on any thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_value.hpp"
#include "render/font.hpp"
#include "render/image.hpp"
#include "render/surface.hpp"
#include "screen/layout.hpp"

namespace veyra::screen {

// The card's size in surface pixels.
inline constexpr int HERO_SW = layout::HERO.w * render::SS;
inline constexpr int HERO_SH = layout::HERO.h * render::SS;

// Texts are cut to this many characters before they are measured: far more than a line of the
// card can show, and a text of megabytes then costs what a sentence does.
inline constexpr std::size_t HERO_TEXT_MAX_CHARS = 1024;
// The badge is measured one character at a time, so its text is held much shorter.
inline constexpr std::size_t HERO_BADGE_MAX_CHARS = 40;

struct TagStyle {
    render::Rgba top;  // the card's gradient without art
    render::Rgba bottom;
    render::Rgba badge;
};

// The style of a tag compared in lower case: "evento", "loja", "update", or the default for any
// other tag and for none.
[[nodiscard]] const TagStyle& tag_style(std::string_view tag);

// The field `key` of a slide as text, as described above; empty when `slide` is not an object.
[[nodiscard]] std::string slide_field(const json::Value& slide, std::string_view key);

// `s` in capitals: ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters ("ß" becomes
// "SS"); other characters and bytes that are not UTF-8 stay as they are.
[[nodiscard]] std::string upper(std::string_view s);

// `s` for a single line: line breaks and tabs read as blanks.
[[nodiscard]] std::string one_line(std::string_view s);

// The first `n` characters of `s` (a byte that is not UTF-8 counts as one character).
[[nodiscard]] std::string_view first_chars(std::string_view s, std::size_t n);

// `ell` and `wrap2` for a text of any length: the same result as on the whole text for anything a
// card line can hold, measured on its first HERO_TEXT_MAX_CHARS characters only. A text cut there
// always ends with the ellipsis.
[[nodiscard]] std::string ell_long(const render::ScaledDraw& d, std::string_view s, const render::Font& f, double maxw);
[[nodiscard]] std::vector<std::string> wrap2_long(const render::ScaledDraw& d, std::string_view s,
                                                  const render::Font& f, double maxw);

// The badge's text: the tag in capitals ("DESTAQUE" without a tag), on one line and at most
// HERO_BADGE_MAX_CHARS characters, the last of them an ellipsis when it was cut.
[[nodiscard]] std::string badge_text(std::string_view tag);

// A transparent w x h image whose column x is (6, 10, 18) with alpha
// int(strength * max(0, 1 - x / (w * reach))).
[[nodiscard]] render::Image hero_veil(int w, int h, double strength, double reach);

// The card before its texts, at surface size: a copy of `art` (cut or padded to the card's size)
// or the style's gradient card, then the veil and the scrim; with art, the art's alpha at the end
// so that its rounded corners stay clear. Built once per art layer or style and kept; the
// reference is good until the next call.
[[nodiscard]] const render::Image& hero_backdrop(const std::shared_ptr<const render::Image>& art,
                                                 const TagStyle& style);

// The backdrop hero_backdrop makes for an art layer, made anew and not kept: the start-up builds
// it beside the art layers, before the layer has its final owner.
[[nodiscard]] render::Image build_art_backdrop(const render::Image& art);

// Keeps `backdrop`, made by build_art_backdrop from *art, as hero_backdrop's entry for `art`.
void keep_art_backdrop(const std::shared_ptr<const render::Image>& art, render::Image backdrop);

}  // namespace veyra::screen
