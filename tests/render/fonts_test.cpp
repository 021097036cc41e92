#include "render/fonts.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "render/draw.hpp"
#include "render/probe_fonts.hpp"
#include "support/temp_dir.hpp"

namespace veyra::render {
namespace {

// The probe glyph "a" at 100 px: 50 px of advance at weight 400, 90 at 900, linear between.
double advance_of_a(const Font& font) {
    Image img(1, 1);
    return Draw(img).textlength("a", font);
}

// Columns inked by "a" drawn at 100 px.
int ink_width_of_a(const Font& font) {
    Image img(140, 120);
    Draw(img).text({0, 0}, "a", font, Rgba{0, 0, 0, 255});
    int columns = 0;
    for (int x = 0; x < img.width(); ++x) {
        bool any = false;
        for (int y = 0; y < img.height() && !any; ++y) any = (img.pixel(x, y) >> 24) > 128;
        columns += any ? 1 : 0;
    }
    return columns;
}

class NamedInstances : public ::testing::Test {
protected:
    void SetUp() override { VEYRA2_REQUIRE_PROBE_FONTS(); }
};

TEST_F(NamedInstances, SetVarTriesTheNameThenWithoutBlanksThenTheFirstInstance) {
    const struct {
        const char* file;
        const char* asked;
        const char* applied;  // "" for the default instance
        double advance;
    } cases[] = {
        {"probe.ttf", "Black", "Black", 90},
        {"probe.ttf", "Extra Bold", "ExtraBold", 82},  // blanks removed
        {"probe.ttf", "Semi Bold", "SemiBold", 66},
        {"probe_spaced.ttf", "Semi Bold", "Semi Bold", 66},
        {"probe.ttf", "Heavy", "Regular", 50},
        {"probe_noweights.ttf", "Black", "Light", 50},
        {"probe_static.ttf", "Bold", "", 50},
    };
    for (const auto& c : cases) {
        auto font = testing::open_probe(c.file, 100);
        ASSERT_NE(font, nullptr);
        _set_var(*font, c.asked);
        EXPECT_EQ(font->instance_name(), c.applied) << c.file << " asked " << c.asked;
        EXPECT_DOUBLE_EQ(advance_of_a(*font), c.advance) << c.file << " asked " << c.asked;
    }
}

TEST_F(NamedInstances, TheInstanceShowsInTheDrawnGlyphs) {
    auto font = testing::open_probe("probe.ttf", 100);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(ink_width_of_a(*font), 40);
    _set_var(*font, "Black");
    EXPECT_EQ(ink_width_of_a(*font), 80);
    _set_var(*font, "Regular");
    EXPECT_EQ(ink_width_of_a(*font), 40);
}

TEST_F(NamedInstances, InstanceNamesComeFromTheNameTable) {
    auto font = testing::open_probe("probe_spaced.ttf", 10);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->instance_names(), (std::vector<std::string>{"Regular", "Semi Bold", "Black"}));
    EXPECT_FALSE(font->instance());
}

class FontKinds : public ::testing::Test {
protected:
    void SetUp() override {
        VEYRA2_REQUIRE_PROBE_FONTS();
        std::filesystem::copy_file(*testing::probe_fonts().dir / "probe.ttf", fonts.path() / "Inter.ttf");
        std::filesystem::copy_file(*testing::probe_fonts().dir / "probe_noweights.ttf", fonts.path() / "Cinzel.ttf");
    }
    testing::TempDir fonts;
};

TEST_F(FontKinds, EachKindTakesItsFaceAndInstanceAtTwiceTheSize) {
    const struct {
        double sz;
        const char* kind;
        const char* file;
        const char* instance;
        int px;
    } cases[] = {
        {12, "uib", "Inter.ttf", "SemiBold", 24},  // the font names it without the blank
        {11, "ui", "Inter.ttf", "Regular", 22},
        {12.5, "zzz", "Inter.ttf", "Regular", 25},
        {14, "disp", "Cinzel.ttf", "Light", 28},   // neither Bold nor Black: the first instance
        {26, "disp", "Cinzel.ttf", "Light", 52},
    };
    for (const auto& c : cases) {
        auto font = _make_font(c.sz, c.kind, fonts.path());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->file(), fonts.path() / c.file) << c.kind << ' ' << c.sz;
        EXPECT_EQ(font->instance_name(), c.instance) << c.kind << ' ' << c.sz;
        EXPECT_EQ(font->px(), c.px) << c.kind << ' ' << c.sz;
    }
    // The semibold instance is really in use: "a" is 66 % of the em wide at that weight.
    EXPECT_DOUBLE_EQ(advance_of_a(*_make_font(50, "uib", fonts.path())), 66);
}

TEST_F(FontKinds, AnUnreadableFaceFallsBackLikeAMissingOne) {
    testing::TempDir broken;
    broken.write("Inter.ttf", "not a font at all");
    EXPECT_EQ(Font::open(broken.path() / "Inter.ttf", 20), nullptr);
    auto font = _make_font(10, "ui", broken.path());
    ASSERT_NE(font, nullptr);
    EXPECT_NE(font->file(), broken.path() / "Inter.ttf");
}

TEST(FontFallbacks, WithoutTheFontsFolderTheSystemFacesServeAtTwiceTheSize) {
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "veyra2-no-such-fonts-folder";
    const std::filesystem::path bold = platform::ui_font_file(platform::FontWeight::Bold);
    const std::filesystem::path regular = platform::ui_font_file(platform::FontWeight::Regular);
    if (bold.empty() || regular.empty()) GTEST_SKIP() << "this system names no interface face";
    const struct {
        double sz;
        const char* kind;
        std::filesystem::path file;
        int px;
    } cases[] = {{14, "disp", bold, 28}, {12, "uib", bold, 24}, {9.5, "ui", regular, 19}};
    for (const auto& c : cases) {
        auto font = _make_font(c.sz, c.kind, missing);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->file(), c.file) << c.kind;
        EXPECT_EQ(font->px(), c.px) << c.kind;
        EXPECT_FALSE(font->instance()) << c.kind;
    }
}

TEST(FontFallbacks, TheBuiltInFontAlwaysMeasures) {
    auto font = Font::builtin();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->px(), Font::BUILTIN_PX);
    Image img(1, 1);
    EXPECT_GT(Draw(img).textlength("Veyra", *font), 0);
}

// The installed faces of the development build.
// A skip must come from the test body itself: from a helper it would only leave the helper.
#define REQUIRE_INSTALLED_FONT(name)                                                                       \
    do {                                                                                                   \
        if (!std::filesystem::exists(asset({"fonts", name}))) {                                            \
            GTEST_SKIP() << (name) << " is not in " << asset({"fonts"}) << " (the build could not install it)"; \
        }                                                                                                  \
    } while (false)

class InstalledFonts : public ::testing::Test {};

TEST_F(InstalledFonts, DisplaySizesPickBoldBelowFifteenAndBlackFromIt) {
    REQUIRE_INSTALLED_FONT("Cinzel.ttf");
    const Font& bold = pil_font(14, "disp");
    const Font& black = pil_font(15, "disp");
    EXPECT_EQ(bold.file(), asset({"fonts", "Cinzel.ttf"}));
    EXPECT_EQ(bold.px(), 28);
    EXPECT_EQ(bold.instance_name(), "Bold");
    EXPECT_EQ(black.px(), 30);
    EXPECT_EQ(black.instance_name(), "Black");
}

TEST_F(InstalledFonts, TheSameKeyGivesTheSameFontAndAnUnknownKindRegularInter) {
    REQUIRE_INSTALLED_FONT("Inter.ttf");
    EXPECT_EQ(&pil_font(12, "uib"), &pil_font(12, "uib"));
    EXPECT_NE(&pil_font(12, "uib"), &pil_font(12, "ui"));
    EXPECT_NE(&pil_font(12, "uib"), &pil_font(13, "uib"));
    EXPECT_EQ(pil_font(12, "uib").instance_name(), "Semi Bold");
    const Font& odd = pil_font(12, "caption");
    EXPECT_EQ(odd.file(), asset({"fonts", "Inter.ttf"}));
    EXPECT_EQ(odd.instance_name(), "Regular");
    EXPECT_EQ(font_cache().count({12.0, "caption"}), 1u);
}

}  // namespace
}  // namespace veyra::render
