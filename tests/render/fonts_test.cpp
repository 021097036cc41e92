/*
 * Checks how a font's named instance is chosen, and that the choice reaches both measuring and
 * drawing. The tests open probe fonts, apply a name with _set_var and read the result back through
 * the advance or the inked columns of one glyph. The built-in font and the font cache are tested
 * without the probe fonts.
 */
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
    // A column counts once one of its pixels is more than half opaque, so faint edge pixels do not
    // widen the result.
    for (int x = 0; x < img.width(); ++x) {
        bool any = false;
        for (int y = 0; y < img.height() && !any; ++y)
            any = (img.pixel(x, y) >> 24) > 128;
        columns += any ? 1 : 0;
    }
    return columns;
}

class NamedInstances : public ::testing::Test {
protected:
    void SetUp() override { VEYRA2_REQUIRE_PROBE_FONTS(); }
};

TEST_F(NamedInstances, SetVarTriesTheNameThenWithoutBlanksThenTheFirstInstance) {
    // The advance shows which weight is really in use, apart from the name reported: 82 is 50 + 40
    // * 400 / 500, so weight 800. "Heavy" matches nothing and falls to the first instance, and a
    // font without instances keeps an empty name.
    const struct {
        const char* file;
        const char* asked;
        const char* applied;  // "" for the default instance
        double advance;
    } cases[] = {
        {"probe.ttf", "Black", "Black", 90},        {"probe.ttf", "Extra Bold", "ExtraBold", 82},  // blanks removed
        {"probe.ttf", "Semi Bold", "SemiBold", 66}, {"probe_spaced.ttf", "Semi Bold", "Semi Bold", 66},
        {"probe.ttf", "Heavy", "Regular", 50},      {"probe_noweights.ttf", "Black", "Light", 50},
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
    // Drawing between the changes matters: glyphs kept from an earlier instance would show up as a
    // wrong width, also on the way back to Regular.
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
    // Listing the names selects nothing; a freshly opened font has no instance set.
    EXPECT_FALSE(font->instance());
}

TEST(FontFallbacks, TheBuiltInFontAlwaysMeasures) {
    auto font = Font::builtin();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->px(), Font::BUILTIN_PX);
    Image img(1, 1);
    EXPECT_GT(Draw(img).textlength("Veyra", *font), 0);
}

// A face that is not one of the screen's kinds is made and kept like any other.
TEST(FontCache, AnyFaceIsKeptBySizeAndFace) {
    const FontFace face{"Inter.ttf", "Regular", false};
    const Font& font = pil_font(12, face);
    // Comparing addresses proves that the second call returns the same font object and not an
    // equal new one.
    EXPECT_EQ(&pil_font(12, face), &font);
    EXPECT_EQ(font_cache().count({12.0, face}), 1u);
}

}  // namespace
}  // namespace veyra::render
