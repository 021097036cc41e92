/*
 * Decodes, checks, trims and encodes UTF-8 by hand. next is the single place where validity is
 * decided: is_valid and strip both walk the text through it, one code point at a time. append is
 * its inverse for scalar values, while equals_ascii_lower works on plain bytes.
 */
#include "base/utf8.hpp"

namespace veyra::utf8 {

// The lead byte gives the length, its payload bits and the smallest code point that needs that
// length; each continuation byte then adds six bits. For C3 A9, the lead leaves 3, and 3 << 6 |
// 0x29 gives U+00E9.
std::optional<char32_t> next(std::string_view text, std::size_t& pos) {
    if (pos >= text.size()) return std::nullopt;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    int length = 0;
    char32_t cp = 0;
    char32_t min = 0;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1Fu;
        min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0Fu;
        min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07u;
        min = 0x10000;
    } else {
        return std::nullopt;
    }
    // A sequence cut off by the end of the text is refused before its missing bytes are read.
    if (pos + static_cast<std::size_t>(length) > text.size()) return std::nullopt;
    for (int i = 1; i < length; ++i) {
        const unsigned char c = byte(pos + static_cast<std::size_t>(i));
        if ((c & 0xC0u) != 0x80u) return std::nullopt;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    // Catches what the lead byte alone lets through: E0 80 80 is overlong (0 is below 0x800), ED
    // A0 80 gives the surrogate D800, and F4 90 80 80 gives 0x110000. pos moves only after this
    // check, so a failure leaves it unchanged.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    pos += static_cast<std::size_t>(length);
    return cp;
}

bool is_valid(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        // This tests whether a code point was decoded, not its value, so a NUL character counts as
        // valid.
        if (!next(text, pos)) return false;
    }
    return true;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

std::string_view strip(std::string_view text) {
    std::size_t begin = 0;
    std::size_t content_end = 0;
    bool seen_content = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> c = next(text, pos);
        if (!c) return text.substr(begin);  // invalid input: callers validate first
        if (!is_space(*c)) {
            if (!seen_content) begin = start;
            seen_content = true;
            // Moves past each non-space character, so inner spaces are kept and only the trailing
            // run is cut: " a b " ends after the b.
            content_end = pos;
        }
    }
    if (!seen_content) return {};
    return text.substr(begin, content_end - begin);
}

// The lead byte carries the top bits and each later byte six more: U+20AC becomes E2 82 AC.
void append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Only `text` is lowered, so a capital in `lower` never matches; bytes outside ASCII must be
// identical.
bool equals_ascii_lower(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower[i]) return false;
    }
    return true;
}

}  // namespace veyra::utf8
