/*
 * Checks text measuring, cutting, wrapping and letter spacing against a probe font with known
 * glyph widths, so expected results can be worked out by hand. The same helpers are run through a
 * scaled context in logical units and through the plain one inside it, d.d, in surface pixels,
 * where numbers are twice as large. The last test needs no font and covers how JSON values become
 * grouped digits.
 */
#include "screen/text_fit.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/probe_fonts.hpp"
#include "screen/number_text.hpp"

namespace veyra::screen {
namespace {

using namespace render;
using Lines = std::vector<std::string>;

// Widths in the probe font at 20 surface pixels, in logical units: "b" 7.5, " " 2.5, "…" 5,
// "c" 9 (ink beyond its advance of 5), "d" 6 (ink before its origin).
class TextFit : public ::testing::Test {
protected:
    void SetUp() override {
        VEYRA2_REQUIRE_PROBE_FONTS();
        font = testing::open_probe("probe_static.ttf", 20);
    }
    Image surface{80, 40};
    // Draws on surface, so it must be declared after it: members are initialised in order of
    // declaration.
    ScaledDraw d = sdraw(surface);
    std::shared_ptr<Font> font;
};

// The width covers the ink as well as the advance, which is why "c" measures 9 and not 5. The
// plain context gives twice the logical figure.
TEST_F(TextFit, WidthIsTheTextBoxSpanInTheContextsUnits) {
    const struct {
        const char* text;
        double logical;
    } cases[] = {{"bbb", 22.5}, {"", 0}, {" ", 2.5}, {"c", 9}, {"d", 6}, {"\u2026", 5}};
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(_tw(d, c.text, *font), c.logical) << '"' << c.text << '"';
        EXPECT_DOUBLE_EQ(_tw(d.d, c.text, *font), 2 * c.logical) << '"' << c.text << '"';
    }
}

// "bbbb" is 30 wide; "bbb…" is still 27.5, and "bb…" is exactly 20 and fits. The stray \xFF byte
// at the end of the last case must not upset the cutting.
TEST_F(TextFit, EllipsisCutsWholeCharactersUntilTheTextFits) {
    const struct {
        std::string text;
        double maxw;
        std::string expected;
    } cases[] = {
        {"bb", 15, "bb"},  // fits exactly: unchanged
        {"bbbb", 20, "bb\u2026"},
        {"b bbb", 15, "b \u2026"},  // the blank before the ellipsis stays
        {"bbb", 5, ""},             // not even "b…" fits: nothing, never "…" alone
        {std::string(200, 'b'), 20, "bb\u2026"},
        {std::string(200, 'b') + "\xFF", 12.5, "b\u2026"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ell(d, c.text, *font, c.maxw), c.expected) << c.text.size();
    EXPECT_EQ(ell(d.d, "bbbb", *font, 40), "bb\u2026");
}

// At width 20, "b b" takes 17.5 and fits, while "bb bb" takes 32.5 and breaks. "bbbbb" is 37.5 and
// stays whole on the first line, but on the second it becomes "bb…".
TEST_F(TextFit, WrapTwoKeepsTwoLinesAndMarksOnlyAnOverlongSecondLine) {
    const struct {
        const char* text;
        Lines expected;
    } cases[] = {
        {"", {}},
        {" \t \n", {}},
        {"bb bb bb", {"bb", "bb"}},  // the third line is dropped without a mark
        {"b b b", {"b b", "b"}},
        {"bbbbb", {"bbbbb"}},            // one overlong word stays whole
        {"b bbbbb", {"b", "bb\u2026"}},  // an overlong second line is cut
        {"bbbbb b", {"bbbbb", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(wrap2(d, c.text, *font, 20), c.expected) << '"' << c.text << '"';
}

// Unlike wrap2, no line is dropped or cut: an overlong word stays whole wherever it falls. Tabs
// and newlines separate words just as blanks do.
TEST_F(TextFit, WrapNFillsAsManyLinesAsItTakes) {
    EXPECT_EQ(screen::wrap_n(d, "bb bb\nbb\tbb", *font, 20), (Lines{"bb", "bb", "bb", "bb"}));
    EXPECT_EQ(screen::wrap_n(d, "bb bb\nbb bb", *font, 40), (Lines{"bb bb", "bb bb"}));
    EXPECT_EQ(screen::wrap_n(d, "b bbbbb b", *font, 20), (Lines{"b", "bbbbb", "b"}));
    EXPECT_EQ(screen::wrap_n(d, "  ", *font, 20), Lines{});
}

TEST_F(TextFit, LetterSpacedWidthSumsCharacterWidthsAndCutsOnce) {
    EXPECT_EQ(tw_ls(d, "", *font, 4), 0);
    EXPECT_EQ(tw_ls(d, "b", *font, 4), 7);  // int(7.5)
    EXPECT_EQ(tw_ls(d, "c", *font, 4), 9);
    EXPECT_EQ(tw_ls(d, "bd", *font, 2), 15);     // int(7.5 + 6 + 2)
    // Cutting each width to an integer before adding would give 7 + 7 = 14; the sum is 15.25 and
    // is cut once, to 15.
    EXPECT_EQ(tw_ls(d, "bb", *font, 0.25), 15);  // int(15.25)
    EXPECT_EQ(tw_ls(d.d, "bd", *font, 3), 30);
}

TEST_F(TextFit, LetterSpacedTextPlacesEachCharacterAfterTheLastOnesWidth) {
    Image plain(80, 40);
    Draw pd(plain);
    text_ls(pd, {0, 0}, "bb", *font, Rgba{255, 0, 0, 255}, 3);
    // First "b" inked over x 1..13; the second starts at 15 + 3, so its ink begins at 19.
    for (int x = 14; x <= 18; ++x)
        EXPECT_EQ(plain.pixel(x, 10), 0u) << x;
    EXPECT_NE(plain.pixel(19, 10), 0u);
    EXPECT_NE(plain.pixel(31, 10), 0u);
    EXPECT_EQ(plain.pixel(32, 10), 0u);

    // A spacing of 1.5 logical units is 3 surface pixels, so the scaled drawing must match the
    // plain one pixel for pixel over the plain image's 80 x 40.
    Image spaced(160, 80);
    ScaledDraw sd = sdraw(spaced);
    text_ls(sd, {0, 0}, "bb", *font, Rgba{255, 0, 0, 255}, 1.5);
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(spaced.pixel(x, y), plain.pixel(x, y)) << x << ", " << y;
    }
}

// Fractions are cut towards zero, and no sign is left on a zero. Text that reads as an integer is
// grouped after dropping outer blanks, a plus sign, leading zeros and single underscores between
// digits; other text comes back unchanged. 1e21 is beyond a 64-bit integer and still keeps its
// digits.
TEST(FormatNumber, GroupsDigitsByThreesWithPoints) {
    const struct {
        json::Value value;
        const char* text = "";
    } cases[] = {
        {1234567, "1.234.567"},
        {-1234, "-1.234"},
        {999, "999"},
        {0, "0"},
        {1000, "1.000"},
        {1234.9, "1.234"},
        {-0.5, "0"},
        {1e21, "1.000.000.000.000.000.000.000"},
        {"2500", "2.500"},
        {" 12345\n", "12.345"},
        {"+7", "7"},
        {"-0", "0"},
        {"007", "7"},
        {"1_000", "1.000"},
        {"12.5", "12.5"},
        {"abc", "abc"},
        {"1__0", "1__0"},
        {"", ""},
        {true, "1"},
        {nullptr, ""},
        {json::Array{1, 2}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::fmtnum(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace veyra::screen
