// The screen's font kinds: each takes its face and instance, falls back to the system's face, and
// is made once per size.
#include "screen/fonts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "render/draw.hpp"
#include "render/probe_fonts.hpp"
#include "support/temp_dir.hpp"

namespace veyra::render {
namespace {

using screen::FontKind;

// The probe glyph "a" at 100 px: 50 px of advance at weight 400, 90 at 900, linear between.
double advance_of_a(const Font& font) {
    // Draw needs an image to work on, but the text is merely measured, so a single pixel is
    // enough.
    Image img(1, 1);
    return Draw(img).textlength("a", font);
}

// Builds a fonts folder for each test by copying probe fonts under the file names the font kinds
// look for. The expected instances and widths then come from known files and not from whatever is
// installed.
class FontKinds : public ::testing::Test {
protected:
    void SetUp() override {
        // Must stay ahead of the copies, which dereference the probe folder without checking it.
        VEYRA2_REQUIRE_PROBE_FONTS();
        std::filesystem::copy_file(*testing::probe_fonts().dir / "probe.ttf", fonts.path() / "Inter.ttf");
        // This probe offers neither Bold nor Black, which forces the display kind onto its
        // fallback, the first instance in the file.
        std::filesystem::copy_file(*testing::probe_fonts().dir / "probe_noweights.ttf", fonts.path() / "Cinzel.ttf");
    }
    testing::TempDir fonts;
};

// Calls _make_font directly with the folder to search, where font_at takes only a size and a kind.
// The pixel size is twice the nominal one, so 12 gives 24.
TEST_F(FontKinds, EachKindTakesItsFaceAndInstanceAtTwiceTheSize) {
    const struct {
        double sz;
        screen::FontKind kind;
        const char* file;
        const char* instance;
        int px;
    } cases[] = {
        {12, FontKind::ui_semibold, "Inter.ttf", "SemiBold", 24},  // the font names it without the blank
        {11, FontKind::ui, "Inter.ttf", "Regular", 22},
        {14, FontKind::display, "Cinzel.ttf", "Light", 28},  // neither Bold nor Black: the first instance
        {26, FontKind::display, "Cinzel.ttf", "Light", 52},
    };
    for (const auto& c : cases) {
        auto font = _make_font(c.sz, screen::font_face(c.kind, c.sz), fonts.path());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->file(), fonts.path() / c.file) << static_cast<int>(c.kind) << ' ' << c.sz;
        EXPECT_EQ(font->instance_name(), c.instance) << static_cast<int>(c.kind) << ' ' << c.sz;
        EXPECT_EQ(font->px(), c.px) << static_cast<int>(c.kind) << ' ' << c.sz;
    }
    // The semibold instance is really in use: "a" is 66 % of the em wide at that weight.
    EXPECT_DOUBLE_EQ(advance_of_a(*_make_font(50, screen::font_face(FontKind::ui_semibold, 50), fonts.path())), 66);
}

TEST_F(FontKinds, AnUnreadableFaceFallsBackLikeAMissingOne) {
    testing::TempDir broken;
    broken.write("Inter.ttf", "not a font at all");
    // Confirms that the file is present yet cannot be opened, so the call below really meets an
    // unreadable face.
    EXPECT_EQ(Font::open(broken.path() / "Inter.ttf", 20), nullptr);
    auto font = _make_font(10, screen::font_face(FontKind::ui, 10), broken.path());
    ASSERT_NE(font, nullptr);
    // Which face steps in depends on the system, so the test asks only that it is not the broken
    // file.
    EXPECT_NE(font->file(), broken.path() / "Inter.ttf");
}

// Display and semibold text fall back to the system's bold face, plain text to its regular one.
// The 9.5 row shows that a half size doubles to a whole pixel count, 19.
TEST(FontFallbacks, WithoutTheFontsFolderTheSystemFacesServeAtTwiceTheSize) {
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "veyra2-no-such-fonts-folder";
    const std::filesystem::path bold = platform::ui_font_file(platform::FontWeight::Bold);
    const std::filesystem::path regular = platform::ui_font_file(platform::FontWeight::Regular);
    // An empty path means there is no face to compare with, so the test is skipped and not failed.
    if (bold.empty() || regular.empty()) GTEST_SKIP() << "this system names no interface face";
    const struct {
        double sz;
        screen::FontKind kind;
        std::filesystem::path file;
        int px;
    } cases[] = {
        {14, FontKind::display, bold, 28}, {12, FontKind::ui_semibold, bold, 24}, {9.5, FontKind::ui, regular, 19}};
    for (const auto& c : cases) {
        auto font = _make_font(c.sz, screen::font_face(c.kind, c.sz), missing);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->file(), c.file) << static_cast<int>(c.kind);
        EXPECT_EQ(font->px(), c.px) << static_cast<int>(c.kind);
        // The fallback selects no named instance; the weight comes from which file was chosen.
        EXPECT_FALSE(font->instance()) << static_cast<int>(c.kind);
    }
}

// The installed faces of the development build.
// A skip must come from the test body itself: from a helper it would only leave the helper.
#define REQUIRE_INSTALLED_FONT(name)                                                                            \
    do {                                                                                                        \
        if (!std::filesystem::exists(asset({"fonts", name}))) {                                                 \
            GTEST_SKIP() << (name) << " is not in " << asset({"fonts"}) << " (the build could not install it)"; \
        }                                                                                                       \
    } while (false)

// Adds nothing to the base fixture; it gives the tests that need installed fonts a suite name of
// their own.
class InstalledFonts : public ::testing::Test {};

TEST_F(InstalledFonts, DisplaySizesPickBoldBelowFifteenAndBlackFromIt) {
    REQUIRE_INSTALLED_FONT("Cinzel.ttf");
    // Both references are read after the second call, so making the font for size 15 must not
    // invalidate the one returned for size 14.
    const Font& bold = screen::font_at(14, FontKind::display);
    const Font& black = screen::font_at(15, FontKind::display);
    EXPECT_EQ(bold.file(), asset({"fonts", "Cinzel.ttf"}));
    EXPECT_EQ(bold.px(), 28);
    EXPECT_EQ(bold.instance_name(), "Bold");
    EXPECT_EQ(black.px(), 30);
    EXPECT_EQ(black.instance_name(), "Black");
}

TEST_F(InstalledFonts, TheSameKeyGivesTheSameFontAndTheRegularKindRegularInter) {
    REQUIRE_INSTALLED_FONT("Inter.ttf");
    // Comparing addresses shows that a repeated request returns the same object, not an equal
    // copy. The next two lines change the kind and then the size, and each must lead to a
    // different font.
    EXPECT_EQ(&screen::font_at(12, FontKind::ui_semibold), &screen::font_at(12, FontKind::ui_semibold));
    EXPECT_NE(&screen::font_at(12, FontKind::ui_semibold), &screen::font_at(12, FontKind::ui));
    EXPECT_NE(&screen::font_at(12, FontKind::ui_semibold), &screen::font_at(13, FontKind::ui_semibold));
    // The installed file spells this instance with a blank while the probe font writes SemiBold,
    // so the lookup has to accept both spellings.
    EXPECT_EQ(screen::font_at(12, FontKind::ui_semibold).instance_name(), "Semi Bold");
    // Leaving the kind out must select the plain interface face.
    const Font& regular = screen::font_at(12);
    EXPECT_EQ(regular.file(), asset({"fonts", "Inter.ttf"}));
    EXPECT_EQ(regular.instance_name(), "Regular");
}

}  // namespace
}  // namespace veyra::render
