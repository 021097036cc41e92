#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

std::optional<json::Array> items(int n) {
    if (n < 0) return std::nullopt;  // not arrived
    return json::Array(static_cast<std::size_t>(n), json::Object{{"titulo", "x"}});
}

class CardPagesTest : public testing::LauncherTest {
protected:
    void SetUp() override { make_launcher(); }
};

TEST_F(CardPagesTest, BothZonesTurnEveryTenSecondsAndWrapAfterTheirLastPage) {
    struct Case {
        const char* name;
        int streams, videos;  // -1: not arrived
        // (tw_page, yt_page) after each of four turns
        std::vector<std::pair<std::int64_t, std::int64_t>> pages;
    };
    const Case cases[] = {
        // Two stream pages; with streams the videos go two to a page: three pages.
        {"3 streams, 6 videos", 3, 6, {{1, 1}, {0, 2}, {1, 0}, {0, 1}}},
        // Without streams, four videos to a page.
        {"no stream feed, 6 videos", -1, 6, {{0, 1}, {0, 0}, {0, 1}, {0, 0}}},
        {"empty stream feed, 5 videos", 0, 5, {{0, 1}, {0, 0}, {0, 1}, {0, 0}}},
        // As many items as cards: nothing turns.
        {"2 streams, 2 videos", 2, 2, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"no stream feed, 4 videos", -1, 4, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
        {"nothing arrived", -1, -1, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    };
    // The timer was armed when the launcher was built, at 0 on the virtual clock.
    std::int64_t next_turn = CARD_ROT_MS;
    for (const Case& c : cases) {
        launcher->st.streams = items(c.streams);
        launcher->st.youtube = items(c.videos);
        launcher->st.tw_page = 0;
        launcher->st.yt_page = 0;
        std::pair<std::int64_t, std::int64_t> shown{0, 0};
        for (const auto& want : c.pages) {
            window.advance(next_turn - 1 - window.now_ms());
            EXPECT_EQ(std::make_pair(launcher->st.tw_page, launcher->st.yt_page), shown) << c.name << ": too early";
            const std::size_t frames = window.frames_shown();
            window.advance(1);
            next_turn += CARD_ROT_MS;
            EXPECT_EQ(std::make_pair(launcher->st.tw_page, launcher->st.yt_page), want) << c.name;
            // A frame exactly when a page changed.
            EXPECT_EQ(window.frames_shown() - frames, want != shown ? 1u : 0u) << c.name;
            shown = want;
        }
    }
}

TEST_F(CardPagesTest, TheSecondPageOfThreeStreamsShowsTheThirdAndAnEmptyCard) {
    launcher->st.streams = items(3);
    launcher->st.youtube = items(0);
    window.advance(CARD_ROT_MS);
    ASSERT_EQ(launcher->st.tw_page, 1);
    std::vector<std::string> cards;
    for (const screen::HitRegion& r : launcher->_regions) {
        const std::string action = screen::action_name(r.action);
        if (action.starts_with("tw:") || action.starts_with("yt:")) cards.push_back(action);
    }
    EXPECT_EQ(cards, std::vector<std::string>{"tw:2"});
}

TEST_F(CardPagesTest, AVideoPageFromFourColumnsStillIndexesPagesOfTwoOnceStreamsArrive) {
    launcher->st.youtube = items(9);
    window.advance(CARD_ROT_MS * 2);  // pages of four: 0 -> 1 -> 2
    ASSERT_EQ(launcher->st.yt_page, 2);
    launcher->st.streams = items(1);
    window.advance(CARD_ROT_MS);  // now pages of two: 2 -> 3
    EXPECT_EQ(launcher->st.yt_page, 3);
    std::vector<std::string> cards;
    for (const screen::HitRegion& r : launcher->_regions) {
        const std::string action = screen::action_name(r.action);
        if (action.starts_with("tw:") || action.starts_with("yt:")) cards.push_back(action);
    }
    EXPECT_EQ(cards, (std::vector<std::string>{"tw:0", "yt:6", "yt:7"}));
}

}  // namespace
}  // namespace veyra
