#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "render/fonts.hpp"
#include "render/gradients.hpp"
#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/hero_card.hpp"
#include "screen/text_fit.hpp"
#include "support/launcher_fixture.hpp"
#include "support/pixels.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using testing::over_opaque;
using testing::pixel_at;

using render::Image;
using render::Rgba;

// Whatever lies under the hero; no colour of the card is near it.
constexpr Rgba BG{200, 0, 200};
constexpr Rgba DOT{90, 100, 118};
constexpr Rgba ARROW_DISC{6, 12, 21};
constexpr int SW = layout::W * render::SS;
constexpr int SH = layout::H * render::SS;
// The card's top-left corner on the surface.
constexpr int CX = layout::HERO.x * render::SS;
constexpr int CY = layout::HERO.y * render::SS;

void expect_near(Rgba actual, Rgba expected, const std::string& where) {
    EXPECT_NEAR(actual.r, expected.r, 1) << where;
    EXPECT_NEAR(actual.g, expected.g, 1) << where;
    EXPECT_NEAR(actual.b, expected.b, 1) << where;
}

// Row `y` of a vertical gradient card of 528 surface rows.
Rgba gradient_row(Rgba top, Rgba bot, int y) {
    const double t = y / 527.0;
    const auto c = [t](int a, int b) { return static_cast<std::uint8_t>(static_cast<int>(a + (b - a) * t)); };
    return {c(top.r, bot.r), c(top.g, bot.g), c(top.b, bot.b), 255};
}

json::Array feed(const std::string& text) {
    return *json::parse(text).if_array();
}

// The surface rows [y0, y1) of both images are the same, pixel for pixel.
bool same_rows(const Image& a, const Image& b, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) return false;
        }
    }
    return true;
}

class HeroTest : public testing::ViewTest {
protected:
    // Without art unless a test gives it, whatever the assets folder holds.
    void SetUp() override {
        load_assets();
        fundo = nullptr;
        hero_arte = nullptr;
    }

    // The hero alone, on a plain ground, with the frame's regions reset first.
    Image hero() {
        render::SImg img(Image::filled(SW, SH, BG));
        render::ScaledDraw d = render::sdraw(img);
        out.regions.clear();
        screen::draw_hero(view(), img, d, out);
        return std::move(img.img);
    }

    // The hero showing the highlights given as JSON text.
    Image hero_of(const std::string& highlights) {
        st.destaques = feed(highlights);
        return hero();
    }

    // A context to measure in; widths do not depend on the image drawn on.
    render::ScaledDraw measure() { return render::sdraw(scratch_); }

    std::vector<std::string> titles() {
        std::vector<std::string> shown;
        for (const json::Value& s : screen::carousel_slides(view()))
            shown.push_back(s.text("titulo"));
        return shown;
    }

private:
    Image scratch_{4, 4};
};

TEST_F(HeroTest, AtStartTheWelcomeSlideShowsInTheLanguageOnShowWithoutArrowsOrDots) {
    const Image img = hero();
    ASSERT_EQ(out.regions.size(), 1U);
    const screen::HitRegion& r = out.regions[0];
    EXPECT_EQ(screen::action_name(r.action), "carousel:0");
    EXPECT_EQ((std::vector<long>{r.x0, r.y0, r.x1, r.y1}), (std::vector<long>{16, 88, 638, 352}));

    // A BLUE badge as wide as "DESTAQUE" letter-spaced: its left side and its last column.
    const int badge_w = screen::tw_ls(measure(), "DESTAQUE", screen::font_at(11, screen::FontKind::display), 1) + 20;
    const int mid_y = 2 * (88 + 146 + 10);
    EXPECT_EQ(pixel_at(img, 2 * 38 + 2, mid_y), theme::BLUE);
    EXPECT_EQ(pixel_at(img, 2 * (38 + badge_w), mid_y), theme::BLUE);
    EXPECT_NE(pixel_at(img, 2 * (38 + badge_w) + 1, mid_y), theme::BLUE);

    // No arrow discs, and nothing of the dots' colours along their row.
    EXPECT_NE(pixel_at(img, 2 * 48, 2 * 220), ARROW_DISC);
    EXPECT_NE(pixel_at(img, 2 * 606, 2 * 220), ARROW_DISC);
    for (int x = 2 * 300; x < 2 * 638; ++x) {
        const Rgba p = pixel_at(img, x, 2 * 334 + 7);
        ASSERT_NE(p, DOT) << x;
        ASSERT_NE(p, theme::GOLD) << x;
    }

    // The welcome slide is drawn like a highlight holding its texts, translated at each frame.
    for (const char* code : {"en", "pt", "es"}) {
        SCOPED_TRACE(code);
        lang = code;
        st.destaques.reset();
        const Image welcome = hero();
        const json::Value slide = screen::carousel_slides(view()).at(0);
        json::Object same{{"titulo", slide.text("titulo")}, {"texto", slide.text("texto")}};
        st.destaques = json::Array{json::Value(std::move(same))};
        EXPECT_TRUE(same_rows(welcome, hero(), 0, SH));
    }
    lang = "en";
    st.destaques.reset();
    EXPECT_EQ(titles(), std::vector<std::string>{"Welcome to Veyra 2"});
}

TEST_F(HeroTest, SlidesAreTheHighlightsElseTheMarkedNewsElseTheFirstThreeNews) {
    const std::string five = R"([{"titulo": "n1"}, {"titulo": "n2"}, {"titulo": "n3"}, {"titulo": "n4"},
                                 {"titulo": "n5"}])";
    const std::string marked = R"([{"titulo": "n1"}, {"titulo": "n2", "destaque": true}, {"titulo": "n3"},
                                   {"titulo": "n4", "destaque": false}, {"titulo": "n5", "destaque": true}])";
    const struct {
        const char* what;
        std::optional<std::string> destaques;
        std::optional<std::string> news;
        std::vector<std::string> expected;
    } cases[] = {
        {"nothing arrived", std::nullopt, std::nullopt, {"Bem-vindo ao Veyra 2"}},
        {"both empty", "[]", "[]", {"Bem-vindo ao Veyra 2"}},
        {"no highlights, five news", "[]", five, {"n1", "n2", "n3"}},
        {"highlights not arrived, five news", std::nullopt, five, {"n1", "n2", "n3"}},
        {"two news marked", "[]", marked, {"n2", "n5"}},
        {"highlights win",
         R"([{"titulo": "h1"}, {"titulo": "h2"}, {"titulo": "h3"}, {"titulo": "h4"}])",
         marked,
         {"h1", "h2", "h3", "h4"}},
        {"highlights without objects", R"([1, "h", null, [], true])", five, {"n1", "n2", "n3"}},
        {"news mixed with other values",
         "[]",
         R"([7, {"titulo": "n1"}, "x", {"titulo": "n2"}, null, {"titulo": "n3"},
                                                  {"titulo": "n4"}])",
         {"n1", "n2", "n3"}},
        // `destaque` is tested for truth, as `up` and `boost` are.
        {"marks that are true",
         "[]",
         R"([{"titulo": "n1"}, {"titulo": "n2", "destaque": 1}, {"titulo": "n3", "destaque": "sim"},
             {"titulo": "n4", "destaque": [0]}, {"titulo": "n5", "destaque": {"a": 1}}])",
         {"n2", "n3", "n4", "n5"}},
        {"marks that are false",
         "[]",
         R"([{"titulo": "n1", "destaque": false}, {"titulo": "n2", "destaque": 0}, {"titulo": "n3", "destaque": ""},
             {"titulo": "n4", "destaque": null}, {"titulo": "n5", "destaque": []}, {"titulo": "n6", "destaque": {}}])",
         {"n1", "n2", "n3"}},
        {"fewer than three news", "[]", R"([{"titulo": "n1"}])", {"n1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        st.destaques = c.destaques ? std::optional(feed(*c.destaques)) : std::nullopt;
        st.news = c.news ? std::optional(feed(*c.news)) : std::nullopt;
        EXPECT_EQ(titles(), c.expected);
    }
}

TEST_F(HeroTest, DotsMarkTheCurrentSlideWithAGoldBar) {
    st.destaques = feed(R"([{"titulo": "a"}, {"titulo": "b"}, {"titulo": "c"}, {"titulo": "d"}])");
    st.carousel = 1;
    const Image img = hero();
    // Logical [574, 334, 581, 341], [586, 334, 604, 341] (the bar), then x = 610 and 622.
    const int mid = 2 * 334 + 7;
    const struct {
        int x;
        Rgba expected;
    } row[] = {
        {1148 + 7, DOT},     {1172, theme::GOLD}, {1190, theme::GOLD},
        {1208, theme::GOLD}, {1220 + 7, DOT},     {1244 + 7, DOT},
    };
    for (const auto& p : row)
        EXPECT_EQ(pixel_at(img, p.x, mid), p.expected) << p.x;
    // Gaps between them, and nothing before the first dot or after the last.
    for (const int x : {1148 - 20, 1165, 1171, 1209, 1216, 1240, 1262}) {
        EXPECT_NE(pixel_at(img, x, mid), DOT) << x;
        EXPECT_NE(pixel_at(img, x, mid), theme::GOLD) << x;
    }
    // The bar's rows: from 334 to 341 logical, both included.
    EXPECT_EQ(pixel_at(img, 1190, 668), theme::GOLD);
    EXPECT_EQ(pixel_at(img, 1190, 682), theme::GOLD);
    EXPECT_NE(pixel_at(img, 1190, 667), theme::GOLD);
    EXPECT_NE(pixel_at(img, 1190, 683), theme::GOLD);
}

TEST_F(HeroTest, StoredIndexIsTakenModuloTheSlidesAndTheArrowsWinOverTheCard) {
    st.destaques =
        feed(R"([{"tag": "loja", "titulo": "a"}, {"tag": "update", "titulo": "b"}, {"tag": "evento", "titulo": "c"}])");
    const Rgba badge_of[] = {theme::LOJA, theme::BLUE, theme::EVT};
    const struct {
        std::int64_t carousel;
        int shown;
    } cases[] = {{5, 2}, {0, 0}, {3, 0}, {-1, 2}, {-4, 2}, {std::numeric_limits<std::int64_t>::min(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carousel);
        st.carousel = c.carousel;
        const Image img = hero();
        EXPECT_EQ(pixel_at(img, 2 * 38 + 2, 2 * (88 + 146 + 10)), badge_of[c.shown]);
        const std::string card = "carousel:" + std::to_string(c.shown);
        ASSERT_EQ(out.regions.size(), 3U);
        EXPECT_EQ(screen::action_name(out.regions[0].action), card);
        EXPECT_EQ(screen::action_name(out.regions[1].action), "cprev");
        EXPECT_EQ(screen::action_name(out.regions[2].action), "cnext");
        const struct {
            int x, y;
            const char* action;
        } hits[] = {
            {30, 202, "cprev"},  {48, 220, "cprev"}, {66, 238, "cprev"},  {588, 202, "cnext"}, {606, 220, "cnext"},
            {624, 238, "cnext"}, {29, 220, nullptr}, {67, 220, nullptr},  {587, 220, nullptr}, {625, 220, nullptr},
            {300, 150, nullptr}, {16, 88, nullptr},  {638, 352, nullptr},
        };
        for (const auto& h : hits)
            EXPECT_EQ(hit(h.x, h.y), h.action ? h.action : card) << h.x << "," << h.y;
        EXPECT_EQ(hit(15, 200), std::nullopt);
        EXPECT_EQ(hit(639, 200), std::nullopt);
    }
    // The arrow's disc and glyph are on the frame, over the card.
    const Image img = hero();
    EXPECT_EQ(pixel_at(img, 2 * 30 + 36, 2 * 202 + 4), ARROW_DISC);
    EXPECT_EQ(pixel_at(img, 2 * 588 + 36, 2 * 202 + 4), ARROW_DISC);
}

// A long text whose cut by `ell` at `maxw` moves when the limit moves by `step` (half a logical
// pixel, the finest step of a measured width): a sentence after a run of narrow and wide letters,
// the first run that gives such a text.
std::string cut_on_edge(const render::ScaledDraw& m, const render::Font& f, double maxw, double step) {
    const std::string tail =
        " de Inverno: o Castelo de Gelo abre as portas a todos os aventureiros do reino, "
        "com chefes novos e recompensas raras para as guildas mais rápidas";
    for (int narrow = 0; narrow < 16; ++narrow) {
        for (int wide = 0; wide < 16; ++wide) {
            const std::string text = "Temporada " + std::string(narrow, 'i') + std::string(wide, 'x') + tail;
            if (screen::ell(m, text, f, maxw) != screen::ell(m, text, f, maxw + step)) return text;
        }
    }
    return {};
}

TEST_F(HeroTest, TitleAndTextUnderACountdownAreCutWithTheEllipsis) {
    const render::ScaledDraw m = measure();
    const render::Font& title_font = screen::font_at(22, screen::FontKind::display);
    const render::Font& text_font = screen::font_at(12);
    const auto slide = [](const std::string& titulo, const std::string& texto) {
        json::Object o{{"titulo", titulo}, {"texto", texto}, {"lancamento", "9999-12-31"}};
        return json::Array{json::Value(std::move(o))};
    };
    // Texts cut right at the limit, from either side: a limit half a pixel off cuts them elsewhere.
    for (const double step : {-0.5, 0.5}) {
        SCOPED_TRACE(step);
        const std::string title = cut_on_edge(m, title_font, 562, step);
        ASSERT_FALSE(title.empty());
        const std::string title_cut = screen::ell(m, title, title_font, 562);
        ASSERT_TRUE(title_cut.ends_with("\u2026"));
        st.destaques = slide(title, "");
        const Image long_title = hero();
        st.destaques = slide(title_cut, "");
        // The countdown changes with the clock; only the title's rows are compared.
        EXPECT_TRUE(same_rows(long_title, hero(), CY + 2 * 150, CY + 2 * 200));

        const std::string text = cut_on_edge(m, text_font, 385, step);
        ASSERT_FALSE(text.empty());
        const std::string text_cut = screen::ell(m, text, text_font, 385);
        ASSERT_TRUE(text_cut.ends_with("\u2026"));
        st.destaques = slide("", text);
        const Image long_text = hero();
        st.destaques = slide("", text_cut);
        EXPECT_TRUE(same_rows(long_text, hero(), CY + 2 * 230, CY + 2 * 264));
    }
}

TEST_F(HeroTest, CountdownReplacesTheTwoLinesOfTextWhileTheLaunchIsAhead) {
    const std::string text =
        "Prepare o seu grupo: a masmorra nova abre com chefes inéditos, recompensas raras e "
        "um placar semanal para as guildas mais rápidas do servidor, todas as semanas do ano.";
    const std::vector<std::string> lines = screen::wrap2(measure(), text, screen::font_at(13), 385);
    ASSERT_EQ(lines.size(), 2U);
    const auto shown = [&](const char* lancamento_json) {
        return hero_of(R"([{"titulo": "t", "texto": ")" + text + R"(", "lancamento": )" + lancamento_json + "}]");
    };
    const Image plain = shown("null");
    // The words beyond two lines of 385 are dropped.
    EXPECT_TRUE(
        same_rows(plain, hero_of(R"([{"titulo": "t", "texto": ")" + lines[0] + " " + lines[1] + R"("}])"), 0, SH));
    // A launch that passed, or a value that is no moment, shows the text as if there were no launch.
    for (const char* gone : {R"("2000-01-01T00:00:00Z")", R"("amanha")", "1797000000", R"("")"}) {
        EXPECT_TRUE(same_rows(plain, shown(gone), 0, SH)) << gone;
    }
    // A launch ahead puts the gold countdown where the first line of text was.
    const Image counting = shown(R"("9999-12-31")");
    EXPECT_FALSE(same_rows(plain, counting, CY + 2 * 200, CY + 2 * 264));
    int gold = 0;
    for (int y = CY + 2 * 206; y < CY + 2 * 226; ++y) {
        for (int x = CX + 2 * 22; x < CX + 2 * 300; ++x) {
            const Rgba p = pixel_at(counting, x, y);
            gold +=
                std::abs(p.r - theme::GOLDL.r) + std::abs(p.g - theme::GOLDL.g) + std::abs(p.b - theme::GOLDL.b) < 30;
        }
    }
    EXPECT_GT(gold, 100);
}

TEST_F(HeroTest, TagChoosesBadgeAndGradientAndIsShownInCapitals) {
    const struct {
        const char* tag_json;  // nullptr: no tag member
        Rgba badge;
        const char* text;
        Rgba top, bottom;
    } cases[] = {
        {R"("Evento")", theme::EVT, "EVENTO", {16, 34, 55}, {11, 24, 50}},
        {R"("LOJA")", theme::LOJA, "LOJA", {28, 20, 56}, {13, 16, 48}},
        {R"("update")", theme::BLUE, "UPDATE", {16, 30, 47}, {11, 22, 38}},
        {R"("Torneio")", theme::BLUE, "TORNEIO", {16, 33, 54}, {11, 23, 48}},
        {R"("promoção")", theme::BLUE, "PROMOÇÃO", {16, 33, 54}, {11, 23, 48}},
        {R"("")", theme::BLUE, "DESTAQUE", {16, 33, 54}, {11, 23, 48}},
        {nullptr, theme::BLUE, "DESTAQUE", {16, 33, 54}, {11, 23, 48}},
        {"null", theme::BLUE, "DESTAQUE", {16, 33, 54}, {11, 23, 48}},
        {R"(["evento"])", theme::BLUE, "DESTAQUE", {16, 33, 54}, {11, 23, 48}},
        {"7", theme::BLUE, "7", {16, 33, 54}, {11, 23, 48}},
    };
    const render::Font& font = screen::font_at(11, screen::FontKind::display);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag_json ? c.tag_json : "(no tag)");
        const Image img = hero_of(c.tag_json ? std::string(R"([{"tag": )") + c.tag_json + "}]" : "[{}]");
        const int badge_w = screen::tw_ls(measure(), c.text, font, 1) + 20;
        const int mid_y = 2 * (88 + 146 + 10);
        EXPECT_EQ(pixel_at(img, 2 * 38 + 2, mid_y), c.badge);
        EXPECT_EQ(pixel_at(img, 2 * (38 + badge_w), mid_y), c.badge);
        EXPECT_NE(pixel_at(img, 2 * (38 + badge_w) + 1, mid_y), c.badge);
        // Right of the veil's reach and above the scrim, the card is its gradient.
        for (const int y : {2, 100, 230})
            EXPECT_EQ(pixel_at(img, CX + 1000, CY + y), gradient_row(c.top, c.bottom, y)) << y;
    }
}

TEST_F(HeroTest, BadgeTextIsTheTagInCapitalsOnOneShortLine) {
    const std::string long_tag(100, 'a');
    const struct {
        std::string tag;
        std::string text;
    } cases[] = {
        {"Evento", "EVENTO"},
        {"", "DESTAQUE"},
        {"promoção", "PROMOÇÃO"},
        {"straße", "STRASSE"},
        {"ÿ à é ñ ő ł ž", "Ÿ À É Ñ Ő Ł Ž"},
        {"σοφία ς", "ΣΟΦΊΑ Σ"},
        {"новости ё", "НОВОСТИ Ё"},
        {"2x\tdrops\n", "2X DROPS "},
        {"\xff"
         "a",
         "\xff"
         "A"},
        {long_tag, std::string(screen::HERO_BADGE_MAX_CHARS - 1, 'A') + "\u2026"},
        {std::string(screen::HERO_BADGE_MAX_CHARS, 'b'), std::string(screen::HERO_BADGE_MAX_CHARS, 'B')},
    };
    for (const auto& c : cases)
        EXPECT_EQ(screen::badge_text(c.tag), c.text) << c.tag;
}

TEST_F(HeroTest, VeilScrimAndCornersFollowTheArtLayer) {
    const Rgba art_colour{100, 150, 200};
    const Rgba plain_top{16, 33, 54};
    const Rgba plain_bottom{11, 23, 48};
    st.destaques = feed("[{}]");
    for (const bool art : {false, true}) {
        SCOPED_TRACE(art ? "with art" : "without art");
        // An art layer of one colour, opaque inside the card's rounded outline.
        hero_arte =
            art ? std::make_shared<const Image>(render::rgrad_card(622, 264, art_colour, art_colour, 12).img) : nullptr;
        const Image img = hero();
        const double strength = art ? 150 : 215;
        const double reach = art ? 0.6 : 0.72;
        const auto base = [&](int y) { return art ? art_colour : gradient_row(plain_top, plain_bottom, y); };
        for (const int x : {2, 3, 300, 600, 745, 747, 894, 896, 1200}) {
            const int a = static_cast<int>(strength * std::max(0.0, 1.0 - x / (1244 * reach)));
            const int y = x == 2 ? 100 : 60;
            expect_near(pixel_at(img, CX + x, CY + y), over_opaque({6, 10, 18}, a, base(y)),
                        "column " + std::to_string(x));
        }
        // The scrim darkens the lowest 145 rows (290 surface rows), more toward the bottom.
        for (const int y : {238, 300, 400, 520}) {
            const double t = (y - 238) / 289.0;
            const int a = static_cast<int>(245 * std::pow(t, 1.4));
            expect_near(pixel_at(img, CX + 1000, CY + y), over_opaque({4, 7, 13}, a, base(y)),
                        "row " + std::to_string(y));
        }
        // The card's corner: clear with the art; without it the veil lies over the gradient card's
        // clear corner as well.
        const Rgba corner = pixel_at(img, CX, CY);
        if (art) {
            EXPECT_EQ(corner, BG);
        } else {
            expect_near(corner, over_opaque({6, 10, 18}, 215, BG), "corner");
        }
        // The gold hairline frame on the frame surface, over the card's edge.
        EXPECT_EQ(pixel_at(img, CX + 600, CY), theme::GOLDD);
        EXPECT_EQ(pixel_at(img, CX + 600, CY + 526), theme::GOLDD);
        EXPECT_EQ(pixel_at(img, CX + 1242, CY + 200), theme::GOLDD);
    }
}

TEST_F(HeroTest, FieldsOfAnyTypeOrLengthStillDraw) {
    const std::string huge(1 << 20, 'x');
    render::ScaledDraw m = measure();
    const struct {
        const char* what;
        std::string odd;   // the slide as the feed gives it
        std::string same;  // a slide drawn the same
    } cases[] = {
        {"number title", R"([{"titulo": 2026}])", R"([{"titulo": "2026"}])"},
        {"true as text", R"([{"texto": true}])", R"([{"texto": "true"}])"},
        {"list title", R"([{"titulo": ["a", "b"], "texto": {"x": 1}}])", "[{}]"},
        {"null fields", R"([{"tag": null, "titulo": null, "texto": null, "lancamento": null}])", "[{}]"},
        {"line breaks in the title", R"([{"titulo": "Patch\nnotas"}])", R"([{"titulo": "Patch notas"}])"},
        {"megabyte title", R"([{"titulo": ")" + huge + R"("}])",
         R"([{"titulo": ")" + screen::ell(m, huge.substr(0, 200), screen::font_at(22, screen::FontKind::display), 562) +
             R"("}])"},
        {"megabyte word of text", R"([{"texto": "a )" + huge + R"("}])",
         R"([{"texto": "a )" + huge.substr(0, 300) + R"("}])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Image odd = hero_of(c.odd);
        EXPECT_TRUE(same_rows(odd, hero_of(c.same), 0, SH));
    }
}

TEST_F(HeroTest, ThousandsOfSlidesShowAWindowOfDotsAroundTheCurrentOne) {
    json::Array many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(json::Object{{"titulo", "slide " + std::to_string(i)}});
    st.destaques = std::move(many);
    const int mid = 2 * 334 + 7;
    const struct {
        std::int64_t carousel;
        int bar_x;  // logical left of the gold bar
    } cases[] = {{2500, 46 + 24 * 12}, {0, 46}, {4999, 46 + 47 * 12}, {4980, 46 + 28 * 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.carousel);
        st.carousel = c.carousel;
        const Image img = hero();
        EXPECT_EQ(pixel_at(img, 2 * c.bar_x, mid), theme::GOLD);
        EXPECT_EQ(pixel_at(img, 2 * (c.bar_x + 18), mid), theme::GOLD);
        EXPECT_NE(pixel_at(img, 2 * c.bar_x - 1, mid), theme::GOLD);
        // 48 marks in all, none left of x = 46.
        int dots = 0;
        for (int x = 2 * 16; x < 2 * 638; ++x)
            dots += pixel_at(img, x, mid) == DOT && pixel_at(img, x - 1, mid) != DOT;
        EXPECT_EQ(dots, 47);
        for (int x = 2 * 16; x < 2 * 46; ++x)
            ASSERT_NE(pixel_at(img, x, mid), DOT) << x;
        EXPECT_EQ(screen::action_name(out.regions.at(0).action), "carousel:" + std::to_string(c.carousel));
    }
}

// The carousel's timer is the launcher's.
class HeroTimerTest : public testing::LauncherTest {
protected:
    void SetUp() override { make_launcher(); }
};

TEST_F(HeroTimerTest, TimerAdvancesOnlyWithSeveralSlidesAndAlwaysArmsAgain) {
    const std::size_t frames = window.frames_shown();
    window.advance(CAROUSEL_MS);
    EXPECT_EQ(launcher->st.carousel, 0);
    EXPECT_EQ(window.frames_shown(), frames);

    launcher->st.destaques = feed(R"([{"titulo": "a"}, {"titulo": "b"}, {"titulo": "c"}])");
    window.advance(CAROUSEL_MS - 1);
    EXPECT_EQ(launcher->st.carousel, 0);
    window.advance(1);
    EXPECT_EQ(launcher->st.carousel, 1);
    EXPECT_EQ(window.frames_shown(), frames + 1);
    window.advance(2 * CAROUSEL_MS);
    EXPECT_EQ(launcher->st.carousel, 0);
    EXPECT_EQ(window.frames_shown(), frames + 3);

    // A stored index past the slides (the feed shrank) moves on from where it is taken modulo.
    launcher->st.carousel = 7;
    window.advance(CAROUSEL_MS);
    EXPECT_EQ(launcher->st.carousel, 2);
    const auto card =
        std::find_if(launcher->_regions.begin(), launcher->_regions.end(),
                     [](const screen::HitRegion& r) { return screen::action_name(r.action).starts_with("carousel:"); });
    ASSERT_NE(card, launcher->_regions.end());
    EXPECT_EQ(screen::action_name(card->action), "carousel:2");
}

}  // namespace
}  // namespace veyra
