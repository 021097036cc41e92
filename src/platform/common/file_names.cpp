// The name rules of the file systems the client folder can live on. Pure functions: the Windows
// rule is the same text on every system, so it is tested where the tests run.
#include <array>
#include <string>

#include "base/utf8.hpp"
#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

// Upper case as NTFS's table gives it, for the scripts a client's file names are written in.
// Anything outside these ranges is left as it is.
char32_t windows_upper(char32_t c) {
    if (c >= U'a' && c <= U'z') return c - 0x20;
    if (c == 0xB5) return 0x39C;
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
    if (c == 0xFF) return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        // Latin Extended-A pairs its letters as (upper, lower), starting on an even code point up
        // to U+0137 and from U+014A, on an odd one in between and from U+0179.
        if (c == 0x131) return U'I';
        if (c == 0x17F) return U'S';
        if (c == 0x138 || c == 0x149 || c == 0x178) return c;
        const bool odd_pairs = (c >= 0x139 && c <= 0x148) || c >= 0x179;
        const bool lower = odd_pairs ? (c % 2 == 0) : (c % 2 == 1);
        return lower ? c - 1 : c;
    }
    if (c >= 0x180 && c <= 0x24F) {
        // Latin Extended-B pairs its letters as (upper, lower) on an even code point in the runs
        // below, on an odd one from U+01CD to U+01DC; the rest is irregular and left alone.
        if (c >= 0x1CD && c <= 0x1DC) return c % 2 == 0 ? c - 1 : c;
        const bool paired = (c >= 0x1DE && c <= 0x1EF) || (c >= 0x1F4 && c <= 0x1F5) || (c >= 0x1F8 && c <= 0x21F) ||
                            (c >= 0x222 && c <= 0x233) || (c >= 0x246 && c <= 0x24F);
        return paired && c % 2 == 1 ? c - 1 : c;
    }
    // Latin Extended Additional (Vietnamese, Welsh...): even upper, odd lower.
    if (((c >= 0x1E00 && c <= 0x1E95) || (c >= 0x1EA0 && c <= 0x1EFF)) && c % 2 == 1) return c - 1;
    if (c == 0x3C2) return 0x3A3;
    if (c >= 0x3B1 && c <= 0x3CB) return c - 0x20;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
    if (c >= 0x430 && c <= 0x44F) return c - 0x20;
    if (c >= 0x450 && c <= 0x45F) return c - 0x50;
    if (((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x52F)) && c % 2 == 1)
        return c - 1;
    if (c >= 0x4C1 && c <= 0x4CE && c % 2 == 0) return c - 1;
    if (c >= 0xFF41 && c <= 0xFF5A) return c - 0x20;
    return c;
}

// Appends `piece` upper-cased; bytes that are not UTF-8 pass unchanged (such a name never becomes
// a Windows path, so nothing can fold onto it).
void append_folded(std::string& out, std::string_view piece) {
    std::size_t i = 0;
    while (i < piece.size()) {
        if (const auto c = utf8::next(piece, i)) {
            utf8::append(out, windows_upper(*c));
        } else {
            out += piece[i];
            ++i;
        }
    }
}

std::string_view without_trailing_dots_and_blanks(std::string_view piece) {
    const std::size_t last = piece.find_last_not_of(". ");
    return last == std::string_view::npos ? std::string_view() : piece.substr(0, last + 1);
}

}  // namespace

std::string name_key(std::string_view relative, NameRule rule) {
    const std::size_t first = relative.find_first_not_of('/');
    relative = first == std::string_view::npos ? std::string_view() : relative.substr(first);
    if (rule == NameRule::Exact) return std::string(relative);
    std::string key;
    key.reserve(relative.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t end = relative.find('/', start);
        append_folded(key, without_trailing_dots_and_blanks(
                               relative.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        key += '/';
        start = end + 1;
    }
    return key;
}

bool is_device_name(std::string_view piece) {
    std::string_view base = piece.substr(0, piece.find('.'));
    const std::size_t last = base.find_last_not_of(' ');
    base = last == std::string_view::npos ? std::string_view() : base.substr(0, last + 1);
    for (const std::string_view device : {"con", "prn", "aux", "nul", "conin$", "conout$"}) {
        if (utf8::equals_ascii_lower(base, device)) return true;
    }
    if (base.size() < 4) return false;
    const std::string_view stem = base.substr(0, 3);
    if (!utf8::equals_ascii_lower(stem, "com") && !utf8::equals_ascii_lower(stem, "lpt")) return false;
    const std::string_view number = base.substr(3);
    static constexpr std::array<std::string_view, 3> SUPERSCRIPTS{"\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
    if (number.size() == 1) return number[0] >= '0' && number[0] <= '9';
    for (const std::string_view superscript : SUPERSCRIPTS) {
        if (number == superscript) return true;
    }
    return false;
}

bool has_short_name_shape(std::string_view piece) {
    piece = without_trailing_dots_and_blanks(piece);
    const std::size_t dot = piece.find('.');
    const std::string_view base = piece.substr(0, dot);
    if (dot != std::string_view::npos) {
        const std::string_view extension = piece.substr(dot + 1);
        if (extension.size() > 3 || extension.find('.') != std::string_view::npos) return false;
    }
    const std::size_t tilde = base.rfind('~');
    if (base.size() > 8 || tilde == std::string_view::npos || tilde + 1 == base.size()) return false;
    return base.find_first_not_of("0123456789", tilde + 1) == std::string_view::npos;
}

bool refused_piece(std::string_view piece, NameRule rule) {
    if (rule == NameRule::Exact) return false;
    return without_trailing_dots_and_blanks(piece).empty() || is_device_name(piece) || has_short_name_shape(piece);
}

}  // namespace veyra::platform
