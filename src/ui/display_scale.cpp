/*
 * Turns a scale setting into a bounded factor and applies it to lengths, pointer positions and
 * window placement. The variable's text and the desktop's number both end in fit, which rejects or
 * clamps them, and a rejection becomes 1.0 in sane_scale and chosen_scale. The conversions use the
 * scale they are given unchecked, so it must already be positive.
 */
#include "ui/display_scale.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

namespace veyra::ui {

namespace {

// Division truncates toward zero, so a window larger than the screen needs the correction: -5 / 2
// is -2 and becomes -3.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::optional<double> fit(double value) {
    if (!std::isfinite(value) || value <= 0 || value > NONSENSE_SCALE) return std::nullopt;
    return std::clamp(value, MIN_SCALE, MAX_SCALE);
}

}  // namespace

std::optional<double> parse_scale(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // Decimal notation only: "0x2" or "inf" are no scale anyone means.
    for (const char c : text) {
        if ((c < '0' || c > '9') && c != '.' && c != '-' && c != '+') return std::nullopt;
    }
    // from_chars takes a leading minus but no plus. One plus is dropped, so "+-2" reads as -2 and
    // fit rejects it.
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return fit(value);
}

double sane_scale(std::optional<double> desktop) {
    if (!desktop) return 1.0;
    return fit(*desktop).value_or(1.0);
}

double chosen_scale(const std::optional<std::string_view>& variable, std::optional<double> desktop) {
    if (variable) return parse_scale(*variable).value_or(1.0);
    return sane_scale(desktop);
}

int to_window_pixels(double logical, double scale) { return static_cast<int>(std::lround(logical * scale)); }

Size to_window_pixels(Size logical, double scale) {
    return {to_window_pixels(logical.width, scale), to_window_pixels(logical.height, scale)};
}

int to_logical(int pixel, double scale) {
    // At 1.25, pixel 4 gives 4.5 / 1.25 = 3.6, hence 3. Floor keeps pixel -1 at -1, where a bare
    // cast would give 0.
    return static_cast<int>(std::floor((static_cast<double>(pixel) + 0.5) / scale));
}

PointerEvent to_logical(const PointerEvent& event, double scale) {
    return {to_logical(event.x, scale), to_logical(event.y, scale), event.screen_x, event.screen_y};
}

Placement centred_placement(Size screen, Size logical, double scale) {
    const Size size = to_window_pixels(logical, scale);
    return {floor_div(screen.width - size.width, 2), floor_div(screen.height - size.height, 3), size};
}

}  // namespace veyra::ui
