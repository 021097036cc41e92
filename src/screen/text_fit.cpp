/*
 * Fits texts to a width by measuring the box they would be drawn in. Cutting and letter spacing
 * step through the text by character offsets, so a multi-byte character is never split, while
 * wrapping first breaks it into words and measures each line as it grows. The two-line wrap
 * combines both, wrapping first and then cutting the last line. Each algorithm is written once as
 * a template over the drawing context, and the public overloads only pick the context.
 */
#include "screen/text_fit.hpp"

#include <cmath>
#include <limits>
#include <type_traits>

#include "base/utf8.hpp"

namespace veyra::screen {

using render::Box;
using render::Draw;
using render::Font;
using render::Point;
using render::Rgba;
using render::ScaledDraw;
using render::SS;

namespace {

// Byte offsets of each character's start, and the text's end last. A byte that does not begin a
// valid UTF-8 sequence counts as one character, so any input cuts safely.
std::vector<std::size_t> char_bounds(std::string_view s) {
    // Holds one entry more than there are characters, so bounds[n] is the byte length of the first
    // n: "aé" gives 0, 1, 3, and the empty text gives just 0.
    std::vector<std::size_t> bounds;
    std::size_t pos = 0;
    while (pos < s.size()) {
        bounds.push_back(pos);
        if (!utf8::next(s, pos)) ++pos;
    }
    bounds.push_back(s.size());
    return bounds;
}

bool starts_space(std::string_view s, std::size_t at, std::size_t& next) {
    next = at;
    const std::optional<char32_t> cp = utf8::next(s, next);
    if (!cp) {
        // Set afresh to one byte on, so that words_of moves forward past an invalid byte, which
        // counts as part of a word.
        next = at + 1;
        return false;
    }
    return utf8::is_space(*cp);
}

// The words are views into `s`, which must outlive them. `word_start` is npos between words, so a
// run of several blanks yields no empty word.
std::vector<std::string_view> words_of(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t word_start = std::string_view::npos;
    while (pos < s.size()) {
        std::size_t next = pos;
        if (starts_space(s, pos, next)) {
            if (word_start != std::string_view::npos) words.push_back(s.substr(word_start, pos - word_start));
            word_start = std::string_view::npos;
        } else if (word_start == std::string_view::npos) {
            word_start = pos;
        }
        pos = next;
    }
    if (word_start != std::string_view::npos) words.push_back(s.substr(word_start));
    return words;
}

// Texts longer than this are first cut by their advance alone, so that a long text costs a few
// measurements rather than one per character.
constexpr std::size_t EXACT_CUT_CHARS = 64;

template <class D>
double width_of(const D& d, std::string_view s, const Font& f) {
    const Box b = d.textbbox({0, 0}, s, f);
    return b.x1 - b.x0;
}

template <class D>
std::string ell_in(const D& d, std::string_view s, const Font& f, double maxw) {
    if (width_of(d, s, f) <= maxw) return std::string(s);
    const std::vector<std::size_t> bounds = char_bounds(s);
    std::size_t keep = bounds.size() - 1;
    // `chars` may be anything from 0 to the full character count, as `bounds` also holds the
    // text's end.
    const auto with_ellipsis = [&](std::size_t chars) {
        std::string cut(s.substr(0, bounds[chars]));
        cut += ELLIPSIS;
        return cut;
    };
    if (keep > EXACT_CUT_CHARS) {
        // A text is never narrower than its advance less half a pixel of rounding, so every start
        // whose advance exceeds maxw by a pixel would be cut away one character at a time anyway.
        const double slack = 1.0 / (std::is_same_v<D, ScaledDraw> ? SS : 1);
        std::size_t lo = 0;
        std::size_t hi = keep;
        while (lo < hi) {
            // Rounded up so that the search ends: with lo = 4 and hi = 5 it tries 5, whereas
            // rounding down would try 4 again and again whenever 4 fits. A text of 1000 characters
            // takes about ten tries.
            const std::size_t mid = lo + (hi - lo + 1) / 2;
            if (d.textlength(with_ellipsis(mid), f) <= maxw + slack) {
                lo = mid;
            } else {
                hi = mid - 1;
            }
        }
        // Only an upper limit so far; the loop below settles the cut by the drawn box, which can
        // be wider than the advance.
        keep = lo;
    }
    while (keep > 0 && width_of(d, with_ellipsis(keep), f) > maxw) --keep;
    return keep > 0 ? with_ellipsis(keep) : std::string();
}

template <class D>
std::vector<std::string> wrap_in(const D& d, std::string_view s, const Font& f, double maxw,
                                 std::optional<std::size_t> max_lines) {
    std::vector<std::string> lines;
    std::string current;
    for (std::string_view word : words_of(s)) {
        if (current.empty()) {
            current = word;
            continue;
        }
        // The joined line is measured whole, blank included, rather than as a sum of word widths,
        // so the test sees the line as it would be drawn.
        std::string candidate = current;
        candidate += ' ';
        candidate += word;
        if (width_of(d, candidate, f) <= maxw) {
            current = std::move(candidate);
            continue;
        }
        lines.push_back(std::move(current));
        current = std::string(word);
        // The word just read already began the next line; it is dropped here with all that follow.
        if (max_lines && lines.size() >= *max_lines) return lines;
    }
    // The last line never met a word that overflowed it, so it is still pending. A text of blanks
    // alone leaves nothing here and gives no lines.
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

template <class D>
std::vector<std::string> wrap2_in(const D& d, std::string_view s, const Font& f, double maxw) {
    std::vector<std::string> lines = wrap_in(d, s, f, maxw, 2);
    // Joined lines were measured while wrapping, so this cuts only a second line that is a single
    // word wider than `maxw`.
    if (lines.size() == 2) lines[1] = ell_in(d, lines[1], f, maxw);
    return lines;
}

template <class D>
int tw_ls_in(const D& d, std::string_view text, const Font& font, double ls) {
    // Without this, the spacing taken off below would make an empty text -ls wide.
    if (text.empty()) return 0;
    const std::vector<std::size_t> bounds = char_bounds(text);
    double total = 0;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        // Spacing is added after every character and taken off once at the end: three characters 5
        // wide with ls = 2 give 21, then 19.
        total += width_of(d, text.substr(bounds[i], bounds[i + 1] - bounds[i]), font) + ls;
    }
    const double width = std::trunc(total - ls);
    // Converting a double outside int's range is undefined, so both ends are clamped first. The
    // negated test also catches NaN, for which every comparison is false.
    if (!(width > std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    if (width >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return static_cast<int>(width);
}

template <class D>
void text_ls_in(D& d, Point xy, std::string_view text, const Font& font, Rgba fill, double ls) {
    const std::vector<std::size_t> bounds = char_bounds(text);
    // Kept as a double, so fractions add up along the text; tw_ls_in steps by the same amounts and
    // truncates only its final sum, which keeps the two in agreement to within a pixel.
    double x = xy.x;
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const std::string_view ch = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        d.text({x, xy.y}, ch, font, fill);
        x += width_of(d, ch, font) + ls;
    }
}

}  // namespace

double _tw(const ScaledDraw& d, std::string_view s, const Font& f) {
    return width_of(d, s, f);
}
double _tw(const Draw& d, std::string_view s, const Font& f) {
    return width_of(d, s, f);
}

std::string ell(const ScaledDraw& d, std::string_view s, const Font& f, double maxw) {
    return ell_in(d, s, f, maxw);
}
std::string ell(const Draw& d, std::string_view s, const Font& f, double maxw) {
    return ell_in(d, s, f, maxw);
}

std::vector<std::string> wrap_greedy(const ScaledDraw& d, std::string_view s, const Font& f, double maxw,
                                     std::optional<std::size_t> max_lines) {
    return wrap_in(d, s, f, maxw, max_lines);
}
std::vector<std::string> wrap_greedy(const Draw& d, std::string_view s, const Font& f, double maxw,
                                     std::optional<std::size_t> max_lines) {
    return wrap_in(d, s, f, maxw, max_lines);
}

std::vector<std::string> wrap2(const ScaledDraw& d, std::string_view s, const Font& f, double maxw) {
    return wrap2_in(d, s, f, maxw);
}
std::vector<std::string> wrap2(const Draw& d, std::string_view s, const Font& f, double maxw) {
    return wrap2_in(d, s, f, maxw);
}

int tw_ls(const ScaledDraw& d, std::string_view text, const Font& font, double ls) {
    return tw_ls_in(d, text, font, ls);
}
int tw_ls(const Draw& d, std::string_view text, const Font& font, double ls) {
    return tw_ls_in(d, text, font, ls);
}

void text_ls(ScaledDraw& d, Point xy, std::string_view text, const Font& font, Rgba fill, double ls) {
    text_ls_in(d, xy, text, font, fill, ls);
}
void text_ls(Draw& d, Point xy, std::string_view text, const Font& font, Rgba fill, double ls) {
    text_ls_in(d, xy, text, font, fill, ls);
}

}  // namespace veyra::screen
