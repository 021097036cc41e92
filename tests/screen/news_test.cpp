/*
 * Draws the news panel alone and compares its pixels and click regions with references built in
 * the tests. A test puts a feed in st.news, panel() draws it and leaves the regions in out, and
 * actions() reads them back, so it has to come after panel(). Expected images are flat SURFA
 * surfaces with chips and text drawn at the wanted positions, compared a few pixels inside the
 * panel's edges. Coordinates are logical, and the helpers double them to reach surface pixels.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/fonts.hpp"
#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/text_fit.hpp"
#include "support/pixels.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using testing::pixel_at;

using render::Image;
using render::Rgba;

// Surface pixels of the logical rectangle [x0, x1) x [y0, y1) that differ between a and b.
int differing(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    return testing::differing_pixels(a, b, 2 * x0, 2 * y0, 2 * x1, 2 * y1);
}

// A ground unlike the panel's fill, so ink that runs out of the panel can be counted against it.
constexpr Rgba BG{200, 0, 200};
constexpr Rgba CHIP_TEXT{240, 246, 255};
constexpr int SW = layout::W * render::SS;
constexpr int SH = layout::H * render::SS;
constexpr int NX = 654;
constexpr int NY = 88;
constexpr int NW = 330;
// The rows' tops.
constexpr int ROWS[] = {142, 208, 274};

// Surface pixels of the logical rectangle that are not `colour`.
int inked(const Image& img, Rgba colour, int x0, int y0, int x1, int y1) {
    // Counts surface pixels, so one logical pixel adds up to 4. The bounds are half-open, so
    // rectangles that share an edge count no pixel twice.
    int n = 0;
    for (int y = 2 * y0; y < 2 * y1; ++y) {
        for (int x = 2 * x0; x < 2 * x1; ++x)
            n += pixel_at(img, x, y) != colour;
    }
    return n;
}

json::Value item(std::initializer_list<json::Member> members) {
    return json::Object(members);
}

class NewsTest : public testing::ViewTest {
protected:
    // The background and the hero art are dropped after loading, because the references are flat
    // fills and art behind the panel would make them differ.
    void SetUp() override {
        load_assets();
        fundo.reset();
        hero_arte.reset();
    }

    // The panel alone, without art (an opaque SURFA panel), on a plain ground.
    Image panel() {
        render::SImg img(Image::filled(SW, SH, BG));
        render::ScaledDraw d = render::sdraw(img);
        // Tests call this several times on one fixture; clearing keeps an earlier case's regions
        // out of the next case's count.
        out.regions.clear();
        screen::draw_news(view(), img, d, out);
        return std::move(img.img);
    }

    std::vector<std::string> actions() const {
        std::vector<std::string> names;
        for (const screen::HitRegion& r : out.regions)
            names.push_back(screen::action_name(r.action));
        return names;
    }
};

TEST_F(NewsTest, LoadingAndEmptyMessagesReadTheSameInEveryLanguage) {
    const struct {
        const char* lang;
        bool arrived;
        const char* message;
    } cases[] = {
        {"pt", false, "Carregando novidades..."},  {"en", false, "Carregando novidades..."},
        {"es", false, "Carregando novidades..."},  {"pt", true, "Sem novidades no momento."},
        {"en", true, "Sem novidades no momento."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + c.message);
        lang = c.lang;
        // An absent feed means it is still loading, while an empty array means it arrived with
        // nothing in it. The two give different messages.
        st.news = c.arrived ? std::optional(json::Array{}) : std::nullopt;
        const Image img = panel();

        Image expected = Image::filled(SW, SH, theme::SURFA);
        render::ScaledDraw d = render::sdraw(expected);
        d.text({670, 142}, c.message, screen::font_at(12), theme::MUTED);
        EXPECT_EQ(differing(img, expected, NX + 8, 136, NX + NW - 8, 170), 0);
        // Nothing else below the message, and no row to click.
        EXPECT_EQ(inked(img, theme::SURFA, NX + 8, 170, NX + NW - 8, NY + 264 - 8), 0);
        EXPECT_TRUE(out.regions.empty());
    }
}

// Tags are matched without regard to case: "Evento" and "evento" share a colour. Unknown tags keep
// their own text on BLUE, and a missing or empty tag becomes "UPDATE". "notícia" shows that
// capitals work beyond ASCII.
TEST_F(NewsTest, ChipsTakeTheTagsColourAndCapitalsWithTheDateTenPastThem) {
    const struct {
        json::Value tag;  // null: no tag member
        Rgba colour;
        const char* caps;
    } cases[] = {
        {"evento", theme::EVT, "EVENTO"},    {"Evento", theme::EVT, "EVENTO"},  {"loja", theme::LOJA, "LOJA"},
        {"LOJA", theme::LOJA, "LOJA"},       {"update", theme::BLUE, "UPDATE"}, {"pvp", theme::BLUE, "PVP"},
        {"notícia", theme::BLUE, "NOTÍCIA"}, {nullptr, theme::BLUE, "UPDATE"},  {"", theme::BLUE, "UPDATE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caps);
        json::Object it{{"data", "10/10/2026"}};
        // A null case leaves the member out altogether, so the fallback is tested on an item
        // without a tag.
        if (!c.tag.is_null()) it.push_back({"tag", c.tag});
        st.news = json::Array{json::Value(it)};
        const Image img = panel();

        Image expected = Image::filled(SW, SH, theme::SURFA);
        render::ScaledDraw d = render::sdraw(expected);
        const render::Font& font = screen::font_at(9, screen::FontKind::ui_semibold);
        const double tw = screen::_tw(d, c.caps, font);
        // The chip is its text plus 7 on either side: it starts at NX + 14, the text at NX + 21,
        // and it ends at NX + 28 + tw. The date at NX + 38 + tw is therefore 10 past it.
        d.rounded_rectangle({NX + 14.0, 146, NX + 28 + tw, 162}, 4, c.colour);
        d.text({NX + 21.0, 149}, c.caps, font, CHIP_TEXT);
        d.text({NX + 38 + tw, 149}, "10/10/2026", screen::font_at(11), theme::MUTED2);
        // A point just inside the chip's left edge and left of its text, so it shows the bare chip
        // colour.
        EXPECT_EQ(pixel_at(img, 2 * (NX + 15), 2 * 154), c.colour);
        EXPECT_EQ(differing(img, expected, NX + 8, 143, NX + NW - 8, 166), 0);
    }
}

TEST_F(NewsTest, TheFirstThreeObjectsGetRowsWithTheirIndexInTheFeed) {
    json::Array ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(item({{"titulo", "Item " + std::to_string(i)}}));
    json::Array thousands(5000, item({{"titulo", "x"}}));
    // The objects sit at indexes 1, 5, 6 and 7. The first three get rows, the empty object at 5
    // included, and "d" at 7 is left out. The action carries the feed index, not the row number,
    // so a click still finds the right item.
    const json::Array mixed{1,
                            item({{"titulo", "a"}}),
                            nullptr,
                            "texto",
                            json::Array{},
                            item({}),
                            item({{"titulo", "c"}}),
                            item({{"titulo", "d"}})};
    const struct {
        const char* name;
        json::Array feed;
        std::vector<std::string> regions;
    } cases[] = {
        {"ten", ten, {"news:0", "news:1", "news:2"}},
        {"two", json::Array(ten.begin(), ten.begin() + 2), {"news:0", "news:1"}},
        {"thousands", thousands, {"news:0", "news:1", "news:2"}},
        {"items that are not objects", mixed, {"news:1", "news:5", "news:6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st.news = c.feed;
        panel();
        EXPECT_EQ(actions(), c.regions);
        // ROWS is indexed by position on screen: in the mixed feed "news:5" is the second row and
        // starts at 208. Rows are 66 tall and touch, 142 to 208 and so on.
        for (std::size_t i = 0; i < out.regions.size(); ++i) {
            const screen::HitRegion& r = out.regions[i];
            EXPECT_EQ((std::vector<long>{r.x0, r.y0, r.x1, r.y1}),
                      (std::vector<long>{NX + 6, ROWS[i], NX + NW - 6, ROWS[i] + 66}));
        }
    }
}

// Title lines start 26 and 44 below the row's top, in a column 302 wide from NX + 14. A first word
// too wide for the column is left whole and may leave the panel, whereas the second line is cut to
// fit.
TEST_F(NewsTest, TitlesKeepTwoLinesCuttingOnlyAnOverlongSecondLine) {
    const std::string many =
        "Festival da colheita com recompensas em dobro para todos os jogadores de todos os "
        "mundos durante a semana inteira e mais um pouco";
    const std::string word(60, 'W');
    const struct {
        const char* name;
        std::string titulo;
        bool overflows;  // the first line runs out of the panel
    } cases[] = {
        {"words past the second line are dropped", many, false},
        {"an overlong first word stands whole", word, true},
        {"an overlong second word is cut", "Novo " + word, false},
    };
    const render::Font& font = screen::font_at(14, screen::FontKind::ui_semibold);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        st.news = json::Array{item({{"titulo", c.titulo}})};
        const Image img = panel();
        // No third line, and apart from an overlong first word nothing right of the column.
        EXPECT_EQ(inked(img, theme::SURFA, NX + 8, 142 + 62, NX + NW - 8, 142 + 90), 0);
        EXPECT_EQ(inked(img, theme::SURFA, NX + 14 + 302 + 1, 142 + 44, NX + NW - 2, 142 + 62), 0);
        // Looks at the ground just right of the panel, at the height of the first title line. Ink
        // there means that the line ran out.
        EXPECT_EQ(inked(img, BG, NX + NW + 1, 142 + 26, NX + NW + 14, 142 + 44) > 0, c.overflows);
        if (c.name == std::string("an overlong second word is cut")) {
            Image expected = Image::filled(SW, SH, theme::SURFA);
            render::ScaledDraw d = render::sdraw(expected);
            // The expected cut comes from ell() itself, so this part checks where the two lines
            // are placed. The assertion on the ellipsis makes sure the word really was too wide,
            // or the comparison would prove nothing about cutting.
            const std::string cut = screen::ell(d, word, font, 302);
            ASSERT_TRUE(cut.ends_with("\u2026"));
            d.text({NX + 14.0, 142 + 26}, "Novo", font, theme::TEXT);
            d.text({NX + 14.0, 142 + 44}, cut, font, theme::TEXT);
            EXPECT_EQ(differing(img, expected, NX + 8, 142 + 24, NX + NW - 8, 142 + 64), 0);
        }
    }
}

// Feed members may have any JSON type or length. Neither a megabyte of text nor an array, a null
// or an object in place of text may cost an item its row.
TEST_F(NewsTest, FieldsOfAnyShapeAndSizeStillDrawARow) {
    const std::string huge(1 << 20, 'M');
    st.news = json::Array{
        item({{"tag", huge}, {"data", json::Array{1}}, {"titulo", huge}, {"texto", 5}}),
        item({{"tag", 7}, {"data", nullptr}, {"titulo", 2026}, {"texto", json::Object{}}}),
    };
    const Image img = panel();
    EXPECT_EQ(actions(), (std::vector<std::string>{"news:0", "news:1"}));
    // A tag of a megabyte makes a chip that runs out of the panel; a number is read as its digits.
    EXPECT_EQ(pixel_at(img, 2 * (NX + NW - 4), 2 * (ROWS[0] + 5)), theme::BLUE);

    // The reference holds just the chip "7" and the title "2026", so a null date and an object as
    // text must draw nothing. The offsets are those of the first row, moved down to ROWS[1]: the
    // chip's top at 146 there is 142 + 4, here 208 + 4.
    Image expected = Image::filled(SW, SH, theme::SURFA);
    render::ScaledDraw d = render::sdraw(expected);
    const render::Font& font = screen::font_at(9, screen::FontKind::ui_semibold);
    const double tw = screen::_tw(d, "7", font);
    d.rounded_rectangle({NX + 14.0, ROWS[1] + 4.0, NX + 28 + tw, ROWS[1] + 20.0}, 4, theme::BLUE);
    d.text({NX + 21.0, ROWS[1] + 7.0}, "7", font, CHIP_TEXT);
    d.text({NX + 14.0, ROWS[1] + 26.0}, "2026", screen::font_at(14, screen::FontKind::ui_semibold), theme::TEXT);
    EXPECT_EQ(differing(img, expected, NX + 8, ROWS[1] + 1, NX + NW - 8, ROWS[1] + 64), 0);
}

}  // namespace
}  // namespace veyra
