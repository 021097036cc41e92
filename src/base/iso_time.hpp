// Moments written in ISO 8601, read in one place for every reader of them: the hero's countdown
// (lenient: what a feed's editor may type) and the signed manifest's expiry (strict: a moment that
// says its zone, since one without a zone is another instant on every player's machine).
//
// Lenient, and nothing else (no locale is involved, only ASCII digits count):
//   YYYY-MM-DD                       a date alone: midnight of that day
//   YYYY-MM-DD<sep>hh:mm             <sep> is "T", "t" or one blank
//   YYYY-MM-DD<sep>hh:mm:ss
//   YYYY-MM-DD<sep>hh:mm:ss.f...     a fraction of any length ("." or ","), kept to microseconds
// each form with a time optionally followed by "Z" (or "z"), +hh:mm, -hh:mm, +hhmm or +hh; a
// moment without an offset is UTC.
// Zoned, and nothing else:
//   YYYY-MM-DDThh:mm:ss[.f...]Z      "T" or "t", "Z" or "z"
//   YYYY-MM-DDThh:mm:ss[.f...]+hh:mm or -hh:mm
// In both, years run from 0001 to 9999, every field is range-checked (hours 00-23, minutes and
// seconds 00-59, days within their month, offsets within +-23:59), and a text longer than
// ISO_MAX_LEN is refused before any reading.
//
// Threads: pure functions, usable anywhere.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

namespace veyra::iso_time {

inline constexpr std::size_t ISO_MAX_LEN = 64;

enum class Form { lenient, zoned };

using Instant = std::chrono::sys_time<std::chrono::microseconds>;

// The moment `text` names, in UTC; nullopt for anything that is not one of the form's shapes.
[[nodiscard]] std::optional<Instant> parse(std::string_view text, Form form);

}  // namespace veyra::iso_time
