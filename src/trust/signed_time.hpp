// The moments a signed manifest names ("expira"): ISO 8601 date-times that must say their zone,
// since a moment without one means another instant on every player's machine.
//
// Read in the zoned form of base/iso_time.hpp (YYYY-MM-DDThh:mm:ss[.f...] and "Z" or +-hh:mm).
// A fraction is dropped: the checks count whole seconds.
//
// Threads: pure functions, usable anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veyra::trust {

// Whole seconds since 1970-01-01 UTC of `text`; nullopt for anything that is not one of the forms.
[[nodiscard]] std::optional<std::int64_t> parse_signed_time(std::string_view text);

// `seconds` since 1970-01-01 UTC as "YYYY-MM-DDThh:mm:ssZ", the form the release tool writes.
[[nodiscard]] std::string signed_time_text(std::int64_t seconds);

}  // namespace veyra::trust
