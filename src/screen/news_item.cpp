/*
 * Gives a news item its tag colour, field texts and chip, borrowing field reading, capitals and
 * cutting from the hero card's helpers so that both treat feed values alike.
 */
#include "screen/news_item.hpp"

#include "base/utf8.hpp"
#include "screen/fonts.hpp"
#include "screen/hero_card.hpp"
#include "screen/text_fit.hpp"
#include "screen/theme.hpp"

namespace veyra::screen {

namespace {

constexpr render::Rgba CHIP_TEXT{240, 246, 255};

}  // namespace

render::Rgba news_tag_colour(std::string_view tag) {
    if (utf8::equals_ascii_lower(tag, "evento")) return theme::EVT;
    if (utf8::equals_ascii_lower(tag, "loja")) return theme::LOJA;
    return theme::BLUE;
}

std::string news_field(const json::Value& item, std::string_view key) {
    return slide_field(item, key);
}

std::string_view news_line_text(std::string_view s) {
    return first_chars(s, NEWS_TEXT_MAX_CHARS);
}

void draw_tag_chip(render::ScaledDraw& d, double x, double y, std::string_view tag, std::string_view date) {
    const render::Font& tag_font = screen::font_at(9, screen::FontKind::ui_semibold);
    // Cut before capitals and measuring, so a huge tag costs little.
    const std::string caps = upper(news_line_text(tag));
    const double tw = screen::_tw(d, caps, tag_font);
    // The measured width sets both positions: with x 100 and tw 30 the chip ends at 144 and the
    // date starts at 154.
    d.rounded_rectangle({x, y, x + 14 + tw, y + 16}, 4, news_tag_colour(tag));
    d.text({x + 7, y + 3}, caps, tag_font, CHIP_TEXT);
    if (!date.empty()) d.text({x + 24 + tw, y + 3}, news_line_text(date), screen::font_at(11), theme::MUTED2);
}

}  // namespace veyra::screen
