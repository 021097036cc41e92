/*
 * Draws the footer onto a surface and checks it by reading back single pixels, plus the hit
 * regions it registers. Tests set fixture state such as progress, status, language, icons or art
 * where they need it, draw a fresh image at twice the logical size, and compare pixels at logical
 * positions turned into surface positions. One test draws a single glyph instead. Exact colours
 * can be expected because the art is cleared before each test, so a test that needs art has to set
 * it itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "render/fonts.hpp"
#include "render/image_ops.hpp"
#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/layout.hpp"
#include "screen/socials.hpp"
#include "screen/text_fit.hpp"
#include "screen/theme.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using render::Rgba;

// Band colour when there is no art. The status test also fills its reference image with it, so
// that both texts are blended over the same ground.
constexpr Rgba FOOT_FILL{14, 26, 40};
// Its red of 11 stays far below the 100 above which the progress test counts a pixel as gold.
constexpr Rgba TRACK_FILL{11, 20, 32};

// Surface pixels hold premultiplied colour, so this converts back before a comparison with plain
// colours. It takes surface coordinates; logical ones go through s first.
Rgba at(const render::SImg& img, int sx, int sy) {
    return render::unpremultiply(img.img.pixel(sx, sy));
}

// Logical point (x, y) is surface pixel (2x, 2y).
int s(double logical) {
    // The cast drops the fraction after scaling: 17.25 becomes 34.5 and then 34.
    return static_cast<int>(logical * render::SS);
}

class FooterTest : public testing::ViewTest {
protected:
    void SetUp() override {
        // Loading comes first, so that the two resets below have the last word on the art.
        load_assets();
        // Drawn on a plain surface without the art, so that shapes land as exact colours.
        fundo = nullptr;
        hero_arte = nullptr;
    }

    // Draws from the current fixture state, which must therefore be set before the call. The
    // ground shows wherever the footer paints nothing or paints with alpha.
    render::SImg draw_footer(Rgba ground = {0, 0, 0}) {
        render::SImg img(render::Image::filled(layout::W * render::SS, layout::H * render::SS, ground));
        render::ScaledDraw d = render::sdraw(img);
        // Tests draw several times with the same out, and regions left from an earlier draw must
        // not count in this one.
        out.regions.clear();
        screen::draw_footer(view(), img, d, out);
        return img;
    }
};

// The full fill is 471 logical pixels, and the expected widths are that times the percentage with
// the fraction dropped: 37.3 % gives 175.68, so 175, and 1 % gives 4.71, so 4. Values over 100
// count as 100 and negative ones as 0.
TEST_F(FooterTest, TheProgressFillIsCutToWholePixelsAndNeedsFourOfThem) {
    struct Case {
        double progress;
        int fill;  // logical pixels of gold along the bar's middle row
    };
    // 0.5 % is 2 pixels: too narrow to draw.
    const Case cases[] = {{0, 0}, {0.5, 0}, {1, 4}, {37.3, 175}, {100, 471}, {150, 471}, {-20, 0}};
    const int row = s(screen::BAR_Y + 1 + 3.5);
    for (const Case& c : cases) {
        st.progress = c.progress;
        const render::SImg img = draw_footer();
        int gold = 0;
        for (int x = s(screen::STATUS_X + 1); x < s(screen::STATUS_RIGHT); ++x) {
            if (at(img, x, row).r > 100) ++gold;
        }
        EXPECT_EQ(gold, s(c.fill)) << c.progress;
        // The pixel right after the fill is still track, even at 100 %, so the gold has to stop
        // short of the track's end.
        EXPECT_EQ(at(img, s(screen::STATUS_X + 1) + s(c.fill), row), TRACK_FILL) << c.progress;
    }
}

// Icons are drawn pixel for pixel, without scaling. One of 20 surface pixels is 10 logical, so its
// corner sits (44 - 10) / 2 = 17 into the 44-pixel button. One of 21 also expects 17, which is
// surface offset 34, where exact centring would give 33.5.
TEST_F(FooterTest, AnIconIsCentredAtItsOwnSize) {
    struct Case {
        int w, h;    // surface pixels
        int dx, dy;  // logical offset of its corner inside the button
    };
    const Case cases[] = {{20, 20, 17, 17}, {21, 21, 17, 17}, {48, 48, 10, 10}, {48, 20, 10, 17}};
    const Rgba red{255, 0, 0};
    for (const Case& c : cases) {
        social_icons["discord"] = std::make_shared<const render::Image>(render::Image::filled(c.w, c.h, red));
        const render::SImg img = draw_footer();
        // One step past the padding is the second button, the one whose icon was replaced above.
        // For the 20-pixel icon this is 2 * (16 + 53 + 17) = 172.
        const int x0 = s(layout::PAD + screen::SOC_STEP + c.dx);
        const int y0 = s(layout::SOC_Y + c.dy);
        const std::string label = std::to_string(c.w) + "x" + std::to_string(c.h);
        // Two opposite corners must be red and their outer neighbours must not, which pins both
        // the position and the size.
        EXPECT_EQ(at(img, x0, y0), red) << label;
        EXPECT_EQ(at(img, x0 + c.w - 1, y0 + c.h - 1), red) << label;
        EXPECT_NE(at(img, x0 - 1, y0), red) << label;
        EXPECT_NE(at(img, x0, y0 - 1), red) << label;
        EXPECT_NE(at(img, x0 + c.w, y0 + c.h - 1), red) << label;
        EXPECT_NE(at(img, x0 + c.w - 1, y0 + c.h), red) << label;
    }
}

// The glyphs are expected where the icon pointer is null, so the test first makes sure that
// loading left a null entry for each key. Otherwise the probes could be reading an image.
TEST_F(FooterTest, WithoutIconFilesEveryButtonShowsItsGlyph) {
    for (const std::string_view key : screen::SOCIALS) {
        const auto icon = social_icons.find(key);
        ASSERT_NE(icon, social_icons.end()) << key;
        EXPECT_EQ(icon->second, nullptr) << key;
    }
    const render::SImg img = draw_footer();

    // Grid points (24 units over the 22-pixel square in the button's middle) and what covers them.
    enum class Ink { glyph, face, white };
    struct Probe {
        std::string_view key;
        double gx, gy;
        Ink ink;
    };
    const Probe probes[] = {
        {"twitch", 5, 10, Ink::glyph},    {"twitch", 11, 9.5, Ink::face},       {"twitch", 16, 9.5, Ink::face},
        {"twitch", 8.5, 21, Ink::glyph},  {"discord", 6, 12, Ink::glyph},       {"discord", 9.5, 12, Ink::face},
        {"discord", 14.5, 12, Ink::face}, {"discord", 8.6, 17.5, Ink::glyph},   {"instagram", 12, 12, Ink::face},
        {"instagram", 4, 12, Ink::glyph}, {"instagram", 17.5, 6.9, Ink::glyph}, {"youtube", 4, 12, Ink::glyph},
        {"youtube", 12, 12, Ink::white},  {"site", 12, 12, Ink::glyph},         {"site", 7, 9, Ink::face},
        {"site", 12, 3.5, Ink::glyph},
    };
    for (const Probe& p : probes) {
        int index = 0;
        // The place in SOCIALS is also the button's place from the left. Only a match ends the
        // search, so a new probe must use a key from that list.
        while (screen::SOCIALS[static_cast<std::size_t>(index)] != p.key)
            ++index;
        // The glyph square starts 11 pixels into the button. For discord at gx 6 this is 16 + 53 +
        // 11 + 5.5 = 85.5, surface column 171.
        const double x = layout::PAD + index * screen::SOC_STEP + 11 + p.gx * 22 / 24;
        const double y = layout::SOC_Y + 11 + p.gy * 22 / 24;
        const Rgba want = p.ink == Ink::glyph  ? screen::SOCIAL_COLOURS.at(std::string(p.key))
                          : p.ink == Ink::face ? screen::SOC_BG
                                               : Rgba{255, 255, 255};
        EXPECT_EQ(at(img, s(x), s(y)), want) << p.key << " (" << p.gx << ", " << p.gy << ")";
    }
}

TEST_F(FooterTest, AKeyWithoutAColourIsDrawnMutedInTheGlobeShape) {
    render::SImg img(render::Image::filled(200, 200, screen::SOC_BG));
    render::ScaledDraw d = render::sdraw(img);
    // Size 44 puts the glyph square 11 pixels in, as in a footer button. The points read below are
    // grid (12, 12) and (7, 9), which the site probes above expect to be glyph and face.
    screen::social_glyph(d, "mastodon", 0, 0, 44);
    EXPECT_EQ(at(img, s(11 + 12 * 22.0 / 24), s(11 + 12 * 22.0 / 24)), theme::MUTED);
    EXPECT_EQ(at(img, s(11 + 7 * 22.0 / 24), s(11 + 9 * 22.0 / 24)), screen::SOC_BG);
}

TEST_F(FooterTest, RegionsAreTheSocialButtonsInOrderThenPlay) {
    draw_footer();
    struct Want {
        long x0, y0, x1, y1;
        const char* action;
    };
    // Buttons are 44 pixels wide and start 53 apart: 16, 69, 122, 175, 228. Regions are compared
    // index by index, so a change in the order they are added fails too.
    const std::vector<Want> want = {
        {16, 609, 60, 653, "soc:twitch"},    {69, 609, 113, 653, "soc:discord"}, {122, 609, 166, 653, "soc:instagram"},
        {175, 609, 219, 653, "soc:youtube"}, {228, 609, 272, 653, "soc:site"},   {778, 601, 984, 661, "play"},
    };
    ASSERT_EQ(out.regions.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        const screen::HitRegion& r = out.regions[i];
        EXPECT_EQ(screen::action_name(r.action), want[i].action);
        EXPECT_EQ((std::vector<long>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<long>{want[i].x0, want[i].y0, want[i].x1, want[i].y1}))
            << want[i].action;
    }
}

// The drawn rows are compared with a reference image holding only the expected text. A status with
// a translation is replaced by it; one without is drawn as it came.
TEST_F(FooterTest, TheStatusLineIsTranslatedAndCutToItsWidth) {
    const std::string long_text(120, 'W');
    struct Case {
        std::string lang;
        std::string status;
        std::string drawn;  // empty: cut with the ellipsis
    };
    const Case cases[] = {
        {"pt", long_text, ""},
        {"en", "Cliente pronto. Boa caçada!", "Client ready. Happy hunting!"},
        {"en", "Cliente atualizado. Boa caçada!", "Cliente atualizado. Boa caçada!"},
    };
    const render::Font& font = screen::font_at(11, screen::FontKind::ui);
    // The status rows, from the track's left edge to past the status line's right limit.
    const int x0 = s(screen::STATUS_X - 4);
    const int x1 = s(layout::CTA.x);
    const int y0 = s(screen::STATUS_Y - 4);
    const int y1 = s(screen::BAR_Y);
    for (const Case& c : cases) {
        lang = c.lang;
        st.status = c.status;
        const render::SImg img = draw_footer();

        render::SImg ref(render::Image::filled(layout::W * render::SS, layout::H * render::SS, FOOT_FILL));
        render::ScaledDraw rd = render::sdraw(ref);
        std::string drawn = c.drawn;
        // The assertions make sure that the status really was too long, since an uncut text would
        // prove nothing about the limit.
        if (drawn.empty()) {
            drawn = screen::ell(rd, c.status, font, screen::STATUS_W);
            ASSERT_NE(drawn, c.status);
            ASSERT_TRUE(drawn.ends_with(screen::ELLIPSIS));
        }
        rd.text({screen::STATUS_X, screen::STATUS_Y}, drawn, font, theme::MUTED);

        int differing = 0;
        int rightmost_ink = -1;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                // Stored values are compared directly, without unpremultiplying, which is why the
                // fill on the next line is premultiplied.
                if (img.img.pixel(x, y) != ref.img.pixel(x, y)) ++differing;
                if (img.img.pixel(x, y) != render::premultiply(FOOT_FILL)) rightmost_ink = std::max(rightmost_ink, x);
            }
        }
        EXPECT_EQ(differing, 0) << c.status;
        EXPECT_LT(rightmost_ink, s(screen::STATUS_RIGHT)) << c.status;
        // Guards against a cut made too early: the last ink must lie within 20 logical pixels of
        // the right limit.
        if (c.drawn.empty()) {
            EXPECT_GT(rightmost_ink, s(screen::STATUS_RIGHT - 20)) << "the cut text fills the line";
        }
    }
}

TEST_F(FooterTest, TheBandIsGlassOverTheArtAndOpaqueWithoutIt) {
    const Rgba ground{100, 100, 100};
    const render::SImg opaque = draw_footer(ground);
    EXPECT_EQ(at(opaque, s(500), s(660)), FOOT_FILL);
    EXPECT_EQ(at(opaque, s(500), s(layout::FOOT_Y)), theme::LINE);
    EXPECT_EQ(at(opaque, s(500), s(layout::FOOT_Y) - 1), ground);

    // Setting the art switches the band to glass. The opaque image had to be drawn before this,
    // while fundo was still null.
    fundo = std::make_shared<const render::Image>(render::Image::filled(8, 8, ground));
    const render::SImg glass = draw_footer(ground);
    // (9, 18, 28) at alpha 190 over the ground.
    const Rgba band = at(glass, s(500), s(660));
    // At alpha 190 the ground keeps 255 - 190 = 65 parts, so red is (6500 + 1710) / 255, about
    // 32.2. The tolerance of 1 absorbs rounding.
    const double want[] = {(100 * 65 + 9 * 190) / 255.0, (100 * 65 + 18 * 190) / 255.0, (100 * 65 + 28 * 190) / 255.0};
    EXPECT_NEAR(band.r, want[0], 1);
    EXPECT_NEAR(band.g, want[1], 1);
    EXPECT_NEAR(band.b, want[2], 1);
    EXPECT_EQ(at(glass, s(500), s(layout::FOOT_Y)), theme::LINE);
}

}  // namespace
}  // namespace veyra
