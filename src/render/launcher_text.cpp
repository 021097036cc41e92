// The launcher's two text operations that use none of its state.
#include <charconv>
#include <cmath>
#include <string>

#include "net/utf8.hpp"
#include "render/text_fit.hpp"
#include "shell/launcher.hpp"

namespace veyra {

namespace {

// More digits than this are not a count; such a text is shown as it is.
constexpr std::size_t MAX_DIGITS = 4300;

// "-1234567" -> "-1.234.567".
std::string group_digits(std::string_view sign, std::string_view digits) {
    std::string out(sign);
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return out;
}

// A whole decimal number as text: blanks around it, an optional sign, digits with single "_"
// between them. The sign and the digits without leading zeros; nullopt when it is not one.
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
            last_was_digit = false;
        } else {
            return std::nullopt;
        }
    }
    if (digits.empty() || !last_was_digit || digits.size() > MAX_DIGITS) return std::nullopt;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return std::make_pair(std::string_view(), std::string("0"));
    return std::make_pair(sign, digits.substr(first));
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
        sign = text == "0" ? "" : "-";
    }
    return group_digits(sign, text);
}

}  // namespace

std::vector<std::string> Launcher::_wrap_n(const render::ScaledDraw& d, std::string_view s, const render::Font& f,
                                           double maxw) {
    return render::wrap_greedy(d, s, f, maxw, std::nullopt);
}

std::string Launcher::_fmtnum(const json::Value& n) {
    if (const double* number = n.if_number()) return format_number(*number);
    if (const bool* flag = n.if_bool()) return *flag ? "1" : "0";
    if (const std::string* text = n.if_string()) {
        if (auto parsed = whole_number(*text)) return group_digits(parsed->first, parsed->second);
        return *text;
    }
    // Nothing, a list or an object: no count to show.
    return {};
}

}  // namespace veyra
