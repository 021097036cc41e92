/*
 * Turns a launch moment given as text into a short phrase for the time left. The whole seconds
 * from now to the parsed instant are split into days, hours and minutes, and two neighbouring
 * units fill the language's pattern.
 */
#include "screen/countdown.hpp"

#include <cstdint>

namespace veyra::screen {

namespace {

// Each "%d" takes the next value, unpadded, so 5 minutes gives "5min"; a third one, or any other
// "%", is copied as it stands.
std::string fill(std::string_view pattern, std::int64_t first, std::int64_t second) {
    std::string out;
    const std::int64_t values[] = {first, second};
    std::size_t used = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'd' && used < 2) {
            out += std::to_string(values[used++]);
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

// The match is exact, so "en-US" also falls back to the first entry.
const CountdownFormats& formats_for(std::string_view lang) {
    for (const CountdownFormats& f : COUNTDOWN_FORMATS) {
        if (f.lang == lang) return f;
    }
    return COUNTDOWN_FORMATS[0];
}

}  // namespace

std::optional<Instant> parse_iso8601(std::string_view iso) {
    return iso_time::parse(iso, iso_time::Form::lenient);
}

std::optional<std::string> countdown_txt(std::string_view iso, std::string_view lang,
                                         std::chrono::system_clock::time_point now) {
    const std::optional<Instant> at = parse_iso8601(iso);
    if (!at) return std::nullopt;
    using namespace std::chrono;
    // Whole seconds toward zero; microseconds keep far years clear of the clock's own range.
    const auto left = duration_cast<seconds>(*at - floor<microseconds>(now)).count();
    if (left <= 0) return std::nullopt;
    // With 106200 seconds left, d is 1, h is 5 and m is 30: the days form shows 1 and 5 and drops
    // the minutes.
    const std::int64_t d = left / 86400;
    const std::int64_t h = left % 86400 / 3600;
    const std::int64_t m = left % 3600 / 60;
    const CountdownFormats& f = formats_for(lang);
    return d > 0 ? fill(f.days, d, h) : fill(f.hours, h, m);
}

std::optional<std::string> countdown_txt(std::string_view iso, std::string_view lang) {
    return countdown_txt(iso, lang, std::chrono::system_clock::now());
}

}  // namespace veyra::screen
