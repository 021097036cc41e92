/*
 * Breaks a paragraph into words and fills lines with them greedily, keeping a running estimate of
 * each line's extent. The call operator takes its words from body_words, their sizes from box, and
 * leaves each decision to join a word to fits. Measured words stay in the object between calls, so
 * one wrap used for a whole body measures a repeated word once.
 */
#include "screen/article_wrap.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/utf8.hpp"
#include "screen/text_fit.hpp"

namespace veyra::screen {

// The words are views into `s`, which must outlive them; empty or blank text gives none.
std::vector<std::string_view> body_words(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    std::size_t start = std::string_view::npos;
    while (pos < s.size()) {
        const std::size_t at = pos;
        const std::optional<char32_t> cp = utf8::next(s, pos);
        // A failed decode advances exactly one byte, so the loop cannot stall on invalid text.
        if (!cp) pos = at + 1;
        if (cp && utf8::is_space(*cp)) {
            if (start != std::string_view::npos) words.push_back(s.substr(start, at - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    if (start != std::string_view::npos) words.push_back(s.substr(start));
    return words;
}

BodyWrap::BodyWrap(const render::ScaledDraw& d, const render::Font& font, double maxw, std::function<bool()> abandoned)
    : d_(d), font_(font), maxw_(maxw), space_(d.textlength(" ", font)), abandoned_(std::move(abandoned)) {}

// The reference stays good while later words are added, since growing an unordered_map does not
// move its elements.
const BodyWrap::WordBox& BodyWrap::box(std::string_view word) {
    const auto found = boxes_.find(word);
    if (found != boxes_.end()) return found->second;
    // One shaping gives both the advance and the box, with the box taken as ScaledDraw::textbbox
    // takes it: the rounded advance widened by the ink, in whole surface pixels.
    const render::ShapedText shaped = font_.shape(word, 0, 0);
    // The box includes the pen origin even when the ink starts right of it. Ink from -0.4 to 50.2
    // with an advance of 49.6 gives -1 to 51.
    double left = 0;
    double right = std::round(shaped.advance);
    if (const std::optional<render::InkBox> ink = font_.ink(shaped)) {
        left = std::min(left, std::floor(ink->left));
        right = std::max(right, std::ceil(ink->right));
    }
    // The advance stays unrounded, so rounding errors don't add up along the line.
    const WordBox b{shaped.advance / render::SS, left / render::SS, right / render::SS};
    return boxes_.emplace(std::string(word), b).first->second;
}

bool BodyWrap::fits(const std::vector<std::string_view>& words, std::size_t first, std::size_t last,
                    double estimate) const {
    // For a column of 504, an estimate up to 501 fits and one above 507 does not; between them the
    // joined line is measured.
    if (estimate <= maxw_ - MEASURE_BAND) return true;
    if (estimate > maxw_ + MEASURE_BAND) return false;
    std::string line(words[first]);
    for (std::size_t i = first + 1; i <= last; ++i) {
        line += ' ';
        line += words[i];
    }
    return screen::_tw(d_, line, font_) <= maxw_;
}

std::vector<std::string> BodyWrap::operator()(std::string_view paragraph) {
    const std::vector<std::string_view> words = body_words(paragraph);
    std::vector<std::string> lines;
    std::size_t first = 0;
    while (first < words.size()) {
        // Asked once per line, so a long paragraph can also stop midway.
        if (abandoned_ && abandoned_()) break;
        // The line's box so far, and where the next word's pen origin falls.
        const WordBox& head = box(words[first]);
        // The first word is taken without a width test: one wider than the column gets its own
        // line, and each round uses at least one word.
        double left = head.left;
        double right = head.right;
        double pen = head.advance + space_;
        std::size_t last = first;
        while (last + 1 < words.size()) {
            const WordBox& next = box(words[last + 1]);
            const double joined_left = std::min(left, pen + next.left);
            const double joined_right = std::max(right, pen + next.right);
            // The extent and pen move only after the word is accepted; a refused word begins the
            // next line.
            if (!fits(words, first, last + 1, joined_right - joined_left)) break;
            left = joined_left;
            right = joined_right;
            pen += next.advance + space_;
            ++last;
        }
        std::string line(words[first]);
        for (std::size_t i = first + 1; i <= last; ++i) {
            line += ' ';
            line += words[i];
        }
        lines.push_back(std::move(line));
        first = last + 1;
    }
    return lines;
}

}  // namespace veyra::screen
