/*
 * Draws the article dialog to an image and compares its pixels with ones the test draws itself,
 * and drives the same dialog through window input to check scrolling, opening and closing. The
 * fixture's open() puts an Article straight into launcher->st, while the tests that count frames
 * go through _open_modal. Either way the body arrives later through a queue, so a test that
 * depends on its lines or on max_scroll calls settle_article first. The remaining tests call the
 * text functions directly, without the dialog.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "render/fonts.hpp"
#include "render/surface.hpp"
#include "screen/article_layout.hpp"
#include "screen/fonts.hpp"
#include "screen/text_fit.hpp"
#include "support/launcher_fixture.hpp"
#include "support/pixels.hpp"

namespace veyra::screen {
// Lines read as text in failure messages.
void PrintTo(const BodyLine& line, std::ostream* os) {
    *os << line.offset << ": \"" << line.text << "\"";
}
}  // namespace veyra::screen

namespace veyra {
namespace {

using testing::pixel_at;

using render::Image;
using render::Rgba;

// Surface pixels of the logical rectangle [x0, x1) x [y0, y1) that differ between a and b.
int differing(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    // Callers pass logical units and each one is two surface pixels, so (230, 123) to (720, 146)
    // compares columns 460 to 1439 and rows 246 to 291.
    return testing::differing_pixels(a, b, 2 * x0, 2 * y0, 2 * x1, 2 * y1);
}

// The ground is a strong magenta, far from the dialog's dark colours, so a spot left unpainted
// can't pass for a painted one.
constexpr Rgba BG{200, 0, 200};
constexpr Rgba DIALOG{16, 28, 40};
constexpr Rgba TRACK{11, 20, 33};
constexpr Rgba BODY_TEXT{211, 218, 231};
constexpr Rgba CHIP_TEXT{240, 246, 255};
// Size of the surface the dialog is drawn on: the logical window size times the supersampling
// factor.
constexpr int SW = layout::W * render::SS;
constexpr int SH = layout::H * render::SS;

// A title of two lines in the dialog (checked where it matters), and a body of twenty one-line
// paragraphs: top 208, view 336, content 400, so it scrolls by 64.
const std::string TWO_LINE_TITLE = "Grande atualização de inverno chega com mundos novos e masmorras";

// The break goes before every line but the first, so the text doesn't end in one. A closing break
// would add a blank paragraph of 8, making the content 408 and the largest scroll 72 instead of
// 64.
std::string twenty_lines() {
    std::string body;
    for (int i = 1; i <= 20; ++i)
        body += (i > 1 ? "\n" : "") + ("Linha " + std::to_string(i));
    return body;
}

json::Value item(std::initializer_list<json::Member> members) {
    return json::Object(members);
}

class ArticleViewTest : public testing::LauncherTest {
protected:
    void SetUp() override { make_launcher(); }

    // The article open with its body laid out, then scrolled to `scroll`.
    void open(const std::string& titulo, const std::string& texto, std::optional<int> scroll = std::nullopt) {
        // The state is set directly, without _open_modal, and both scroll and max_scroll start
        // unset, so it is the drawing that has to fill them in.
        launcher->st.modal = Article{"Update", "", titulo, texto, std::nullopt, std::nullopt};
        (void)modal();
        // The body has to be in place before the scroll is set: the next draw then clamps the
        // asked value against the real max_scroll, not against the 0 that holds while the body is
        // still missing.
        settle_article();
        launcher->st.modal->scroll = scroll;
    }

    // The article view alone, on a plain ground.
    Image modal() {
        render::SImg img(Image::filled(SW, SH, BG));
        render::ScaledDraw d = render::sdraw(img);
        // The draw reports through this object, which is handed to the launcher afterwards, so
        // that what the tests read next from the launcher belongs to this frame.
        screen::FrameOutput out;
        screen::draw_modal(launcher->_view(), img, d, out);
        (void)launcher->_take_frame_output(out);
        // The image is moved out of its wrapper; the ScaledDraw made from that wrapper isn't used
        // after this point.
        return std::move(img.img);
    }
};

// The veil is laid over the surface in bands: every row, the last ones under the bottom edge
// included, and both side columns carry it alike.
TEST_F(ArticleViewTest, TheVeilCoversEveryRowAndColumnOutsideTheDialog) {
    open("", "");
    const Image img = modal();
    const Rgba veiled = pixel_at(img, 20, 20);
    // Without a veil every sample would still be the plain ground and the loops below would pass
    // on equal pixels, so the reference colour is first shown to differ from it.
    ASSERT_NE(veiled, BG);
    // ASSERT stops at the first bad row, which names the place once and not for each of the rows
    // after it.
    for (int y = 0; y < SH; ++y) {
        ASSERT_EQ(pixel_at(img, 0, y), veiled) << "row " << y;
        ASSERT_EQ(pixel_at(img, SW - 1, y), veiled) << "row " << y;
    }
    for (int x = 0; x < SW; ++x) {
        ASSERT_EQ(pixel_at(img, x, 0), veiled) << "column " << x;
        ASSERT_EQ(pixel_at(img, x, SH - 1), veiled) << "column " << x;
    }
}

TEST_F(ArticleViewTest, TheDialogSitsCentredOverAVeil) {
    open("", "");
    const Image img = modal();
    // The veil (4, 7, 12) at alpha 205 over the ground.
    const auto veiled = [](int veil, int ground) { return (veil * 205 + ground * 50) / 255.0; };
    // 50 is 255 - 205, the share of the ground that shows through. For red this gives (4 * 205 +
    // 200 * 50) / 255 = 42.4, and the tolerance of 1 accepts 42 or 43, whichever way the blend
    // rounds.
    const Rgba v = pixel_at(img, 20, 20);
    EXPECT_LE(std::abs(v.r - veiled(4, BG.r)), 1);
    EXPECT_LE(std::abs(v.g - veiled(7, BG.g)), 1);
    EXPECT_LE(std::abs(v.b - veiled(12, BG.b)), 1);
    // The outlines at 220 and 780 lie equally far from the middle of the 1000 wide window. Pairs
    // of neighbouring points pin the edges: the strip's last surface row is 2 * 111 - 1 and the
    // dialog's own colour starts one row below it. The cross is sampled at (751, 135), the centre
    // of the close box, and the box's fill at (740, 145), off both strokes.
    const struct {
        const char* what;
        int x, y;  // surface pixels
        Rgba expected;
    } points[] = {
        {"left outline", 2 * 220, 600, theme::GOLDD},
        {"right outline", 2 * 780, 600, theme::GOLDD},
        {"bottom outline", 800, 2 * 564, theme::GOLDD},
        {"inside", 2 * 221, 600, DIALOG},
        {"strip top", 800, 2 * 105, theme::GOLDL},
        {"strip bottom", 800, 2 * 111 - 1, theme::GOLDD},
        {"under the strip", 800, 2 * 111, DIALOG},
        {"close box", 2 * 740, 2 * 145, TRACK},
        {"close box outline", 2 * 736, 2 * 135, theme::LINE2},
        {"cross", 2 * 751, 2 * 135, theme::MUTED},
        {"no track without overflow", 2 * 766, 2 * 300, DIALOG},
    };
    for (const auto& p : points)
        EXPECT_EQ(pixel_at(img, p.x, p.y), p.expected) << p.what;
    // Two regions with the same action: one over the whole window and one over the close button.
    // Their order counts here, as the window's region is expected first.
    ASSERT_EQ(launcher->_regions.size(), 2u);
    const screen::HitRegion& all = launcher->_regions[0];
    const screen::HitRegion& button = launcher->_regions[1];
    EXPECT_EQ((std::vector<long>{all.x0, all.y0, all.x1, all.y1}), (std::vector<long>{0, 0, 1000, 668}));
    EXPECT_EQ((std::vector<long>{button.x0, button.y0, button.x1, button.y1}), (std::vector<long>{736, 120, 766, 150}));
    EXPECT_EQ(screen::action_name(all.action), "mclose");
    EXPECT_EQ(screen::action_name(button.action), "mclose");
}

TEST_F(ArticleViewTest, ChipShowsTheTagInCapitalsInItsColourWithTheDate) {
    // The tags come in lower, mixed and capitalised form, so both the capitals and the choice of
    // colour are shown not to depend on how the tag is written.
    const struct {
        std::string tag;
        Rgba colour;
        std::string caps;
    } cases[] = {{"evento", theme::EVT, "EVENTO"}, {"Loja", theme::LOJA, "LOJA"}, {"Update", theme::BLUE, "UPDATE"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        launcher->st.modal = Article{c.tag, "12/10/2026", "", "", std::nullopt, std::nullopt};
        const Image img = modal();
        Image expected = Image::filled(SW, SH, DIALOG);
        render::ScaledDraw d = render::sdraw(expected);
        const render::Font& font = screen::font_at(9, screen::FontKind::ui_semibold);
        // The chip's width follows its text: it runs from 242 to 256 + tw with the text at 249,
        // which leaves 7 on either side, and the date starts 10 after the chip's right edge.
        const double tw = screen::_tw(d, c.caps, font);
        d.rounded_rectangle({242, 126, 256 + tw, 142}, 4, c.colour);
        d.text({249, 129}, c.caps, font, CHIP_TEXT);
        d.text({266 + tw, 129}, "12/10/2026", screen::font_at(11), theme::MUTED2);
        // Column 243 is left of the text at 249, so no letter covers this sample and it shows the
        // plain fill.
        EXPECT_EQ(pixel_at(img, 2 * 243, 2 * 134), c.colour);
        // The compared area ends at 720, short of the close box at 736, which the expected image
        // doesn't have.
        EXPECT_EQ(differing(img, expected, 230, 123, 720, 146), 0);
    }
}

TEST_F(ArticleViewTest, ALongBodyScrollsInsideItsBandWithAThumb) {
    {
        // The title has to take exactly two lines at the width of 470, because every number below
        // rests on a body top of 208. With one title line the top would be 182 and the view 362.
        render::SImg probe(Image::filled(8, 8, BG));
        ASSERT_EQ(
            screen::wrap2(render::sdraw(probe), TWO_LINE_TITLE, screen::font_at(19, screen::FontKind::display), 470)
                .size(),
            2u);
    }
    const struct {
        std::optional<int> asked;
        int scroll;
        int first_line;  // lines first_line .. first_line + 15 are shown
        int thumb_top;   // 208 + int(54 * scroll / 64); the thumb is 282 high
    } cases[] = {
        {std::nullopt, 0, 1, 208}, {10, 10, 2, 216}, {64, 64, 5, 262}, {1000, 64, 5, 262}, {-30, 0, 1, 208},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked ? std::to_string(*c.asked) : "none");
        open(TWO_LINE_TITLE, twenty_lines(), c.asked);
        const Image img = modal();
        // These are read after the draw, since that is when the asked scroll is clamped and stored
        // back.
        EXPECT_EQ(launcher->st.modal->max_scroll, 64);
        EXPECT_EQ(launcher->st.modal->scroll, c.scroll);

        // Sixteen whole lines, nothing of the lines above or below the band.
        Image expected = Image::filled(SW, SH, DIALOG);
        render::ScaledDraw d = render::sdraw(expected);
        for (int i = c.first_line; i < c.first_line + 16; ++i) {
            d.text({242, 208.0 + 20 * (i - 1) - c.scroll}, "Linha " + std::to_string(i), screen::font_at(13),
                   BODY_TEXT);
        }
        // The area starts below the title and stops at 760, before the track. It reaches to 546,
        // two units under the band, so that a line spilling out at the foot is noticed.
        EXPECT_EQ(differing(img, expected, 230, 208, 760, 546), 0);

        // The thumb runs down the track's middle column from its top to its top + 282.
        int first_gold = -1;
        int last_gold = -1;
        // The end is inclusive because the thumb's last row is: at full scroll it lies on 2 * (262
        // + 282) = 2 * 544. A row that isn't gold has to have the track's colour, so nothing else
        // may show in this column.
        for (int y = 2 * 208; y <= 2 * 544; ++y) {
            const Rgba p = pixel_at(img, 2 * 766 + 1, y);
            if (p == theme::GOLDD) {
                if (first_gold < 0) first_gold = y;
                last_gold = y;
            } else {
                EXPECT_EQ(p, TRACK) << "row " << y;
            }
        }
        EXPECT_EQ(first_gold, 2 * c.thumb_top);
        EXPECT_EQ(last_gold, 2 * (c.thumb_top + 282));
        EXPECT_EQ(pixel_at(img, 2 * 766, 2 * 208 - 2), DIALOG) << "above the track";
    }
}

TEST_F(ArticleViewTest, ParagraphsTakeTwentyAndBlankOnesEight) {
    // One line per paragraph, so only the paragraph walk is under test.
    const screen::ParagraphWrap whole = [](std::string_view p) { return std::vector<std::string>{std::string(p)}; };
    // In "A\n\nB" the first line takes 20 and the blank paragraph 8, so B starts at 28 and the
    // height is 48. A closing break leaves one more blank paragraph, and so the empty text is 8
    // high with no lines. Tabs, no-break spaces and a lone carriage return count as blank, yet the
    // carriage return after "A" stays in that line's text.
    const struct {
        const char* texto;
        std::vector<screen::BodyLine> lines;
        std::int64_t height;
    } cases[] = {
        {"A\n\nB", {{"A", 0}, {"B", 28}}, 48},
        {"A\nB", {{"A", 0}, {"B", 20}}, 40},
        {"A\n", {{"A", 0}}, 28},
        {"A\n \t\u00a0\nB", {{"A", 0}, {"B", 28}}, 48},
        {"A\r\n\r\nB", {{"A\r", 0}, {"B", 28}}, 48},
        {"\n\nA", {{"A", 16}}, 36},
        {"", {}, 8},
    };
    for (const auto& c : cases) {
        const screen::BodyLayout got = screen::lay_out_body(c.texto, whole);
        EXPECT_EQ(got.lines, c.lines) << c.texto;
        EXPECT_EQ(got.height, c.height) << c.texto;
    }
    // A paragraph of several lines advances by 20 for each.
    const screen::BodyLayout three = screen::lay_out_body("x\n\nlong", [](std::string_view p) {
        return p == "x" ? std::vector<std::string>{"x"} : std::vector<std::string>{"l", "o", "ng"};
    });
    // "x" takes 20 and the blank 8, so the long paragraph starts at 28; its three lines follow at
    // steps of 20 and end at 88.
    EXPECT_EQ(three.lines, (std::vector<screen::BodyLine>{{"x", 0}, {"l", 28}, {"o", 48}, {"ng", 68}}));
    EXPECT_EQ(three.height, 88);
}

TEST_F(ArticleViewTest, TheMeasuredBodyWrapsToTheColumnAndFollowsItsText) {
    render::SImg img(Image::filled(8, 8, BG));
    const render::ScaledDraw d = render::sdraw(img);
    const render::Font& font = screen::font_at(13);
    const std::string a =
        "O servidor recebe uma nova masmorra com chefes, recompensas e um evento semanal que "
        "reúne os jogadores de todos os mundos.\n\nBoa caçada!";
    const std::string b = "Curto.";
    // Words of every length from a fixed sequence, blanks of several kinds between them, so that
    // lines break at every kind of place.
    std::string c;
    // A fixed seed gives the same text on every run, and the unsigned arithmetic wraps by
    // definition, so a failure can be repeated.
    std::uint32_t seed = 7;
    const std::vector<std::string> letters = {"a", "e", "i", "o", "u", "A", "W", "m",
                                              "l", "í", "ç", ".", ",", "!", "-"};
    for (int w = 0; w < 400; ++w) {
        seed = seed * 1664525u + 1013904223u;
        // The top four bits give 0 to 15, so words are 1 to 16 letters long.
        const int len = 1 + static_cast<int>(seed >> 28);
        for (int i = 0; i < len; ++i)
            c += letters[(seed >> (i % 24)) % letters.size()];
        // Two pairs of bits choose the gap: a new paragraph when both bits of 0x300 are set,
        // otherwise a tab and a space when both bits of 0x30 are set, otherwise a single space.
        c += (seed & 0x300) == 0x300 ? "\n" : (seed & 0x30) == 0x30 ? "\t " : " ";
    }
    // The reference: the same paragraph walk and wrapping, worked out from scratch on every call,
    // to hold against what measured_body returns.
    const auto fresh = [&](const std::string& texto, double maxw) {
        return screen::lay_out_body(texto, [&](std::string_view p) { return screen::wrap_n(d, p, font, maxw); });
    };
    // The order matters. The same text and width come twice in a row, then the text changes, then
    // the width alone, then both go back, so an answer belonging to an earlier text or width would
    // show. At 20 the longer words are wider than the line itself.
    const struct {
        const std::string* texto;
        double maxw;
    } steps[] = {{&a, 504}, {&a, 504}, {&b, 504}, {&a, 200}, {&a, 504}, {&c, 504}, {&c, 131}, {&c, 20}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.texto->substr(0, 30) + " @" + std::to_string(s.maxw));
        const screen::BodyLayout want = fresh(*s.texto, s.maxw);
        const screen::BodyLayout& got = screen::measured_body(d, *s.texto, font, s.maxw);
        EXPECT_EQ(got.lines, want.lines);
        EXPECT_EQ(got.height, want.height);
    }
    const screen::BodyLayout& wrapped = screen::measured_body(d, a, font, 504);
    // Three lines are the least the checks below need: two from the wrapped first paragraph, so
    // that lines[1] sits at 20, and the closing one.
    ASSERT_GE(wrapped.lines.size(), 3u);
    for (std::size_t i = 0; i + 1 < wrapped.lines.size(); ++i) {
        EXPECT_LE(screen::_tw(d, wrapped.lines[i].text, font), 504) << wrapped.lines[i].text;
    }
    EXPECT_EQ(wrapped.lines[1].offset, 20);
    EXPECT_EQ(wrapped.lines.back().text, "Boa caçada!");
    // 28 is the 20 of the line before plus the 8 of the blank paragraph between them.
    EXPECT_EQ(wrapped.lines.back().offset, wrapped.lines[wrapped.lines.size() - 2].offset + 28);
}

TEST_F(ArticleViewTest, WordsLongerThanTheLimitAreCutToIt) {
    const std::size_t max = screen::BODY_WORD_MAX_CHARS;
    const std::string x(max, 'x');
    std::string e_acute;
    for (std::size_t i = 0; i < max; ++i)
        e_acute += "é";
    // The limit counts characters, not bytes: a run of "é", two bytes each, keeps as many letters
    // as a run of "x". Bytes that aren't valid UTF-8 count as one character each. A word of
    // exactly the limit is kept whole, and blanks and the words after a cut one stay as they were.
    const struct {
        std::string in, out;
    } cases[] = {
        {"curto  e\tcomum", "curto  e\tcomum"},
        {x, x},
        {x + "yyy", x},
        {"a " + x + "zz b", "a " + x + " b"},
        {e_acute + "éé", e_acute},
        {std::string(max + 5, '\xff'), std::string(max, '\xff')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::shorten_long_words(c.in), c.out) << c.in.substr(0, 20);
}

TEST_F(ArticleViewTest, BodiesAreCutToTheLimitBeforeASplitCharacter) {
    const std::size_t max = screen::BODY_MAX_BYTES;
    // With max - 1 letters before it, "é" would have one byte on each side of the limit, so the
    // cut moves back to max - 1. The four-byte character after max - 4 letters ends exactly at the
    // limit and is kept.
    const struct {
        const char* name;
        std::string in;
        std::size_t kept;
    } cases[] = {
        {"short", "Texto curto.", 12},
        {"at the limit", std::string(max, 'a'), max},
        {"past it", std::string(max + 10, 'a'), max},
        {"a two-byte character across it", std::string(max - 1, 'a') + "é" + "b", max - 1},
        {"a four-byte character across it", std::string(max - 2, 'a') + "\U0001F600", max - 2},
        {"a four-byte character ending at it", std::string(max - 4, 'a') + "\U0001F600" + "b", max},
    };
    for (const auto& c : cases) {
        const std::string_view got = screen::body_text(c.in);
        // The result points into the text passed in and isn't a copy, so it is valid no longer
        // than that text.
        EXPECT_EQ(got.data(), c.in.data()) << c.name;
        EXPECT_EQ(got.size(), c.kept) << c.name;
    }
}

TEST_F(ArticleViewTest, ScrollsThatChangeNothingDrawNoFrame) {
    launcher->_open_modal(item({{"titulo", TWO_LINE_TITLE}, {"texto", twenty_lines()}}));
    settle_article();
    // The steps run in order on one open article, each starting where the last one ended. The
    // wheel moves by 60 and the arrow keys by 40: Down from 60 is held at 64, and Up from there
    // gives 24. A frame is expected exactly where the scroll changes.
    const struct {
        const char* step;
        std::function<void()> input;
        int scroll;
        bool frame;
    } steps[] = {
        {"wheel up at the top", [&] { window.wheel(1); }, 0, false},
        {"Up at the top", [&] { window.key(ui::Key::Up); }, 0, false},
        {"wheel down", [&] { window.wheel(-1); }, 60, true},
        {"Down to the end", [&] { window.key(ui::Key::Down); }, 64, true},
        {"Page Down at the end", [&] { window.key(ui::Key::PageDown); }, 64, false},
        {"wheel down at the end", [&] { window.wheel(-1); }, 64, false},
        {"Up", [&] { window.key(ui::Key::Up); }, 24, true},
        {"Page Up", [&] { window.key(ui::Key::PageUp); }, 0, true},
    };
    for (const auto& s : steps) {
        const std::size_t frames = window.frames_shown();
        s.input();
        EXPECT_EQ(launcher->st.modal->scroll, s.scroll) << s.step;
        EXPECT_EQ(window.frames_shown(), frames + (s.frame ? 1 : 0)) << s.step;
    }

    launcher->_open_modal(item({{"titulo", "Curto"}, {"texto", "Cabe inteiro."}}));
    settle_article();
    // The whole text fits, so there is nowhere to scroll and none of the three inputs below may
    // draw a frame.
    EXPECT_EQ(launcher->st.modal->max_scroll, 0);
    const std::size_t frames = window.frames_shown();
    window.wheel(-1);
    window.key(ui::Key::PageDown);
    window.key(ui::Key::Down);
    EXPECT_EQ(window.frames_shown(), frames);
    EXPECT_EQ(launcher->st.modal->scroll, 0);
}

TEST_F(ArticleViewTest, AnyClickClosesTheArticle) {
    // Besides points in the dialog and on the veil, these include the play button and the window's
    // own close button. While the article is open, a click there closes the article and does
    // nothing else, which is why the window must not be destroyed.
    const struct {
        const char* where;
        int x, y;
    } clicks[] = {
        {"the body", 500, 300}, {"the title", 300, 160},       {"the close button", 750, 135},
        {"the veil", 40, 400},  {"the play button", 800, 630}, {"the window's close button", 960, 35},
    };
    for (const auto& c : clicks) {
        launcher->_open_modal(item({{"titulo", "Artigo"}, {"texto", twenty_lines()}}));
        // Counted without waiting for the body, so closing has to work before the layout is back
        // and has to cost one frame.
        const std::size_t frames = window.frames_shown();
        window.click(c.x, c.y);
        EXPECT_FALSE(launcher->st.modal.has_value()) << c.where;
        EXPECT_EQ(window.frames_shown(), frames + 1) << c.where;
        EXPECT_FALSE(window.destroyed()) << c.where;
    }
}

TEST_F(ArticleViewTest, OpeningClosesTheServerListAndStartsAtTheTop) {
    launcher->st.news = json::Array{item({{"tag", "loja"}, {"titulo", "Primeira"}, {"texto", twenty_lines()}})};
    launcher->_open_modal(item({{"titulo", TWO_LINE_TITLE}, {"texto", twenty_lines()}}));
    settle_article();
    // The first article is left at its end, so a scroll carried over to the next one would show as
    // something other than 0.
    window.key(ui::Key::PageDown);
    ASSERT_EQ(launcher->st.modal->scroll, 64);
    launcher->st.modal.reset();
    launcher->st.dropdown = true;
    launcher->render();

    // Counted after the render above, so the one extra frame is that of the opening, with the
    // server list closing in the same frame.
    const std::size_t frames = window.frames_shown();
    launcher->_open_modal((*launcher->st.news)[0]);
    EXPECT_FALSE(launcher->st.dropdown);
    ASSERT_TRUE(launcher->st.modal.has_value());
    EXPECT_EQ(launcher->st.modal->titulo, "Primeira");
    EXPECT_EQ(launcher->st.modal->scroll, 0);
    EXPECT_EQ(window.frames_shown(), frames + 1);

    // A news row opens its item in the same way.
    launcher->st.modal.reset();
    launcher->render();
    window.click(700, 170);
    ASSERT_TRUE(launcher->st.modal.has_value());
    EXPECT_EQ(launcher->st.modal->tag, "loja");
    EXPECT_EQ(launcher->st.modal->scroll, 0);
}

TEST_F(ArticleViewTest, ItemFieldsOfAnyShapeMakeAnArticle) {
    // Numbers and flags turn into their text, while null, lists, objects and absent fields give an
    // empty one. The tag alone has a fallback, "Update", which also stands in for an empty tag. A
    // value that isn't an object acts as one with no fields. Both scroll values are expected to be
    // 0 right after opening, not unset.
    const struct {
        const char* name;
        json::Value item;
        Article expected;
    } cases[] = {
        {"texts",
         item({{"tag", "evento"}, {"data", "1/2"}, {"titulo", "T"}, {"texto", "B"}}),
         {"evento", "1/2", "T", "B", 0, 0}},
        {"numbers and flags",
         item({{"tag", 7}, {"data", 2026}, {"titulo", true}, {"texto", 1.5}}),
         {"7", "2026", "true", "1.5", 0, 0}},
        {"null, lists and objects",
         item({{"tag", nullptr}, {"data", json::Array{}}, {"titulo", json::Object{}}}),
         {"Update", "", "", "", 0, 0}},
        {"an empty tag", item({{"tag", ""}}), {"Update", "", "", "", 0, 0}},
        {"not an object", json::Value(json::Array{1, 2}), {"Update", "", "", "", 0, 0}},
    };
    for (const auto& c : cases) {
        launcher->_open_modal(c.item);
        ASSERT_TRUE(launcher->st.modal.has_value()) << c.name;
        const Article& a = *launcher->st.modal;
        EXPECT_EQ(std::tie(a.tag, a.data, a.titulo, a.texto, a.scroll, a.max_scroll),
                  std::tie(c.expected.tag, c.expected.data, c.expected.titulo, c.expected.texto, c.expected.scroll,
                           c.expected.max_scroll))
            << c.name;
    }
}

// The body is laid out on a thread of its own: the dialog shows at once with its title and no
// body, and the body that comes back through the queue is the one this thread would lay out.
TEST_F(ArticleViewTest, TheDialogShowsAtOnceAndItsBodyFollowsThroughTheQueue) {
    std::string texto = twenty_lines() + "\n\n";
    for (int i = 0; i < 6; ++i)
        texto += "Uma linha de texto com palavras comuns que passa da largura do diálogo e quebra em duas. ";
    launcher->_open_modal(item({{"titulo", TWO_LINE_TITLE}, {"texto", texto}}));
    // Drawn before settle_article, so the body hasn't been taken from the queue yet.
    const Image waiting = modal();
    EXPECT_EQ(launcher->st.modal->max_scroll, 0);
    EXPECT_EQ(launcher->st.modal->scroll, 0);
    const Image plain = Image::filled(SW, SH, DIALOG);
    // This area reaches to 780, beyond the track at 766, so a track drawn too early would be found
    // as well.
    EXPECT_EQ(differing(waiting, plain, 230, 208, 780, 546), 0) << "no body and no track before the layout";
    EXPECT_GT(differing(waiting, plain, 230, 150, 720, 200), 0) << "the title shows at once";

    settle_article();
    EXPECT_FALSE(launcher->_article_asked);
    render::SImg probe(Image::filled(8, 8, BG));
    // Laid out here with the same font and width, as the reference for the lines that came back
    // from the other thread.
    const screen::BodyLayout here =
        screen::measured_body(render::sdraw(probe), texto, screen::font_at(13), screen::BODY_WIDTH);
    ASSERT_TRUE(launcher->_article_body);
    EXPECT_EQ(launcher->_article_body->layout.lines, here.lines);
    // The title takes two lines, so the view is 336 high and the rest of the content is what can
    // be scrolled.
    EXPECT_EQ(launcher->st.modal->max_scroll, here.height - 336);

    const Image arrived = modal();
    Image expected = Image::filled(SW, SH, DIALOG);
    render::ScaledDraw d = render::sdraw(expected);
    for (const screen::BodyLine& line : here.lines) {
        // Offsets only grow, so the first line that would end below 544 ends the drawing, just as
        // the dialog leaves such a line out whole.
        if (208 + line.offset + 18 > 544) break;
        d.text({242, 208.0 + static_cast<double>(line.offset)}, line.text, screen::font_at(13), BODY_TEXT);
    }
    EXPECT_EQ(differing(arrived, expected, 230, 208, 760, 546), 0);
}

TEST_F(ArticleViewTest, ABodyComingBackForAnArticleNoLongerOpenIsDropped) {
    const std::string first = twenty_lines();
    const std::string second = "Outro artigo.";
    // Waits until the body is posted but not yet taken: the window's time advances by 0, so the
    // body stays on the queue for the step under test. The loop gives up after 60,000 sleeps of at
    // least a millisecond each, so a body that never comes fails the test instead of hanging it.
    const auto wait_posted = [&] {
        window.advance(0);
        for (int waited = 0; waited < 60'000 && !launcher->_article_body_posted(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(launcher->_article_body_posted());
    };

    // Another article opens while the first one's body waits on the queue.
    launcher->_open_modal(item({{"titulo", "Primeiro"}, {"texto", first}}));
    wait_posted();
    launcher->_open_modal(item({{"titulo", "Segundo"}, {"texto", second}}));
    settle_article();
    ASSERT_TRUE(launcher->_article_body);
    // The body kept has to be that of the article now open, although the first one's was posted
    // earlier. Its short text fits the view, hence the max_scroll of 0; the first text would give
    // more.
    EXPECT_EQ(*launcher->_article_body->texto, second);
    EXPECT_EQ(launcher->st.modal->max_scroll, 0);

    // The article closes while its body waits on the queue.
    launcher->_open_modal(item({{"titulo", "Primeiro"}, {"texto", first}}));
    wait_posted();
    window.click(500, 300);
    ASSERT_FALSE(launcher->st.modal.has_value());
    window.advance(DRAIN_MS);
    // The late body arrives with no article open and must not replace the one kept, which is still
    // the second article's. The request has to count as answered all the same, or _article_asked
    // would stay set.
    EXPECT_EQ(*launcher->_article_body->texto, second);
    EXPECT_FALSE(launcher->_article_asked);

    // Opened again, it is laid out anew: one title line, top 182, view 362, content 400.
    launcher->_open_modal(item({{"titulo", "Primeiro"}, {"texto", first}}));
    // The dropped body wasn't stored, so opening the same text again has to ask for a new layout.
    // Its max_scroll is then 400 - 362 = 38.
    EXPECT_TRUE(launcher->_article_asked);
    settle_article();
    EXPECT_EQ(*launcher->_article_body->texto, first);
    EXPECT_EQ(launcher->st.modal->max_scroll, 38);
}

TEST_F(ArticleViewTest, AMegabyteBodyLaysOutWholeAndScrollsToItsEnd) {
    const std::string paragraph =
        "Uma linha de texto com palavras comuns que passa da largura do diálogo e por isso quebra em duas.";
    std::string texto;
    constexpr int N = 10000;
    for (int i = 0; i < N; ++i)
        texto += paragraph + "\n";
    // One word of 1,048,576 letters with no place to break. It follows the last paragraph's break
    // directly, so no blank paragraph comes between them.
    texto += std::string(1 << 20, 'W');
    ASSERT_GT(texto.size(), 1u << 20);
    launcher->_open_modal(item({{"titulo", "Longo"}, {"texto", texto}}));
    settle_article();

    render::SImg img(Image::filled(8, 8, BG));
    const screen::BodyLayout& body = screen::measured_body(render::sdraw(img), texto, screen::font_at(13), 504);
    const screen::BodyLayout one = screen::lay_out_body(
        paragraph, [&](std::string_view p) { return screen::wrap_n(render::sdraw(img), p, screen::font_at(13), 504); });
    // Every repeated paragraph wraps like the single one measured in `one`. The long word is cut
    // to BODY_WORD_MAX_CHARS and adds a single line, which is the + 1 here and the + 20 in the
    // height.
    ASSERT_EQ(body.lines.size(), N * one.lines.size() + 1);
    EXPECT_EQ(body.lines[body.lines.size() - 2].text, one.lines.back().text);
    EXPECT_EQ(body.lines.back().text, std::string(screen::BODY_WORD_MAX_CHARS, 'W'));
    EXPECT_EQ(body.height, N * one.height + 20);
    // One title line: top 182, view 362.
    EXPECT_EQ(launcher->st.modal->max_scroll, body.height - 362);

    // A value far beyond the content, which the render has to bring back to the largest scroll.
    launcher->st.modal->scroll = 1 << 30;
    launcher->render();
    EXPECT_EQ(launcher->st.modal->scroll, body.height - 362);
    const std::size_t frames = window.frames_shown();
    window.key(ui::Key::PageDown);
    EXPECT_EQ(window.frames_shown(), frames);
    window.key(ui::Key::PageUp);
    // Page Up moves by 200, counted from the clamped end and not from the value that was asked
    // for.
    EXPECT_EQ(launcher->st.modal->scroll, body.height - 362 - 200);
}

}  // namespace
}  // namespace veyra
