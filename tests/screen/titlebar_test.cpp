#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "render/fonts.hpp"
#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/glass.hpp"
#include "screen/text_fit.hpp"
#include "shell/localization.hpp"
#include "support/pixels.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using testing::differing_pixels;
using testing::over_opaque;
using testing::pixel_at;

using render::Image;
using render::Rgba;

// Whatever lies under the bar; no colour of the bar is near it.
constexpr Rgba BG{200, 0, 200};
constexpr Rgba BAR_GLASS{9, 20, 31};
constexpr Rgba BAR_FILL{14, 33, 47};
constexpr Rgba PILL_FILL{11, 21, 36};
constexpr Rgba BUTTON_FILL{11, 20, 33};
constexpr int SW = layout::W * render::SS;
constexpr int SH = layout::H * render::SS;

void expect_near(Rgba actual, Rgba expected, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, 1) << where;
    EXPECT_NEAR(actual.g, expected.g, 1) << where;
    EXPECT_NEAR(actual.b, expected.b, 1) << where;
}

struct Text {
    std::string s;
    double x, y;
    double size;
    screen::FontKind kind;
    Rgba colour;
};

// A surface of `ground` with the given texts drawn on it: what a band of the bar must look like.
Image reference(Rgba ground, const std::vector<Text>& texts) {
    Image img = Image::filled(SW, SH, ground);
    render::ScaledDraw d = render::sdraw(img);
    for (const Text& t : texts)
        d.text({t.x, t.y}, t.s, screen::font_at(t.size, t.kind), t.colour);
    return img;
}

class TitleBarTest : public testing::ViewTest {
protected:
    // Without art or shield unless a test gives them, whatever the assets folder holds.
    void SetUp() override {
        load_assets();
        fundo = nullptr;
        shield = nullptr;
    }

    // The title bar alone, on a plain ground, with the frame's regions reset first.
    Image bar() {
        render::SImg img(Image::filled(SW, SH, BG));
        render::ScaledDraw d = render::sdraw(img);
        out.regions.clear();
        screen::draw_titlebar(view(), img, d, out);
        return std::move(img.img);
    }

    double width(const std::string& s, double size, screen::FontKind kind) {
        Image scratch(4, 4);
        return screen::_tw(render::sdraw(scratch), s, screen::font_at(size, kind));
    }
};

TEST_F(TitleBarTest, BarIsGlassOverTheArtAndAnOpaqueFillWithoutIt) {
    for (const bool art : {false, true}) {
        SCOPED_TRACE(art ? "with art" : "without art");
        fundo = art ? std::make_shared<const Image>(Image::filled(SW, SH, BG)) : nullptr;
        const Image img = bar();
        const Rgba face = art ? over_opaque(BAR_GLASS, VIDRO_BARRA, BG) : BAR_FILL;
        // A spot of the bar that nothing else covers, from the top row under the frame's gold
        // rule down to the rule at the bar's bottom.
        const struct {
            int y;
            Rgba expected;
        } rows[] = {{1, BG}, {2, face}, {80, face}, {143, face}, {144, theme::LINE}, {145, BG}};
        for (const auto& r : rows)
            expect_near(pixel_at(img, 1000, r.y), r.expected, "row " + std::to_string(r.y));
    }
}

TEST_F(TitleBarTest, ShieldIsReducedToFitItsSquareAndNeverEnlarged) {
    const struct {
        int w, h;
        Rgba colour;
        int shown_w, shown_h;
    } cases[] = {
        {200, 100, {220, 30, 30}, 92, 46},
        {40, 60, {30, 220, 30}, 40, 60},  // smaller than the square: kept as it is
        {300, 900, {30, 30, 220}, 31, 92},
        {92, 92, {220, 220, 30}, 92, 92},
    };
    // Each case hands the launcher a new image, so a reduction kept from an earlier one shows.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        shield = std::make_shared<const Image>(Image::filled(c.w, c.h, c.colour));
        const Image img = bar();
        const int x0 = 2 * layout::PAD;
        const int y0 = 2 * 13;
        EXPECT_EQ(pixel_at(img, x0, y0), c.colour);
        EXPECT_EQ(pixel_at(img, x0 + c.shown_w - 1, y0 + c.shown_h - 1), c.colour);
        EXPECT_NE(pixel_at(img, x0 + c.shown_w, y0), c.colour);
        EXPECT_NE(pixel_at(img, x0, y0 + c.shown_h), c.colour);
        EXPECT_NE(pixel_at(img, x0 - 1, y0), c.colour);
    }
    shield = nullptr;
    EXPECT_EQ(pixel_at(bar(), 2 * layout::PAD + 10, 2 * 13 + 10), BAR_FILL);
}

TEST_F(TitleBarTest, WindowButtonsCarryTheirGlyphs) {
    // Surface points of each button's glyph and of its bare face beside it.
    const struct {
        const char* what;
        int x, y;
        Rgba expected;
    } points[] = {
        {"close centre", 2 * 963, 2 * 36, theme::MUTED},
        {"close diagonal", 2 * (963 - 5), 2 * (36 - 5), theme::MUTED},
        {"close beside its cross", 2 * 963, 2 * (36 - 5), BUTTON_FILL},
        {"min stroke", 2 * (912 - 6), 2 * 36, theme::MUTED},
        {"min above its stroke", 2 * 912, 2 * (36 - 3), BUTTON_FILL},
        {"globe equator", 2 * (861 - 5), 2 * 29, theme::MUTED},
        {"globe rim, top", 2 * 861, 2 * 22, theme::MUTED},
        {"globe meridian", 2 * (861 - 4), 2 * (29 - 1), theme::MUTED},
        {"globe between meridian and rim", 2 * (861 - 5) + 1, 2 * (29 - 3), BUTTON_FILL},
        {"button outline", 2 * 942, 2 * 36, theme::LINE2},
    };
    const Image img = bar();
    for (const auto& p : points)
        EXPECT_EQ(pixel_at(img, p.x, p.y), p.expected) << p.what;
}

TEST_F(TitleBarTest, CaretPointsUpInGoldWhileTheListIsOpenAndDownInMutedWhileClosed) {
    // The caret's triangle spans x 815..823: up from y 38 to its tip at 33, down from y 34 to 39.
    const int cx = 2 * 819;
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open" : "closed");
        st.dropdown = open;
        const Image img = bar();
        const Rgba ink = open ? theme::GOLDL : theme::MUTED2;
        const struct {
            int x, y;
            bool inked;
        } points[] = {
            {cx, 2 * 33, open},           // tip of the upward caret
            {cx, 2 * 39, !open},          // tip of the downward one
            {2 * 816, 2 * 38 - 1, open},  // wide base at the bottom
            {2 * 816, 2 * 34, !open},     // wide base at the top
        };
        for (const auto& p : points) {
            EXPECT_EQ(pixel_at(img, p.x, p.y), p.inked ? ink : PILL_FILL) << p.x << "," << p.y;
        }
    }
}

TEST_F(TitleBarTest, PillCountsWorldsAndPlayersInTheLanguageOnShow) {
    const char* three = R"({"mundos": [{"nome": "a"}, {"nome": "b"}, {"nome": "c"}], "total": 1234})";
    const struct {
        const char* feed;  // nullptr: not arrived yet
        const char* lang;
        std::optional<std::string> count;
        std::string players;
    } cases[] = {
        {three, "pt", "3 mundos \u00b7 ", "1.234 online"},
        {three, "en", "3 worlds \u00b7 ", "1.234 online"},
        {three, "es", "3 mundos \u00b7 ", "1.234 online"},
        {R"({"mundos": [{"online": 5}, {"online": 7}]})", "pt", "2 mundos \u00b7 ", "online"},
        {R"({"total": 0})", "en", std::nullopt, "0 online"},
        {"{}", "pt", std::nullopt, "online"},
        {nullptr, "pt", std::nullopt, "online"},
    };
    // Inside the pill, between the status dot and the caret.
    const int x0 = 2 * 655;
    const int x1 = 2 * 815 - 2;
    const int y0 = 2 * 17;
    const int y1 = 2 * 55;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.feed ? c.feed : "(absent)") + " " + c.lang);
        lang = c.lang;
        st.online = c.feed ? std::optional(*json::parse(c.feed).if_object()) : std::nullopt;
        const Image img = bar();

        const double count_w = c.count ? width(*c.count, 12, screen::FontKind::ui) : 0;
        std::vector<Text> texts{{c.players, 661 + count_w, 28, 12, screen::FontKind::ui_semibold, theme::GOLDL}};
        if (c.count) texts.push_back({*c.count, 661, 28, 12, screen::FontKind::ui, theme::TEXT});
        EXPECT_EQ(differing_pixels(img, reference(PILL_FILL, texts), x0, y0, x1, y1), 0);

        // Gold ink begins where the count's measured width ends.
        int first_gold = x1;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                const Rgba p = pixel_at(img, x, y);
                if (p.r - p.b > 60 && x < first_gold) first_gold = x;
            }
        }
        EXPECT_GE(first_gold, 2 * (661 + count_w) - 1);
        EXPECT_LE(first_gold, 2 * (661 + count_w) + 6);
    }
}

TEST_F(TitleBarTest, LanguageButtonShowsTheCodeOfEachNewLanguage) {
    // The code's band under the globe, inside the button's straight edges.
    const auto code_band = [&](const Image& img, const std::string& code) {
        const double w = width(code, 11, screen::FontKind::ui_semibold);
        const Image expected = reference(
            BUTTON_FILL, {{code, 861 - std::floor(w / 2), 41, 11, screen::FontKind::ui_semibold, theme::GOLDL}});
        return differing_pixels(img, expected, 2 * 850, 2 * 38, 2 * 873, 2 * 56);
    };
    std::string before = "PT";
    for (const char* code : {"EN", "ES", "PT"}) {
        lang = std::string(next_lang(lang));
        const Image img = bar();
        EXPECT_EQ(code_band(img, code), 0) << code;
        EXPECT_GT(code_band(img, before), 0) << code;
        before = code;
    }
}

TEST_F(TitleBarTest, RegistersTheWindowButtonsThenThePill) {
    bar();
    const struct {
        const char* action;
        long x0, y0, x1, y1;
    } expected[] = {
        {"close", 942, 15, 984, 57},
        {"min", 891, 15, 933, 57},
        {"lang", 840, 15, 882, 57},
        {"dropdown", 631, 15, 831, 57},
    };
    ASSERT_EQ(out.regions.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const screen::HitRegion& r = out.regions[i];
        EXPECT_EQ(screen::action_name(r.action), expected[i].action);
        EXPECT_EQ((std::vector<long>{r.x0, r.y0, r.x1, r.y1}),
                  (std::vector<long>{expected[i].x0, expected[i].y0, expected[i].x1, expected[i].y1}))
            << expected[i].action;
    }
}

}  // namespace
}  // namespace veyra
