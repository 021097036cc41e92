// The article body's word wrap, fast enough for a body of megabytes.
//
// The lines are those of the launcher's greedy wrap (`wrap_n`): a word joins the line
// when the joined line, measured whole, is no wider than the column; otherwise it begins the next
// line. Measuring every candidate line shapes the whole line once per word, which for a long
// article is seconds. Here each distinct word is measured once on its own (its advance and its
// box), and a candidate line's width is put together from its words' boxes placed one blank apart.
// That sum is what the text renderer gives for the whole line up to rounding and any kerning
// across a blank, both far below MEASURE_BAND; so when the sum is further than MEASURE_BAND from
// the column's width it decides, and only a line closer than that is measured whole. The lines
// come out exactly as the greedy wrap's.
//
// Threads: any; the font it measures with must be used by no other thread meanwhile.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/font.hpp"
#include "render/surface.hpp"

namespace veyra::screen {

// The words of `s`: the runs between white space (a byte that is not UTF-8 is not white space).
[[nodiscard]] std::vector<std::string_view> body_words(std::string_view s);

// Logical pixels around the column's width within which a candidate line is measured whole.
inline constexpr double MEASURE_BAND = 3;

class BodyWrap {
public:
    // Measures in `d` with `font`, to `maxw` logical pixels; all three must outlive the wrap. Once
    // `abandoned` (when given) turns true, every paragraph is given fewer lines than it has or none.
    BodyWrap(const render::ScaledDraw& d, const render::Font& font, double maxw, std::function<bool()> abandoned = {});

    [[nodiscard]] std::vector<std::string> operator()(std::string_view paragraph);

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };

    // A word's advance and its text box (left and right edge) from its pen origin.
    struct WordBox {
        double advance = 0;
        double left = 0;
        double right = 0;
    };
    const WordBox& box(std::string_view word);
    [[nodiscard]] bool fits(const std::vector<std::string_view>& words, std::size_t first, std::size_t last,
                            double estimate) const;

    const render::ScaledDraw& d_;
    const render::Font& font_;
    double maxw_;
    double space_;
    std::function<bool()> abandoned_;
    // Each word measured so far; a long text repeats most of its words.
    std::unordered_map<std::string, WordBox, Hash, std::equal_to<>> boxes_;
};

}  // namespace veyra::screen
