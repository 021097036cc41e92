// Text measuring and fitting shared by the zones: the width of a text, cutting it to a width with
// an ellipsis, greedy word wrapping, and letter-spaced text.
//
// Every function takes the drawing context the text is measured in: a render::ScaledDraw, whose widths
// are logical (multiples of one half), or a plain render::Draw, whose widths are its image's pixels. The
// limits and spacings are in the same unit. Characters are Unicode code points; words are the runs
// between white space. Nothing is cached: widths are measured each time.
//
// Threads: the user-interface thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/draw.hpp"
#include "render/font.hpp"
#include "render/surface.hpp"

namespace veyra::screen {

inline constexpr std::string_view ELLIPSIS = "\u2026";

// The width of `s`: right edge minus left edge of its text box at (0, 0). At least its advance.
[[nodiscard]] double _tw(const render::ScaledDraw& d, std::string_view s, const render::Font& f);
[[nodiscard]] double _tw(const render::Draw& d, std::string_view s, const render::Font& f);

// `s` unchanged when it fits in `maxw`; otherwise its longest start that fits once followed by
// the ellipsis, with the ellipsis; the empty text when not even one character fits.
[[nodiscard]] std::string ell(const render::ScaledDraw& d, std::string_view s, const render::Font& f, double maxw);
[[nodiscard]] std::string ell(const render::Draw& d, std::string_view s, const render::Font& f, double maxw);

// Greedy fill: each word joins the current line when the line is empty or the joined line fits,
// else it begins the next line. With a limit, reading stops once that many lines are finished.
// A word wider than `maxw` stands whole on a line of its own.
[[nodiscard]] std::vector<std::string> wrap_greedy(const render::ScaledDraw& d, std::string_view s,
                                                   const render::Font& f, double maxw,
                                                   std::optional<std::size_t> max_lines);
[[nodiscard]] std::vector<std::string> wrap_greedy(const render::Draw& d, std::string_view s, const render::Font& f,
                                                   double maxw, std::optional<std::size_t> max_lines);

// The greedy fill into as many lines as it takes; line breaks count as blanks.
[[nodiscard]] std::vector<std::string> wrap_n(const render::ScaledDraw& d, std::string_view s, const render::Font& f,
                                              double maxw);

// At most two lines of the greedy fill; words beyond them are dropped without a mark, and the
// second line is cut with `ell` when it is wider than `maxw` on its own.
[[nodiscard]] std::vector<std::string> wrap2(const render::ScaledDraw& d, std::string_view s, const render::Font& f,
                                             double maxw);
[[nodiscard]] std::vector<std::string> wrap2(const render::Draw& d, std::string_view s, const render::Font& f,
                                             double maxw);

// The width of `text` as text_ls draws it: int(sum of each character's width + (n - 1) * ls).
[[nodiscard]] int tw_ls(const render::ScaledDraw& d, std::string_view text, const render::Font& font, double ls);
[[nodiscard]] int tw_ls(const render::Draw& d, std::string_view text, const render::Font& font, double ls);

// Draws `text` one character at a time from `xy`, each followed by its own width plus `ls`
// (no kerning between characters).
void text_ls(render::ScaledDraw& d, render::Point xy, std::string_view text, const render::Font& font,
             render::Rgba fill, double ls);
void text_ls(render::Draw& d, render::Point xy, std::string_view text, const render::Font& font, render::Rgba fill,
             double ls);

}  // namespace veyra::screen
