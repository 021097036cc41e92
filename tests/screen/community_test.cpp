/*
 * Draws the community zone, or one of its cards alone, onto a surface and checks the result by
 * probing pixels and reading the hit regions. The fixture holds the feeds, pages and language that
 * a test sets; draw_zone and poster then turn them into an image, and ink, at and width_of compare
 * that image with the expected layout. Expected positions are written in logical pixels and
 * converted by s() just before a pixel is read. Text is never recognised: a label is identified by
 * the width its font gives it, so two labels of equal width would pass for each other.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "render/fonts.hpp"
#include "render/surface.hpp"
#include "screen/community_items.hpp"
#include "screen/fonts.hpp"
#include "screen/text_fit.hpp"
#include "screen/theme.hpp"
#include "support/view_fixture.hpp"

namespace veyra {
namespace {

using render::Rgba;

constexpr Rgba GREY_DOT{70, 80, 96};
constexpr double CARD_W = 225;  // two columns
constexpr double CARD_H = 159;

// Undoes the premultiplied alpha, so that a pixel can be compared with a plain theme colour.
Rgba at(const render::Image& img, int sx, int sy) {
    return render::unpremultiply(img.pixel(sx, sy));
}
// Logical to surface pixels, cut down to a whole pixel: at the two surface pixels per logical one
// that ink assumes, 12.5 becomes 25.
int s(double logical) {
    return static_cast<int>(logical * render::SS);
}

// Text widths measured the way the zone measures them (logical pixels).
double width_of(const std::string& text, double size, screen::FontKind kind) {
    // The image only provides a draw context to measure with, so its size does not matter.
    render::Image scratch(4, 4);
    const render::ScaledDraw d = render::sdraw(scratch);
    return screen::_tw(d, text, screen::font_at(size, kind));
}

// Logical columns [first, last] of the surface columns in [x0, x1) where some row of [y0, y1) is
// lit: brighter than `floor` in the sum of its channels. nullopt when nothing is.
std::optional<std::pair<double, double>> ink(const render::Image& img, double x0, double x1, double y0, double y1,
                                             int floor) {
    // One lit row is enough for a column, hence the break. Gaps between letters do not split the
    // result, since only the outermost columns are kept. The end is exclusive: lit surface columns
    // 54 to 99 give 27 and (99 + 1) / 2 = 50.
    int first = -1;
    int last = -1;
    for (int x = s(x0); x < s(x1); ++x) {
        for (int y = s(y0); y < s(y1); ++y) {
            const Rgba c = at(img, x, y);
            if (c.r + c.g + c.b > floor) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    if (first < 0) return std::nullopt;
    return std::make_pair(first / 2.0, (last + 1) / 2.0);
}

json::Value stream(int i) {
    return json::Object{{"display", "Canal " + std::to_string(i)}, {"title", "Live " + std::to_string(i)}};
}
json::Value video(int i) {
    return json::Object{{"canal", "Video " + std::to_string(i)}, {"titulo", "Episodio " + std::to_string(i)}};
}
// Keeps apart a feed that has not arrived (n below 0, nullopt) and one that arrived empty (n of 0,
// an empty array); the zone words its empty slots differently for the two.
std::optional<json::Array> feed(int n, json::Value (*make)(int)) {
    if (n < 0) return std::nullopt;  // not arrived
    json::Array a;
    for (int i = 0; i < n; ++i)
        a.push_back(make(i));
    return a;
}

class CommunityTest : public testing::ViewTest {
protected:
    void SetUp() override {
        load_assets();
        // On a plain surface without art or icon files, so that shapes land as exact colours.
        fundo = nullptr;
        hero_arte = nullptr;
        // With a null icon the video header draws its own logo;
        // VideoMarkIsTheReducedIconOrADrawnLogo puts an icon here to see the other case.
        social_icons["youtube"] = nullptr;
    }

    // Starts from a black surface and an empty region list, so that a test calling it in a loop
    // finds only the latest drawing's regions, counted from index 0. The caches member is not
    // reset in between, so later drawings in a test run with whatever earlier ones left in it.
    render::Image draw_zone() {
        render::SImg img(render::Image::filled(layout::W * render::SS, layout::H * render::SS, {0, 0, 0}));
        render::ScaledDraw d = render::sdraw(img);
        out.regions.clear();
        screen::draw_community(view(), caches, img, d, out);
        return img.img;
    }

    // Draws one card without the zone around it. Pixel positions in the tests that use it
    // therefore count from the card's own corner, not from 30, 407.
    render::Image poster(const json::Value& item, std::string_view kind) {
        return screen::poster(view(), caches, out, CARD_W, CARD_H, item, kind).img;
    }
};

TEST_F(CommunityTest, CardRegionsFollowTheLayoutOfEachFeedMix) {
    struct Case {
        int streams, videos;  // -1: not arrived
        std::int64_t tw_page, yt_page;
        struct Region {
            long x0, y0, x1, y1;
            const char* action;
        };
        std::vector<Region> regions;
    };
    // With streams present each feed has two columns, 225 wide and 237 apart, so page 1 begins at
    // item 2. Without streams, whether missing or empty, the videos take four columns, 226 wide
    // and 238 apart, and page 1 begins at item 4. A slot without an item has no region, which is
    // why the last case expects none at all.
    const Case cases[] = {
        {3,
         3,
         0,
         0,
         {{30, 407, 255, 566, "tw:0"},
          {267, 407, 492, 566, "tw:1"},
          {507, 407, 732, 566, "yt:0"},
          {744, 407, 969, 566, "yt:1"}}},
        // Last pages: the third stream and third video, each beside an empty card.
        {3, 3, 1, 1, {{30, 407, 255, 566, "tw:2"}, {507, 407, 732, 566, "yt:2"}}},
        {-1,
         6,
         0,
         0,
         {{30, 407, 256, 566, "yt:0"},
          {268, 407, 494, 566, "yt:1"},
          {506, 407, 732, 566, "yt:2"},
          {744, 407, 970, 566, "yt:3"}}},
        {0, 6, 0, 1, {{30, 407, 256, 566, "yt:4"}, {268, 407, 494, 566, "yt:5"}}},
        {1, -1, 0, 0, {{30, 407, 255, 566, "tw:0"}}},
        {-1, -1, 0, 0, {}},
    };
    for (const Case& c : cases) {
        // The fixture lives through all cases, so each one sets both feeds and both pages again.
        st.streams = feed(c.streams, stream);
        st.youtube = feed(c.videos, video);
        st.tw_page = c.tw_page;
        st.yt_page = c.yt_page;
        draw_zone();
        const std::string label = std::to_string(c.streams) + " streams, " + std::to_string(c.videos) + " videos";
        // The sizes must agree before the loop below indexes out.regions by the expected list.
        ASSERT_EQ(out.regions.size(), c.regions.size()) << label;
        for (std::size_t i = 0; i < c.regions.size(); ++i) {
            const screen::HitRegion& got = out.regions[i];
            const auto& want = c.regions[i];
            EXPECT_EQ(screen::action_name(got.action), want.action) << label;
            EXPECT_EQ(std::vector<long>({got.x0, got.y0, got.x1, got.y1}),
                      std::vector<long>({want.x0, want.y0, want.x1, want.y1}))
                << label << " " << want.action;
        }
    }
}

TEST_F(CommunityTest, EmptySlotsSayWhatIsMissingCentredInTheirLanguage) {
    struct Slot {
        double x, w;
        std::string text;
    };
    struct Case {
        const char* lang;
        int streams, videos;
        std::vector<Slot> slots;
    };
    // A slot is given by its left edge and width. The messages begin at the first slot without an
    // item: two videos alone fill the slots at 30 and 268, so the Spanish message stands at 506.
    // Without streams the video message also covers the leftmost slots.
    const Case cases[] = {
        {"pt",
         -1,
         -1,
         {{30, 226, "carregando..."},
          {268, 226, "carregando..."},
          {506, 226, "carregando..."},
          {744, 226, "carregando..."}}},
        {"pt", 0, 0, {{30, 226, "nenhum video"}, {744, 226, "nenhum video"}}},
        {"pt", 1, -1, {{267, 225, "nenhuma live agora"}, {507, 225, "carregando..."}, {744, 225, "carregando..."}}},
        {"en", 1, 0, {{267, 225, "no live streams"}, {507, 225, "no videos"}}},
        {"es", -1, 2, {{506, 226, "sin videos"}}},
        {"es", -1, -1, {{30, 226, "cargando..."}}},
    };
    for (const Case& c : cases) {
        lang = c.lang;
        st.streams = feed(c.streams, stream);
        st.youtube = feed(c.videos, video);
        const render::Image img = draw_zone();
        for (const Slot& slot : c.slots) {
            const double tw = width_of(slot.text, 11, screen::FontKind::ui);
            // Both halves are rounded down separately. In a slot at 30, 226 wide, a text 71 wide
            // starts at 30 + 113 - 35 = 108.
            const double left = slot.x + std::floor(slot.w / 2) - std::floor(tw / 2);
            // The message's line, well clear of the card's outline.
            const auto span = ink(img, slot.x + 4, slot.x + slot.w - 4, 407 + 71, 407 + 85, 200);
            ASSERT_TRUE(span.has_value()) << slot.text;
            EXPECT_NEAR(span->first, left, 2) << c.lang << " " << slot.text;
            EXPECT_NEAR(span->second, left + tw, 2) << c.lang << " " << slot.text;
        }
    }
}

TEST_F(CommunityTest, StreamHeaderCountsTheStreamsAndMarksTheCurrentPage) {
    struct Case {
        const char* lang;
        int streams;
        std::int64_t page;
        std::string right;
        std::string dots;  // B: the current page's bar, o: another page's dot
    };
    // Two streams make a page, so 3 streams have two marks and 7 have four, with page 2 being the
    // third. A single page has no marks at all.
    const Case cases[] = {
        {"pt", 1, 0, "1 ao vivo", ""},   {"en", 1, 0, "1 live", ""},        {"pt", 3, 0, "3 ao vivo", "Bo"},
        {"pt", 3, 1, "3 ao vivo", "oB"}, {"es", 7, 2, "7 en vivo", "ooBo"},
    };
    for (const Case& c : cases) {
        lang = c.lang;
        st.streams = feed(c.streams, stream);
        st.youtube = feed(0, video);
        st.tw_page = c.page;
        const render::Image img = draw_zone();
        const double rw = width_of(c.right, 11, screen::FontKind::ui);
        // Between the dots (which end 8 short of the text) and the zone's right end.
        const auto span = ink(img, 493 - rw - 5, 493, 384, 396, 150);
        ASSERT_TRUE(span.has_value()) << c.right;
        // The count is aligned to the right: its end stays at 493 while its start moves with the
        // width of the text.
        EXPECT_NEAR(span->first, 493 - rw, 1.5) << c.right;
        EXPECT_NEAR(span->second, 493, 1.5) << c.right;

        // Dots start pages x 12 left of the right text, 12 apart, and 22 after the bar.
        const double rx = 493 - rw - 12;
        // Each page is allowed 12 here, the wider bar included, so the marks after the bar move
        // right by the other 10. For "Bo" the walk starts at rx - 24, probes the bar at rx - 16,
        // moves on by 22 and probes the dot at rx + 1, still short of the text at rx + 12.
        double px = rx - static_cast<double>(c.dots.size()) * 12;
        const int row = s(389);
        for (const char dot : c.dots) {
            if (dot == 'B') {
                EXPECT_EQ(at(img, s(px + 8), row), theme::GOLD) << c.right << " " << c.dots;
                px += 22;
            } else {
                EXPECT_EQ(at(img, s(px + 3), row), GREY_DOT) << c.right << " " << c.dots;
                px += 12;
            }
        }
        // With one page, the row is searched for a stray bar up to where the text begins.
        if (c.dots.empty()) {
            for (int x = s(350); x < s(rx + 12); ++x)
                ASSERT_NE(at(img, x, row), theme::GOLD) << c.right;
        }
    }
}

TEST_F(CommunityTest, VideoMarkIsTheReducedIconOrADrawnLogo) {
    const Rgba green{0, 200, 0};
    // With no streams the videos take the whole zone, which puts their header at its left end, x
    // 30.
    st.streams = feed(0, stream);
    st.youtube = feed(0, video);
    const int x = s(30);
    const int y = s(381);

    render::Image drawn = draw_zone();
    // One probe on the logo's red body and one on the white mark inside it.
    EXPECT_EQ(at(drawn, s(30 + 2), s(381 + 8)), theme::YTRED);
    EXPECT_EQ(at(drawn, s(30 + 10), s(381 + 8)), (Rgba{255, 255, 255}));

    social_icons["youtube"] = std::make_shared<const render::Image>(render::Image::filled(48, 48, green));
    const render::Image icon = draw_zone();
    // 48 x 48 surface pixels fit into 36 x 36, placed at the header's corner.
    EXPECT_EQ(at(icon, x, y), green);
    EXPECT_EQ(at(icon, x + 35, y + 35), green);
    // Column and row 35 are still green and 36 no longer is, so these probes fix the size at
    // exactly 36 surface pixels, 18 logical ones.
    EXPECT_NE(at(icon, x + 36, y + 20), green);
    EXPECT_NE(at(icon, x + 20, y + 36), green);
}

TEST_F(CommunityTest, BoostedStreamsGetTheDropsBadgeAndAGoldFrame) {
    struct Case {
        json::Value boost, mult;
        std::optional<std::string> badge;
    };
    const json::Value absent;
    // The multiplier follows the rules of read_stream: 12.7 shows as 12 and 0 falls back to 2. The
    // text "sim" switches the boost on because it is not empty. A multiplier without a boost shows
    // nothing.
    const Case cases[] = {
        {true, absent, "DROPS 2x"}, {true, 12.7, "DROPS 12x"}, {"sim", 0, "DROPS 2x"},
        {false, 3, std::nullopt},   {absent, 3, std::nullopt},
    };
    for (const Case& c : cases) {
        json::Object item{{"display", "Canal"}};
        if (!c.boost.is_null()) item.push_back({"boost", c.boost});
        if (!c.mult.is_null()) item.push_back({"boost_mult", c.mult});
        const render::Image img = poster(item, "tw");
        const std::string label = c.badge.value_or("no boost");
        // Half way down the left edge, a row that is below the badge and so meets the frame alone.
        const int mid = s(CARD_H / 2);
        if (c.badge) {
            // The gold frame is four surface pixels thick, two logical ones; the fifth column
            // already belongs to the card.
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(at(img, x, mid), theme::GOLD) << label << " column " << x;
            EXPECT_NE(at(img, 4, mid), theme::GOLD) << label;
            // On the badge's row through the ascender line, above its capitals, gold spans the
            // text's width plus 12.
            int run = 0;
            while (at(img, s(8) + run, s(30 + 4.5)) == theme::GOLD)
                ++run;
            EXPECT_NEAR(run / 2.0, width_of(*c.badge, 10, screen::FontKind::ui_semibold) + 12, 1) << label;
        } else {
            // A card without a boost has a frame of a single surface pixel in LINE2, and no gold
            // where the badge would begin.
            EXPECT_EQ(at(img, 0, mid), theme::LINE2) << label;
            EXPECT_NE(at(img, 1, mid), theme::LINE2) << label;
            EXPECT_NE(at(img, s(8 + 2), s(30 + 4.5)), theme::GOLD) << label;
        }
    }
}

TEST_F(CommunityTest, ViewerBadgeShowsAnyCountIncludingZero) {
    struct Case {
        json::Value viewers;
        std::optional<std::string> badge;
    };
    // A number and a numeric string both count, with dots between the thousands. Zero is a real
    // count and is shown, whereas null or an array means that there is none.
    const Case cases[] = {
        {0, "0"}, {1234567, "1.234.567"}, {"2500", "2.500"}, {nullptr, std::nullopt}, {json::Array{1}, std::nullopt},
    };
    const Rgba box{6, 10, 16};
    for (const Case& c : cases) {
        const render::Image img = poster(json::Object{{"viewers", c.viewers}}, "tw");
        const std::string label = c.badge.value_or("none");
        // Above the text's capitals, leftwards from the badge's right end at w - 8.
        int run = 0;
        // The run ends at the first pixel of another colour, so its length is the width of the
        // box. A run of 0 means that no box is there.
        while (at(img, s(CARD_W - 8) - run, s(8 + 4.5)) == box)
            ++run;
        if (c.badge) {
            EXPECT_NEAR(run / 2.0, width_of(*c.badge, 10, screen::FontKind::ui_semibold) + 28, 1) << label;
        } else {
            EXPECT_EQ(run, 0) << label;
        }
    }
    // Without the field at all, only the live badge.
    const render::Image bare = poster(json::Object{}, "tw");
    EXPECT_NE(at(bare, s(CARD_W - 10), s(12.5)), box);
    // The live badge has the same box colour on the same row, which shows that the probe above
    // looks for the right colour.
    EXPECT_EQ(at(bare, s(10), s(12.5)), box);
}

TEST_F(CommunityTest, TitleLinesStackUpwardsFromTheFixedChannelLine) {
    struct Case {
        std::string title;
        bool upper, lower;  // ink on the line at 103, on the line at 119
    };
    // A title of one line takes the lower line, next to the channel, and the upper one stays
    // empty; only a second line fills the line at 103.
    const Case cases[] = {
        {"", false, false},
        {"Curta", false, true},
        {"Uma live bem longa com muitas palavras para ocupar duas linhas inteiras", true, true},
    };
    for (const char* kind : {"tw", "yt"}) {
        for (const Case& c : cases) {
            // Streams read "title" and videos "titulo", so one item carrying both serves either
            // kind of card.
            const json::Value item = json::Object{{"title", c.title}, {"titulo", c.title}, {"canal", "X"}};
            const render::Image img = poster(item, kind);
            // The channels can add up to 765, so the floor of 600 lets only nearly white pixels
            // count as title ink.
            const auto band = [&](double y) { return ink(img, 10, CARD_W - 10, y + 2, y + 12, 600).has_value(); };
            EXPECT_EQ(band(103), c.upper) << kind << " '" << c.title << "'";
            EXPECT_EQ(band(119), c.lower) << kind << " '" << c.title << "'";
            // The channel line is always there, right of the avatar dot.
            EXPECT_TRUE(ink(img, 27, CARD_W - 10, 138, 146, 500).has_value()) << kind;
        }
    }
}

TEST_F(CommunityTest, ChannelLineNamesTheChannelAndTheDate) {
    struct Case {
        json::Value item;
        const char* kind;
        std::string line;
    };
    // A date follows the channel after a middle dot, and also follows the fallback "canal". For
    // streams, an empty display name gives way to the login, and a display name that is not a
    // text, with no login beside it, ends at "canal".
    const Case cases[] = {
        {json::Object{{"canal", "Veyra TV"}, {"data", "12/03"}}, "yt", "Veyra TV \u00b7 12/03"},
        {json::Object{{"canal", "Veyra TV"}}, "yt", "Veyra TV"},
        {json::Object{{"data", "12/03"}}, "yt", "canal \u00b7 12/03"},
        {json::Object{{"display", "Mira"}, {"login", "mira_tv"}}, "tw", "Mira"},
        {json::Object{{"display", ""}, {"login", "mira_tv"}}, "tw", "mira_tv"},
        {json::Object{{"display", 5}}, "tw", "canal"},
    };
    for (const Case& c : cases) {
        const render::Image img = poster(c.item, c.kind);
        // The scan begins one pixel before the text's start at 27, which keeps the avatar dot on
        // the left out of the span.
        const auto span = ink(img, 26, CARD_W - 4, 137, 148, 450);
        ASSERT_TRUE(span.has_value()) << c.line;
        EXPECT_NEAR(span->first, 27, 1.5) << c.line;
        EXPECT_NEAR(span->second, 27 + width_of(c.line, 11, screen::FontKind::ui), 1.5) << c.line;
    }
}

TEST_F(CommunityTest, VideoCardsShowThePlayDiscAndAnyDuration) {
    struct Case {
        json::Value dur;
        std::optional<std::string> badge;
    };
    // Wider than the card less 40 yet drawn whole: the card has no other badge for it to cover.
    std::string long_dur = "Cerco inteiro: 3h";
    // Adding one digit at a time stops just past 225 - 36 = 189, so the box still fits on the
    // card: a text 192 wide makes a box of 204, from 15 to 219.
    while (width_of(long_dur, 10, screen::FontKind::ui_semibold) <= CARD_W - 36)
        long_dur += "9";
    const Case cases[] = {
        {"12:34", "12:34"},   {754, "754"}, {"", std::nullopt}, {nullptr, std::nullopt}, {json::Array{}, std::nullopt},
        {long_dur, long_dur},
    };
    const Rgba box{6, 10, 16};
    for (const Case& c : cases) {
        const render::Image img = poster(json::Object{{"dur", c.dur}}, "yt");
        const std::string label = c.badge.value_or("none");
        // The disc is probed twice on one row, red near its left side and white on the play mark
        // in the middle.
        EXPECT_EQ(at(img, s(112 - 14), s(63)), theme::YTRED) << label;
        EXPECT_EQ(at(img, s(112), s(63)), (Rgba{255, 255, 255})) << label;
        int run = 0;
        // On a video card the badge ends at w - 6 and starts at y 6, two nearer the corner than
        // the viewer count of a stream card.
        while (at(img, s(CARD_W - 6) - run, s(6 + 4.5)) == box)
            ++run;
        if (c.badge) {
            EXPECT_NEAR(run / 2.0, width_of(*c.badge, 10, screen::FontKind::ui_semibold) + 12, 1) << label;
        } else {
            EXPECT_EQ(run, 0) << label;
        }
    }
}

TEST_F(CommunityTest, CardsRedrawWhenTheirItemOrTheLanguageChanges) {
    struct Step {
        const char* lang;
        json::Value viewers;
        std::string live, count;  // the two badges' texts
    };
    // The second step repeats the first, the third changes only the count and the fourth only the
    // language. The last returns to the content of the first, so a card kept from an earlier step
    // must match its own item and language again.
    const Step steps[] = {
        {"pt", 5, "AO VIVO", "5"},         {"pt", 5, "AO VIVO", "5"}, {"pt", 123456, "AO VIVO", "123.456"},
        {"en", 123456, "LIVE", "123.456"}, {"es", 7, "EN VIVO", "7"}, {"pt", 5, "AO VIVO", "5"},
    };
    const Rgba box{6, 10, 16};
    st.youtube = feed(0, video);
    for (const Step& step : steps) {
        lang = step.lang;
        st.streams = json::Array{json::Object{{"display", "A"}, {"viewers", step.viewers}}};
        const render::Image img = draw_zone();
        // Both badges along the row above their capitals: the live badge from its left end at
        // 8, the count's from its right end at w - 8.
        const int row = s(407 + 8 + 4.5);
        int live = 0;
        // Both boxes have the same colour, so it is the gap between them that ends each run.
        while (at(img, s(30 + 8) + live, row) == box)
            ++live;
        int count = 0;
        while (at(img, s(30 + CARD_W - 8) - count, row) == box)
            ++count;
        EXPECT_NEAR(live / 2.0, width_of(step.live, 10, screen::FontKind::ui_semibold) + 28, 1)
            << step.lang << " " << step.live;
        EXPECT_NEAR(count / 2.0, width_of(step.count, 10, screen::FontKind::ui_semibold) + 28, 1)
            << step.lang << " " << step.count;
    }
}

TEST_F(CommunityTest, FeedsOfAnyShapeAndSizeStillDraw) {
    // Items that are not objects, numbers far outside any sensible count, and texts far longer
    // than a card can show. The six of them fill exactly three pages.
    json::Array odd_streams = {
        7,
        "texto",
        nullptr,
        json::Array{1, 2},
        json::Object{{"viewers", 1e300}, {"boost", "sim"}, {"boost_mult", "abc"}, {"title", std::string(200'000, 'x')}},
        json::Object{{"viewers", -5}, {"display", std::string(100'000, 'y')}, {"thumb", ""}},
    };
    json::Array many;
    for (int i = 0; i < 5000; ++i)
        many.push_back(stream(i));
    struct Case {
        const char* name;
        json::Array streams;
        std::int64_t page;
    };
    // Page 1234 of the 5000 streams begins at item 2468, the index its first region must carry.
    const Case cases[] = {{"odd items, first page", odd_streams, 0},
                          {"odd items, second page", odd_streams, 1},
                          {"odd items, third page", odd_streams, 2},
                          {"5000 streams", many, 1234}};
    for (const Case& c : cases) {
        st.streams = c.streams;
        // The same items serve as videos, which therefore lack most of the fields that a video
        // card reads.
        st.youtube = c.streams;
        st.tw_page = c.page;
        st.yt_page = c.page;
        // Declared outside the assertion, whose statement runs in a scope of its own, because the
        // image is probed further down.
        render::Image img;
        ASSERT_NO_THROW(img = draw_zone()) << c.name;
        // Two streams and two videos: an item of an odd shape still gets its card and its region.
        ASSERT_EQ(out.regions.size(), 4u) << c.name;
        EXPECT_EQ(screen::action_name(out.regions[0].action), "tw:" + std::to_string(2 * c.page)) << c.name;
        // However many pages, no dot lands left of the zone, on the panel's margin.
        for (int x = s(17); x < s(30); ++x)
            ASSERT_EQ(at(img, x, s(389)), theme::SURFA) << c.name << " " << x;
    }
    // The whole frame, through the compose step.
    ASSERT_NO_THROW((void)compose());
}

}  // namespace
}  // namespace veyra
