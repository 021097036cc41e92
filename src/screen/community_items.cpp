/*
 * Reduces one JSON feed item to the strings, flags and counts a card draws. read_stream and
 * read_video fetch text members through text_of, which makes a missing or mistyped member an empty
 * text, so one emptiness test picks each fallback. Shown texts are then cut by card_text, while
 * thumb is copied whole. No state is kept between calls.
 */
#include "screen/community_items.hpp"

#include <cmath>
#include <limits>

#include "base/json_text.hpp"
#include "base/utf8.hpp"
#include "screen/number_text.hpp"

namespace veyra::screen {

namespace {

constexpr std::int64_t DEFAULT_MULT = 2;

// The member `key` when it is a JSON text; the empty text otherwise.
std::string_view text_of(const json::Value& item, std::string_view key) {
    const json::Value* v = item.find(key);
    if (v == nullptr) return {};
    const std::string* s = v->if_string();
    // The view points into the item's own string, so it must not outlive the item; the readers
    // copy it.
    return s != nullptr ? std::string_view(*s) : std::string_view();
}

// Limits are applied before the cast because converting a double outside the integer's range is
// undefined: 3e9 becomes 2147483647.
std::int64_t held(double whole) {
    constexpr auto lo = static_cast<double>(std::numeric_limits<std::int32_t>::min());
    constexpr auto hi = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    if (whole < lo) return static_cast<std::int64_t>(lo);
    if (whole > hi) return static_cast<std::int64_t>(hi);
    return static_cast<std::int64_t>(whole);
}

std::int64_t multiplier(const json::Value* v) {
    if (v == nullptr) return DEFAULT_MULT;
    std::int64_t m = 0;
    if (const double* n = v->if_number()) {
        m = held(std::trunc(*n));
    } else if (const std::string* s = v->if_string()) {
        const auto parsed = screen::whole_number(*s);
        if (!parsed) return DEFAULT_MULT;
        // A count of more digits than a double holds is beyond the limits anyway.
        const double magnitude = parsed->second.size() > 15 ? 1e300 : std::stod(parsed->second);
        m = held(parsed->first == "-" ? -magnitude : magnitude);
    }
    // Catches fractions cut to zero as well: 0.5 gives 2, while -3.7 stays -3.
    return m == 0 ? DEFAULT_MULT : m;
}

std::string duration(const json::Value* v) {
    if (v == nullptr) return {};
    if (const std::string* s = v->if_string()) return card_text(*s, CARD_TEXT_MAX, true);
    if (v->is_number()) return json::write(*v);
    return {};
}

}  // namespace

std::string card_text(std::string_view s, std::size_t max_chars, bool one_line) {
    std::string out;
    std::size_t pos = 0;
    // Counts code points while pos moves in bytes, so the cut never splits a character.
    for (std::size_t n = 0; n < max_chars && pos < s.size(); ++n) {
        const std::size_t start = pos;
        const auto c = utf8::next(s, pos);
        if (!c) break;
        if (one_line && (*c < 0x20 || *c == 0x7f)) {
            out += ' ';
        } else {
            // Copies the source bytes as they are, without encoding the code point again.
            out.append(s.substr(start, pos - start));
        }
    }
    return out;
}

StreamCard read_stream(const json::Value& item) {
    StreamCard card;
    card.thumb = std::string(text_of(item, "thumb"));
    card.title = card_text(text_of(item, "title"), CARD_TEXT_MAX, false);
    std::string_view name = text_of(item, "display");
    if (name.empty()) name = text_of(item, "login");
    card.channel = name.empty() ? std::string("canal") : card_text(name, CARD_TEXT_MAX, true);
    // Null is ruled out before fmtnum, so it counts as a missing member.
    if (const json::Value* v = item.find("viewers"); v != nullptr && !v->is_null()) {
        card.viewers = card_text(fmtnum(*v), CARD_TEXT_MAX, true);
        card.has_viewers = !card.viewers.empty();
    }
    if (const json::Value* v = item.find("boost")) card.boost = json::truthy(*v);
    card.boost_mult = multiplier(item.find("boost_mult"));
    return card;
}

VideoCard read_video(const json::Value& item) {
    VideoCard card;
    card.thumb = std::string(text_of(item, "thumb"));
    card.title = card_text(text_of(item, "titulo"), CARD_TEXT_MAX, false);
    const std::string_view canal = text_of(item, "canal");
    card.channel_line = canal.empty() ? std::string("canal") : card_text(canal, CARD_TEXT_MAX, true);
    const std::string_view data = text_of(item, "data");
    // Each part is cut before joining, so the line can reach 400 + 3 + 400 = 803 code points.
    if (!data.empty()) card.channel_line += " \u00b7 " + card_text(data, CARD_TEXT_MAX, true);
    card.dur = duration(item.find("dur"));
    return card;
}

}  // namespace veyra::screen
