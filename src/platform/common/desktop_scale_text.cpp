/*
 * Turns desktop settings given as text into a scale factor; both parsers trim blanks first and
 * accept a number only when it fills the whole value.
 */
#include "platform/common/desktop_scale_text.hpp"

#include <charconv>

namespace veyra::platform {

namespace {

// A carriage return is cut only at the end, where a CRLF line leaves it.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::optional<double> xft_dpi_scale(std::string_view resources) {
    constexpr std::string_view name = "Xft.dpi";
    std::optional<double> found;
    while (!resources.empty()) {
        const std::size_t end = resources.find('\n');
        std::string_view line = resources.substr(0, end);
        // Without a further newline the rest was the last line, and emptying the view ends the
        // loop.
        resources = end == std::string_view::npos ? std::string_view{} : resources.substr(end + 1);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || trimmed(line.substr(0, colon)) != name) continue;
        const std::string_view value = trimmed(line.substr(colon + 1));
        double dpi = 0;
        // Independent of the locale: "144" gives 144 / 96 = 1.5, while "144x" stops early and
        // leaves an earlier result standing.
        const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), dpi);
        // The last entry wins, as in the resource database itself.
        if (error == std::errc{} && stop == value.data() + value.size() && dpi > 0) found = dpi / 96.0;
    }
    return found;
}

std::optional<double> gdk_scale(std::string_view value) {
    value = trimmed(value);
    int scale = 0;
    const auto [stop, error] = std::from_chars(value.data(), value.data() + value.size(), scale);
    // "2" gives 2.0; "1.5" stops at the dot and "0" is below 1, so both are refused.
    if (value.empty() || error != std::errc{} || stop != value.data() + value.size() || scale < 1) return std::nullopt;
    return static_cast<double>(scale);
}

}  // namespace veyra::platform
