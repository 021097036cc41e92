// How the news panel and the article view read a news item, and the tag chip both draw.
//
// Fields are read the way the hero reads a slide (`screen::slide_field`), so one item shows the
// same texts in the carousel, the panel and the article: a text as it is; a number or true/false
// in its JSON form; null, a list or an object as a missing field. An item that is not an object
// has nothing to show: the panel leaves it out, and opening one gives an empty article.
//
// Texts drawn on one line (tag, date, titles) are measured on their first NEWS_TEXT_MAX_CHARS
// characters only: a line of the panel or the dialog shows far fewer, and a text of megabytes
// then costs what a sentence does.
//
// Threads: the user-interface thread, like all drawing.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/json_value.hpp"
#include "render/image.hpp"
#include "render/surface.hpp"

namespace veyra::screen {

inline constexpr std::size_t NEWS_TEXT_MAX_CHARS = 1024;

// The chip's colour for a tag compared in lower case: EVT for "evento", LOJA for "loja", BLUE for
// "update" and for any other tag.
[[nodiscard]] render::Rgba news_tag_colour(std::string_view tag);

// The field `key` of a news item as text (see above).
[[nodiscard]] std::string news_field(const json::Value& item, std::string_view key);

// `s` cut to its first NEWS_TEXT_MAX_CHARS characters.
[[nodiscard]] std::string_view news_line_text(std::string_view s);

// A tag chip with its top-left corner at (x, y): a rounded rectangle 16 high, as wide as the tag
// in capitals plus 14, filled with the tag's colour; the capitals inside it; the date 10 to the
// right of it. `tag` is the item's tag, or the default the caller shows for none.
void draw_tag_chip(render::ScaledDraw& d, double x, double y, std::string_view tag, std::string_view date);

}  // namespace veyra::screen
