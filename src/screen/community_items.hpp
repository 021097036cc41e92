// What a stream or video card shows, read from one feed item. The feeds come from the web site and
// may hold anything, so every field is read here, once, by one rule, and the card only draws:
//   - An item that is not an object reads like an object without fields: a card with the
//     defaults ("canal", no title, no badges, no thumbnail).
//   - Texts (`thumb`, `title`, `titulo`, `display`, `login`, `canal`, `data`) count only when they
//     are JSON texts; any other type counts as missing.
//   - `dur` is a text, or a number written as JSON writes it ("754", "7.5"); anything else, or the
//     empty text, shows no badge.
//   - `viewers`: present and not null gives a badge with `fmtnum` of it (a number cut to a whole
//     number and grouped, a text as `fmtnum` reads it); when that gives no text at all (a list,
//     an object) there is no badge.
//   - `boost` is tested for truth: true, a number other than 0, a non-empty text, list or object.
//   - `boost_mult`: a number cut toward zero, or a text that reads as a whole number; 0, any other
//     type or text gives 2. Values beyond what a 32-bit count holds are held at its limits.
//   - Texts longer than CARD_TEXT_MAX code points are cut there before they are measured: a card
//     shows far fewer, and a text of megabytes must not be measured and shaped at every frame.
//     One-line texts have their control characters (line breaks, tabs...) shown as blanks.
//
// Threads: any (pure functions); the screen calls them on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/json_value.hpp"

namespace veyra::screen {

inline constexpr std::size_t CARD_TEXT_MAX = 400;

struct StreamCard {
    std::string thumb;
    std::string title;
    std::string channel;  // display, else login, else "canal"
    bool has_viewers = false;
    std::string viewers;  // the badge's text when has_viewers
    bool boost = false;
    std::int64_t boost_mult = 2;
};

struct VideoCard {
    std::string thumb;
    std::string title;
    std::string channel_line;  // canal (else "canal"), then " · " and data when there is one
    std::string dur;           // empty: no badge
};

[[nodiscard]] StreamCard read_stream(const json::Value& item);
[[nodiscard]] VideoCard read_video(const json::Value& item);

// `s` cut after `max_chars` code points (or at its first invalid byte); with `one_line`, control
// characters become blanks.
[[nodiscard]] std::string card_text(std::string_view s, std::size_t max_chars, bool one_line);

}  // namespace veyra::screen
