#include "screen/article_layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "base/utf8.hpp"
#include "screen/article_wrap.hpp"

namespace veyra::screen {

namespace {

// A byte that does not begin a valid UTF-8 sequence counts as one character, and not as a blank.
bool next_char(std::string_view s, std::size_t& pos) {
    const std::optional<char32_t> cp = utf8::next(s, pos);
    if (!cp) {
        ++pos;
        return false;
    }
    return utf8::is_space(*cp);
}

bool blank(std::string_view paragraph) {
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
        if (!next_char(paragraph, pos)) return false;
    }
    return true;
}

int to_int(std::int64_t v) {
    return static_cast<int>(
        std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

}  // namespace

std::string_view body_text(std::string_view texto) {
    if (texto.size() <= BODY_MAX_BYTES) return texto;
    std::size_t end = BODY_MAX_BYTES;
    // Back to the first byte of a character; a run of continuation bytes that begins no valid
    // character is at most three long.
    for (int back = 0; back < 3 && (static_cast<unsigned char>(texto[end]) & 0xC0) == 0x80; ++back)
        --end;
    return texto.substr(0, end);
}

BodyLayout lay_out_body(std::string_view texto, const ParagraphWrap& wrap) {
    BodyLayout out;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = texto.find('\n', start);
        const std::string_view paragraph =
            texto.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (blank(paragraph)) {
            out.height += PARAGRAPH_GAP;
        } else {
            for (std::string& line : wrap(paragraph)) {
                out.lines.push_back(BodyLine{std::move(line), out.height});
                out.height += LINE_STEP;
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return out;
}

std::string shorten_long_words(std::string_view paragraph) {
    std::string out;
    out.reserve(paragraph.size());
    std::size_t run = 0;  // characters of the current word so far
    std::size_t pos = 0;
    while (pos < paragraph.size()) {
        const std::size_t start = pos;
        if (next_char(paragraph, pos)) {
            run = 0;
        } else if (++run > BODY_WORD_MAX_CHARS) {
            continue;
        }
        out.append(paragraph.substr(start, pos - start));
    }
    return out;
}

BodyLayout measured_body(const render::ScaledDraw& d, std::string_view whole, const render::Font& font, double maxw,
                         const Abandoned& abandoned) {
    // Line feeds are white space, so the whole text is shortened at once.
    const std::string shortened = shorten_long_words(body_text(whole));
    BodyWrap wrap(d, font, maxw, abandoned);
    return lay_out_body(shortened, std::ref(wrap));
}

BodyView body_view(std::size_t title_lines, std::int64_t content, std::optional<int> scroll) {
    BodyView v;
    v.top = TITLE_Y + TITLE_STEP * static_cast<int>(std::min<std::size_t>(title_lines, 2)) + 6;
    v.bottom = BODY_BOTTOM;
    v.view = std::max(1, v.bottom - v.top);
    v.content = content;
    v.max_scroll = to_int(std::max<std::int64_t>(0, content - v.view));
    v.scroll = std::clamp(scroll.value_or(0), 0, v.max_scroll);
    return v;
}

std::int64_t line_y(const BodyView& v, std::int64_t offset) {
    return v.top + offset - v.scroll;
}

bool line_shown(const BodyView& v, std::int64_t offset) {
    const std::int64_t y = line_y(v, offset);
    return y >= v.top && y + LINE_H <= v.bottom;
}

LineRange shown_lines(const BodyView& v, const std::vector<BodyLine>& lines) {
    // Offsets only grow, so the lines shown are one run: from the first not above the band to the
    // first past it.
    const auto first = std::partition_point(lines.begin(), lines.end(),
                                            [&](const BodyLine& l) { return line_y(v, l.offset) < v.top; });
    const auto last = std::partition_point(first, lines.end(),
                                           [&](const BodyLine& l) { return line_y(v, l.offset) + LINE_H <= v.bottom; });
    return {static_cast<std::size_t>(first - lines.begin()), static_cast<std::size_t>(last - lines.begin())};
}

std::optional<Thumb> scroll_thumb(const BodyView& v) {
    if (v.max_scroll <= 0 || v.content <= 0) return std::nullopt;
    const double view = v.view;
    const int th = std::max(THUMB_MIN, static_cast<int>(std::trunc(view * view / static_cast<double>(v.content))));
    const double travel = static_cast<double>(v.view - th) * v.scroll / v.max_scroll;
    return Thumb{v.top + static_cast<int>(std::trunc(travel)), th};
}

}  // namespace veyra::screen
