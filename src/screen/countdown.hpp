// The hero's countdown to a slide's launch: reading the launch moment (ISO 8601) and writing the
// time left in the language on show.
//
// The moment is read in the lenient form of base/iso_time.hpp (a date alone, a time with or
// without seconds and offset, a moment without an offset is UTC).
//
// Threads: pure functions, usable anywhere; the hero calls them on the user-interface thread.
#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/iso_time.hpp"

namespace veyra::screen {

// Longer values are not moments: they are refused before any parsing.
using iso_time::ISO_MAX_LEN;

struct CountdownFormats {
    std::string_view lang;
    std::string_view days;   // filled with whole days and the hours beyond them
    std::string_view hours;  // filled with whole hours and the minutes beyond them
};

// By language; a language that is not listed uses the first, "pt".
inline constexpr std::array<CountdownFormats, 3> COUNTDOWN_FORMATS{{
    {"pt", "Faltam %dd %dh", "Faltam %dh %dmin"},
    {"en", "%dd %dh left", "%dh %dmin left"},
    {"es", "Faltan %dd %dh", "Faltan %dh %dmin"},
}};

using iso_time::Instant;

// The moment `iso` names, in UTC; nullopt for anything that is not one of the forms above.
[[nodiscard]] std::optional<Instant> parse_iso8601(std::string_view iso);

// The time left until `iso` in the language's form ("Faltam 1d 5h", "5h 30min left"), counted in
// whole seconds from `now` with the fraction dropped; nullopt when the value is empty, is not a
// moment, or lies less than one second ahead.
[[nodiscard]] std::optional<std::string> countdown_txt(std::string_view iso, std::string_view lang,
                                                       std::chrono::system_clock::time_point now);
// The same, from the system clock's present.
[[nodiscard]] std::optional<std::string> countdown_txt(std::string_view iso, std::string_view lang = "pt");

}  // namespace veyra::screen
