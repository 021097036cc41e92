// The two members of a signed manifest that give releases an order and an end: "serie", a whole
// number that only grows from one release to the next, and "expira", the moment after which the
// manifest is no longer to be trusted. A manifest may carry neither: launchers and servers that
// predate them keep working.
//
// Threads: pure functions, usable anywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "base/json_value.hpp"

namespace veyra::trust {

// A JSON number is a double: past 2^53 two neighbouring whole numbers read as one.
inline constexpr std::uint64_t MAX_SERIE = (1ULL << 53U) - 1;

// How long past its "expira" a manifest is still trusted: players' clocks are wrong by hours
// (a clock kept on local time while the system takes it for UTC is off by up to 14 hours), and a
// launcher that stops updating over that is worse than one that trusts a release a day longer.
inline constexpr std::int64_t EXPIRY_TOLERANCE_SECONDS = 24 * 3600;

struct ReleaseOrder {
    std::optional<std::uint64_t> serie;
    std::optional<std::int64_t> expira;  // whole seconds since 1970-01-01 UTC
    std::string expira_text;             // as signed, for the log
};

// The members of `manifest` (an object). Throws UnreadableEnvelope when "serie" is present but not
// a whole number from 0 to MAX_SERIE, or "expira" is present but not a moment of signed_time.hpp.
[[nodiscard]] ReleaseOrder release_order_of(const json::Value& manifest);

}  // namespace veyra::trust
