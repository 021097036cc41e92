/*
 * Draws the drop-down server list and checks its pixels, totals and click regions for well-formed,
 * malformed, absent and outsized feeds. feed() parses JSON into st.online, list() draws the panel
 * alone and leaves its regions in out, and reference() paints the texts expected in a part of it.
 * The layout follows from the row count: a header of 34, rows of 46 and a footer of 34, starting
 * at DY. The last test composes a full frame instead, to check how the list's regions rank against
 * the rest.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "render/fonts.hpp"
#include "render/surface.hpp"
#include "screen/fonts.hpp"
#include "screen/text_fit.hpp"
#include "screen/world_status.hpp"
#include "support/pixels.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using testing::differing_pixels;
using testing::pixel_at;

using render::Image;
using render::Rgba;

constexpr Rgba BG{200, 0, 200};
constexpr Rgba PANEL_FILL{16, 28, 40};
constexpr Rgba DOWN_DOT{90, 101, 119};
constexpr Rgba ROW_RULE{28, 38, 52};
constexpr int SW = layout::W * render::SS;
constexpr int SH = layout::H * render::SS;
// The panel's left edge and top, and its first row, in logical pixels.
constexpr int DX = 559;
constexpr int DY = 65;
// DY plus the header's 34. Row i starts at ROW0 + 46 * i, and the footer starts where the row
// after the last would.
constexpr int ROW0 = 99;

// One expected text, anchored by its right edge because the panel aligns player counts and totals
// to the right.
struct RightText {
    std::string s;
    double right, y;  // the text's measured width ends at `right`
    double size;
    screen::FontKind kind;
    Rgba colour;
};

// The panel's fill with the given texts drawn right-aligned on it.
Image reference(const std::vector<RightText>& texts) {
    // The whole surface gets the panel's fill, without outline, rules or dots, so a comparison has
    // to stay within a part of the panel that holds nothing but the listed texts.
    Image img = Image::filled(SW, SH, PANEL_FILL);
    render::ScaledDraw d = render::sdraw(img);
    for (const RightText& t : texts) {
        const render::Font& font = screen::font_at(t.size, t.kind);
        d.text({t.right - screen::_tw(d, t.s, font), t.y}, t.s, font, t.colour);
    }
    return img;
}

class ServerListTest : public testing::ViewTest {
protected:
    void SetUp() override { load_assets(); }

    // Null stands for a feed that has not arrived. Other text must parse to a JSON object, since
    // the result is dereferenced without a check.
    void feed(const char* text) { st.online = text ? std::optional(*json::parse(text).if_object()) : std::nullopt; }

    // The server list alone, on a plain ground, with the frame's regions reset first.
    Image list() {
        render::SImg img(Image::filled(SW, SH, BG));
        render::ScaledDraw d = render::sdraw(img);
        out.regions.clear();
        screen::draw_dropdown(view(), img, d, out);
        return std::move(img.img);
    }
};

// Four rows give a height of 34 + 4 * 46 + 34 = 252, so the panel spans 65 to 317 and, being 272
// wide, 559 to 831. The outline includes its last coordinate: surface column 2 * 831 is gold and
// the next one is ground.
TEST_F(ServerListTest, DefaultWorldsFillAPanelUnderThePill) {
    const Image img = list();
    // Surface points on the panel's outline (away from its corners), just outside it, and on the
    // rules under the header and under each of the four rows (at 145, 191, 237 and 283).
    const struct {
        const char* what;
        // Surface pixels, unlike the logical constants. Row 400 is logical 200, inside the third
        // row and clear of the rules at 191 and 237.
        int x, y;
        Rgba expected;
    } points[] = {
        {"left edge", 2 * DX, 400, theme::GOLDD},
        {"right edge", 2 * 831, 400, theme::GOLDD},
        {"top edge", 1400, 2 * DY, theme::GOLDD},
        {"bottom edge", 1400, 2 * 317, theme::GOLDD},
        {"left of it", 2 * DX - 1, 400, BG},
        {"right of it", 2 * 831 + 1, 400, BG},
        {"above it", 1400, 2 * DY - 1, BG},
        {"below it", 1400, 2 * 317 + 1, BG},
        {"inside", 2 * DX + 1, 400, PANEL_FILL},
        {"header rule", 1400, 2 * 98, theme::LINE},
        {"row 1 rule", 1400, 2 * 145, ROW_RULE},
        {"row 2 rule", 1400, 2 * 191, ROW_RULE},
        {"row 3 rule", 1400, 2 * 237, ROW_RULE},
        {"row 4 rule", 1400, 2 * 283, ROW_RULE},
        {"row rule starts", 2 * (DX + 12), 2 * 145, ROW_RULE},
        {"row rule ends", 2 * (DX + 260), 2 * 145, ROW_RULE},
        {"before the rule", 2 * (DX + 12) - 1, 2 * 145, PANEL_FILL},
        {"after the rule", 2 * (DX + 260) + 1, 2 * 145, PANEL_FILL},
    };
    for (const auto& p : points)
        EXPECT_EQ(pixel_at(img, p.x, p.y), p.expected) << p.what;
    // These are the row tops. The dot is centred 23 below, half of a row's 46.
    for (int y : {99, 145, 191, 237})
        EXPECT_EQ(pixel_at(img, 2 * (DX + 19), 2 * (y + 23)), theme::GOOD) << "dot of row " << y;
}

TEST_F(ServerListTest, RowsShowPlayersOfWorldsUpAndOfflineOtherwise) {
    // A world counts as down when "up" is false or null, but as up when the member is missing, as
    // for "Duna". The counts given for the worlds that are down must not appear.
    feed(R"({"mundos": [{"nome": "Aurora", "online": 1500, "up": true}, {"nome": "Brasa", "online": 5, "up": false},
                        {"nome": "Cinza", "online": 7, "up": null}, {"nome": "Duna", "online": 3}]})");
    const Image img = list();
    const struct {
        bool up;
        std::string players;
    } rows[] = {{true, "1.500"}, {false, ""}, {false, ""}, {true, "3"}};
    const double right = DX + 256;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE("row " + std::to_string(i));
        const int y = ROW0 + 46 * static_cast<int>(i);
        EXPECT_EQ(pixel_at(img, 2 * (DX + 19), 2 * (y + 23)), rows[i].up ? theme::GOOD : DOWN_DOT);
        // A row that is up has two lines, the count and a small "online". A row that is down has a
        // single "offline" placed between those heights.
        const std::vector<RightText> expected =
            rows[i].up ? std::vector<RightText>{{rows[i].players, right, y + 10.0, 15, screen::FontKind::ui_semibold,
                                                 theme::GOLDL},
                                                {"online", right, y + 30.0, 9, screen::FontKind::ui, theme::MUTED2}}
                       : std::vector<RightText>{{"offline", right, y + 16.0, 11, screen::FontKind::ui, theme::MUTED2}};
        // Starts two surface pixels below the row's top and stops one logical pixel short of the
        // next row, which keeps the rules out of the comparison.
        EXPECT_EQ(differing_pixels(img, reference(expected), 2 * (DX + 120), 2 * y + 2, 2 * (DX + 262), 2 * (y + 45)),
                  0);
    }
}

// A total in the feed wins over the sum: the three worlds add up to 6, yet 1.234 is shown. Without
// one, worlds that are up are added, and digits in a string count: 1000 + 2000 = 3.000, with 500
// and 234 left out as down. A total that is not a number is shown as it stands.
TEST_F(ServerListTest, TotalIsTheFeedsOrTheSumOfWorldsUpInTheLanguageOnShow) {
    const char* three = R"({"mundos": [{"online": 1}, {"online": 2}, {"online": 3}], "total": 1234})";
    const struct {
        const char* feed;
        const char* lang;
        int rows;
        std::string total;
    } cases[] = {
        {three, "pt", 3, "1.234 jogadores"},
        {three, "en", 3, "1.234 players"},
        {three, "es", 3, "1.234 jugadores"},
        {R"({"mundos": [{"online": 1000}, {"online": 500, "up": false}, {"online": 234, "up": null},
                        {"online": "2000"}]})",
         "pt", 4, "3.000 jogadores"},
        {R"({"mundos": [{"online": 5}], "total": "muitos"})", "pt", 1, "muitos jogadores"},
        {nullptr, "pt", 4, "0 jogadores"},
        {"{}", "en", 4, "0 players"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.feed ? c.feed : "(absent)") + " " + c.lang);
        lang = c.lang;
        feed(c.feed);
        const Image img = list();
        // Top of the footer, which moves with the rows: three rows put it at 99 + 138 = 237. A
        // wrong row count therefore fails here too.
        const int y = ROW0 + 46 * c.rows;
        const Image expected =
            reference({{c.total, DX + 258.0, y + 9.0, 12, screen::FontKind::ui_semibold, theme::GOLDL}});
        // From right of the "Total" label to the start of the panel's rounded corner.
        EXPECT_EQ(differing_pixels(img, expected, 2 * (DX + 60), 2 * y + 2, 2 * (DX + 262), 2 * (y + 30)), 0);
    }
}

TEST_F(ServerListTest, RegionsCoverTheWindowThenThePanelAsTallAsItsRows) {
    std::string twelve = R"({"mundos": [)";
    for (int i = 0; i < 12; ++i)
        twelve += std::string(i ? ", " : "") + R"({"nome": "w", "online": 1})";
    // The cases below keep a pointer into this string, so it must not change after this point.
    twelve += "]}";
    const struct {
        const char* feed;
        long rows;
    } cases[] = {
        {nullptr, 4},
        {R"({"mundos": [{"nome": "so um"}]})", 1},
        {R"({"mundos": "nenhum", "total": [1]})", 4},
        {R"({"mundos": [1, "dois", {"nome": 3, "tipo": [], "online": {"a": 1}, "up": "x"}, null]})", 1},
        {twelve.c_str(), 12},  // runs past the window's bottom edge
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.feed ? c.feed : "(absent)");
        feed(c.feed);
        list();
        // Twelve rows give 620, and 65 + 620 = 685 lies below the window's 668: the region keeps
        // its full height and is not clipped. A "mundos" that is not an array falls back to four
        // rows, and entries that are not objects get none.
        const long dh = 34 + c.rows * 46 + 34;
        // Stops the test here on a wrong count, because the next lines index both regions.
        ASSERT_EQ(out.regions.size(), 2u);
        const screen::HitRegion& close = out.regions[0];
        const screen::HitRegion& keep = out.regions[1];
        EXPECT_EQ(screen::action_name(close.action), "dropclose");
        EXPECT_EQ((std::vector<long>{close.x0, close.y0, close.x1, close.y1}), (std::vector<long>{0, 0, 1000, 668}));
        EXPECT_EQ(screen::action_name(keep.action), "dropkeep");
        EXPECT_EQ((std::vector<long>{keep.x0, keep.y0, keep.x1, keep.y1}),
                  (std::vector<long>{DX, DY, DX + 272, DY + dh}));
    }
}

// What can be seen of an outsized feed is what a feed cut to the window shows: the first rows of a
// list that runs past the bottom edge, a name's first 1,024 characters (already far past the
// window's right edge).
TEST_F(ServerListTest, OutsizedFeedsShowWhatTheirVisiblePartShows) {
    // Both feeds of a pair come from the same rule, so they agree on the worlds they share. With
    // 13 rows the footer starts at 99 + 598 = 697, out of sight, so their different totals cannot
    // show.
    const auto worlds_feed = [](int n, const std::string& first_name) {
        json::Array worlds;
        for (int i = 0; i < n; ++i) {
            worlds.push_back(json::Object{{"nome", i == 0 ? first_name : "Mundo " + std::to_string(i)},
                                          {"tipo", i % 2 ? "PvP" : "PvE"},
                                          {"online", i * 37},
                                          {"up", i % 3 != 0}});
        }
        return json::Object{{"mundos", std::move(worlds)}};
    };
    // Exactly at the limit, so the outsized name adds nothing but characters past it. With three
    // worlds the footer is visible, and both feeds must give the same total.
    const std::string name(screen::WORLD_TEXT_MAX_CHARS, 'M');
    const struct {
        const char* what;
        json::Object outsized, visible;
    } cases[] = {
        // Thirteen rows already run past the bottom edge (65 + 68 + 13 x 46 > 668).
        {"100,000 worlds", worlds_feed(100'000, "Aurora"), worlds_feed(13, "Aurora")},
        {"a 5 MB name", worlds_feed(3, name + std::string(5'000'000, 'x')), worlds_feed(3, name)},
    };
    for (const auto& c : cases) {
        st.online = c.visible;
        const Image expected = list();
        st.online = c.outsized;
        const Image img = list();
        EXPECT_EQ(differing_pixels(img, expected, 0, 0, SW, SH), 0) << c.what;
    }
}

// The list's two regions must come last. They overlap regions added earlier, and a point covered
// by several is expected to go to the latest: inside the panel "dropkeep" beats the window-wide
// "dropclose".
TEST_F(ServerListTest, OpenListTakesClicksOutsideItsPanelAfterTheTitleBar) {
    st.dropdown = true;
    (void)compose();
    std::vector<std::string> actions;
    for (const screen::HitRegion& r : out.regions)
        actions.push_back(screen::action_name(r.action));
    const std::vector<std::string> bar{"close", "min", "lang", "dropdown"};
    // Six is the least for which the first four and the last two names are separate entries, and
    // it keeps the iterator arithmetic below in range.
    ASSERT_GE(actions.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(actions.begin(), actions.begin() + 4), bar);
    EXPECT_EQ(std::vector<std::string>(actions.end() - 2, actions.end()),
              (std::vector<std::string>{"dropclose", "dropkeep"}));
    // The pill and the play button now close the list; the panel keeps it.
    EXPECT_EQ(hit(700, 30), "dropclose");
    EXPECT_EQ(hit(layout::CTA.x + 10, layout::CTA.y + 10), "dropclose");
    EXPECT_EQ(hit(DX + 10, DY + 10), "dropkeep");
}

}  // namespace
}  // namespace veyra
