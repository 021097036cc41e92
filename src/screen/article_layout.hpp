// The article view's body without pixels: where the dialog sits, how the text falls into
// paragraphs and lines with their offsets, which band of the dialog shows them, how far it
// scrolls, and where the scroll thumb lies. The drawing (article_view.cpp) only paints what this
// decides.
//
// Threads: any; measuring takes a font that no other thread uses meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/font.hpp"
#include "render/surface.hpp"
#include "screen/layout.hpp"

namespace veyra::screen {

// The dialog, centred in the window.
inline constexpr int MODAL_W = 560;
inline constexpr int MODAL_H = 460;
inline constexpr int MODAL_X = (layout::W - MODAL_W) / 2;
inline constexpr int MODAL_Y = (layout::H - MODAL_H) / 2;
// The title's lines, and the body's column.
inline constexpr int TITLE_Y = MODAL_Y + 46;
inline constexpr int TITLE_STEP = 26;
inline constexpr int BODY_X = MODAL_X + 22;
inline constexpr double BODY_WIDTH = MODAL_W - 56;
inline constexpr int BODY_BOTTOM = MODAL_Y + MODAL_H - 20;
// A body line advances the offset by LINE_STEP and needs LINE_H of the band to be drawn; a blank
// paragraph advances it by PARAGRAPH_GAP.
inline constexpr int LINE_STEP = 20;
inline constexpr int LINE_H = 18;
inline constexpr int PARAGRAPH_GAP = 8;
// The scroll track's left edge and width, and the thumb's least height.
inline constexpr int TRACK_X = MODAL_X + MODAL_W - 16;
inline constexpr int TRACK_W = 5;
inline constexpr int THUMB_MIN = 28;
// A word longer than this is laid out and drawn as its first this many characters: at any real
// glyph width they already run past the window's right edge, so the line looks the same, and a
// word of megabytes is never measured whole.
inline constexpr std::size_t BODY_WORD_MAX_CHARS = 1024;

// Only this much of a body is laid out and shown (cut back to a whole character): a text of
// megabytes lays out in a few hundred milliseconds, so a feed reply of tens of megabytes would
// hold the window for seconds, and no one scrolls through a book in this dialog.
inline constexpr std::size_t BODY_MAX_BYTES = 2u << 20u;

struct BodyLine {
    std::string text;
    std::int64_t offset = 0;
    friend bool operator==(const BodyLine&, const BodyLine&) = default;
};

struct BodyLayout {
    std::vector<BodyLine> lines;
    std::int64_t height = 0;  // the final offset: the content height
};

// Splits `texto` at each line feed. A paragraph that is empty or only white space adds
// PARAGRAPH_GAP; any other is wrapped by `wrap` and each of its lines takes the current offset
// and adds LINE_STEP.
using ParagraphWrap = std::function<std::vector<std::string>(std::string_view paragraph)>;
[[nodiscard]] BodyLayout lay_out_body(std::string_view texto, const ParagraphWrap& wrap);

// `texto` cut to at most BODY_MAX_BYTES, ending before a character that would be split.
[[nodiscard]] std::string_view body_text(std::string_view texto);

// `paragraph` with every word longer than BODY_WORD_MAX_CHARS cut to that many characters; the
// white space between words is kept as it is.
[[nodiscard]] std::string shorten_long_words(std::string_view paragraph);

// Asked now and then during a long layout: true when its result is no longer wanted.
using Abandoned = std::function<bool()>;

// The body laid out with the launcher's greedy wrap (`wrap_n`, computed by BodyWrap) in `font`
// to `maxw`, cut to BODY_MAX_BYTES and with long words shortened first. When `abandoned` turns
// true the layout stops early and what it gives is incomplete.
[[nodiscard]] BodyLayout measured_body(const render::ScaledDraw& d, std::string_view texto, const render::Font& font,
                                       double maxw, const Abandoned& abandoned = {});

// A body laid out for the article view, with the text (already cut by body_text) it was made from.
struct MeasuredBody {
    std::shared_ptr<const std::string> texto;
    BodyLayout layout;
};

// The band the body shows in and how far it scrolls.
struct BodyView {
    int top = 0;     // 156, 182 or 208 for none, one or two title lines
    int bottom = 0;  // BODY_BOTTOM
    int view = 0;    // bottom - top, at least 1
    std::int64_t content = 0;
    int max_scroll = 0;  // max(0, content - view)
    int scroll = 0;      // the asked offset clamped to 0 .. max_scroll
};
[[nodiscard]] BodyView body_view(std::size_t title_lines, std::int64_t content, std::optional<int> scroll);

// Where a line at `offset` lands, and whether it lies whole inside the band.
[[nodiscard]] std::int64_t line_y(const BodyView& v, std::int64_t offset);
[[nodiscard]] bool line_shown(const BodyView& v, std::int64_t offset);

// The indexes [first, last) of the lines shown; lines are in offset order.
struct LineRange {
    std::size_t first = 0;
    std::size_t last = 0;
};
[[nodiscard]] LineRange shown_lines(const BodyView& v, const std::vector<BodyLine>& lines);

// The scroll thumb's top and height; none when the body fits.
struct Thumb {
    int top = 0;
    int height = 0;
    friend bool operator==(const Thumb&, const Thumb&) = default;
};
[[nodiscard]] std::optional<Thumb> scroll_thumb(const BodyView& v);

}  // namespace veyra::screen
