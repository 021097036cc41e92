/*
 * Splits a text that holds one whole number into its sign and its significant digits, both kept as
 * text, so that no integer type limits the count's size.
 */
#include "screen/number_text.hpp"

#include "base/utf8.hpp"

namespace veyra::screen {

namespace {

// More digits than this are not a count; such a text is shown as it is.
constexpr std::size_t MAX_DIGITS = 4300;

}  // namespace

std::optional<std::pair<std::string_view, std::string>> whole_number(std::string_view text) {
    if (!utf8::is_valid(text)) return std::nullopt;
    std::string_view s = utf8::strip(text);
    std::string_view sign;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        if (s.front() == '-') sign = "-";
        s.remove_prefix(1);
    }
    std::string digits;
    bool last_was_digit = false;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            digits += c;
            last_was_digit = true;
        } else if (c == '_' && last_was_digit) {
            // Clearing the flag makes "1__000" fail at the second underscore, and "1_" fail after
            // the loop.
            last_was_digit = false;
        } else {
            return std::nullopt;
        }
    }
    // Leading zeros still count towards the limit here.
    if (digits.empty() || !last_was_digit || digits.size() > MAX_DIGITS) return std::nullopt;
    const std::size_t first = digits.find_first_not_of('0');
    // For "-000" the minus goes too, so zero has one form.
    if (first == std::string::npos) return std::make_pair(std::string_view(), std::string("0"));
    return std::make_pair(sign, digits.substr(first));
}

}  // namespace veyra::screen
