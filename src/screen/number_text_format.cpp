/*
 * Turns a JSON value into the text of a count. Numbers are cut to whole ones and texts are parsed
 * by whole_number, and both then go through the same digit grouping, so 1234567 and "1_234_567"
 * show alike. It also holds the form of word wrapping that has no line limit.
 */
#include <charconv>
#include <cmath>
#include <string>

#include "base/utf8.hpp"
#include "screen/number_text.hpp"
#include "screen/text_fit.hpp"

namespace veyra::screen {

namespace {

// "-1234567" -> "-1.234.567".
std::string group_digits(std::string_view sign, std::string_view digits) {
    std::string out(sign);
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A point goes in wherever the digits left make full threes: in "1234567" before index 1,
        // with 6 left, and before index 4, with 3 left.
        if (i > 0 && (n - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

std::string format_number(double n) {
    if (std::isnan(n)) return "nan";
    if (std::isinf(n)) return n < 0 ? "-inf" : "inf";
    const double whole = std::trunc(n);
    // The largest double has 309 digits.
    char buffer[400];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, whole, std::chars_format::fixed, 0);
    if (error != std::errc()) return {};
    std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    std::string_view sign;
    if (text.front() == '-') {
        text.remove_prefix(1);
        // -0.4 is cut to minus zero, which prints as "-0"; its sign is dropped.
        sign = text == "0" ? "" : "-";
    }
    return group_digits(sign, text);
}

}  // namespace

std::vector<std::string> wrap_n(const render::ScaledDraw& d, std::string_view s, const render::Font& f, double maxw) {
    return wrap_greedy(d, s, f, maxw, std::nullopt);
}

std::string fmtnum(const json::Value& n) {
    if (const double* number = n.if_number()) return format_number(*number);
    if (const bool* flag = n.if_bool()) return *flag ? "1" : "0";
    if (const std::string* text = n.if_string()) {
        if (auto parsed = whole_number(*text)) return group_digits(parsed->first, parsed->second);
        return *text;
    }
    // Nothing, a list or an object: no count to show.
    return {};
}

}  // namespace veyra::screen
