/*
 * Converts between zoned time text and whole UTC seconds, rounding days down so that moments
 * before 1970 keep a non-negative time of day.
 */
#include "trust/signed_time.hpp"

#include <chrono>
#include <cstdio>

#include "base/iso_time.hpp"

namespace veyra::trust {

std::optional<std::int64_t> parse_signed_time(std::string_view text) {
    const std::optional<iso_time::Instant> at = iso_time::parse(text, iso_time::Form::zoned);
    if (!at) return std::nullopt;
    // The checks count whole seconds: a fraction is dropped.
    return std::chrono::floor<std::chrono::seconds>(*at).time_since_epoch().count();
}

std::string signed_time_text(std::int64_t seconds) {
    using namespace std::chrono;
    // Plain division truncates toward zero, so negatives are shifted first: -1 gives (-1 - 86399)
    // / 86400 = -1, which leaves in_day at 86399 and prints 1969-12-31T23:59:59Z.
    const std::int64_t day_count = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const std::int64_t in_day = seconds - day_count * 86400;
    const year_month_day date{sys_days{days{day_count}}};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(in_day / 3600), static_cast<int>(in_day % 3600 / 60), static_cast<int>(in_day % 60));
    return text;
}

}  // namespace veyra::trust
