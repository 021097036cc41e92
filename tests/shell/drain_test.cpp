/*
 * Covers the path from a posted message to the screen state: messages wait in the launcher's queue
 * until the drain timer fires on the virtual clock, which applies them in order and draws one
 * frame for the lot. The thread test skips the timer and reads the queue directly, and EtaText
 * checks the remaining-time text that ends the progress lines.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <type_traits>

#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;

// Below 3 seconds the text is "quase la", below 90 it is whole seconds with the fraction dropped,
// and from 90 on it is minutes rounded to the nearest, a half going to the even number: 150 s is
// 2.5 and gives 2, 210 s is 3.5 and gives 4.
TEST(EtaText, FollowsTheThresholdsAndRounding) {
    const struct {
        double seconds;
        const char* expected;
    } cases[] = {
        {89.9, "faltam ~89s"}, {90, "faltam ~2 min"},  {150, "faltam ~2 min"}, {210, "faltam ~4 min"},
        {3, "faltam ~3s"},     {2.99, "quase la"},     {0, "quase la"},      {-5, "quase la"},
        {3600, "faltam ~60 min"},
    };
    for (const auto& c : cases) EXPECT_EQ(Launcher::_fmt_eta(c.seconds), c.expected) << c.seconds;
}

class DrainTest : public LauncherTest {
protected:
    void SetUp() override { make_launcher(); }
    // One drain interval.
    void drain() { window.advance(80); }
};

TEST_F(DrainTest, ProgressTextsUseMiddleDotSeparators) {
    launcher->q->post(DownloadStats{15, 200, 3.456, 95});
    drain();
    EXPECT_EQ(launcher->st.status, "15/200  \u00b7  3.5 MB/s  \u00b7  faltam ~2 min");
    launcher->q->post(VerifyStats{30, 30, 0});
    drain();
    EXPECT_EQ(launcher->st.status, "Conferindo 30/30  \u00b7  quase la");
}

TEST_F(DrainTest, FeedsOfTheWrongJsonTypeBecomeEmpty) {
    const json::Value list = json::Array{json::Object{{"titulo", "a"}}};
    const json::Value object = json::Object{{"total", 5}};
    using Feed = FeedSlot<json::Array> ScreenState::*;
    // A wrong type still counts as arrived and leaves an empty list. The rows share one launcher,
    // so the null row also shows that the item from the first row is dropped.
    const struct {
        Message message;
        Feed feed;
        std::size_t expected_size;
    } lists[] = {
        {NewsFeed{list}, &ScreenState::news, 1},           {NewsFeed{nullptr}, &ScreenState::news, 0},
        {NewsFeed{object}, &ScreenState::news, 0},         {DestaquesFeed{object}, &ScreenState::destaques, 0},
        {StreamsFeed{"text"}, &ScreenState::streams, 0},   {YoutubeFeed{7}, &ScreenState::youtube, 0},
        {DestaquesFeed{list}, &ScreenState::destaques, 1},
    };
    for (const auto& c : lists) {
        launcher->q->post(c.message);
        drain();
        const std::optional<json::Array>& feed = launcher->st.*c.feed;
        ASSERT_TRUE(feed.has_value());
        EXPECT_EQ(feed->size(), c.expected_size);
    }
    // The online feed is the reverse case: it wants an object, so a list ends up as an empty one.
    launcher->q->post(OnlineFeed{list});
    drain();
    ASSERT_TRUE(launcher->st.online.has_value());
    EXPECT_TRUE(launcher->st.online->empty());
    launcher->q->post(OnlineFeed{object});
    drain();
    EXPECT_EQ(launcher->st.online->size(), 1u);
}

// A value cannot be posted as a kind it is not, nor without naming its kind.
static_assert(!std::is_constructible_v<StatusText, double>);
static_assert(!std::is_constructible_v<Progress, std::string>);
static_assert(!std::is_constructible_v<Message, double>);
static_assert(!std::is_constructible_v<Message, std::string>);

TEST_F(DrainTest, MessagesThatChangeNothingStillRedraw) {
    const std::size_t before = window.frames_shown();
    // Both posts carry the value already in the state. They still ask for a redraw, and the two
    // share one frame.
    launcher->q->post(StatusText{launcher->st.status});
    launcher->q->post(Progress{launcher->st.progress});
    drain();
    EXPECT_EQ(launcher->st.status, "Verificando arquivos...");
    EXPECT_EQ(launcher->st.progress, 0.0);
    EXPECT_EQ(window.frames_shown(), before + 1);
}

TEST_F(DrainTest, ThumbnailResultsAreCachedAndLeaveTheInflightSet) {
    launcher->_thumb_inflight.insert("https://127.0.0.1/t.jpg");
    // The result carries no image, yet it gets an entry under its address, so the key is present
    // with a null value.
    launcher->q->post(ThumbResult{"https://127.0.0.1/t.jpg", nullptr});
    drain();
    EXPECT_TRUE(launcher->_thumb_inflight.empty());
    ASSERT_EQ(launcher->_thumbs.count("https://127.0.0.1/t.jpg"), 1u);
    EXPECT_EQ(launcher->_thumbs.at("https://127.0.0.1/t.jpg"), nullptr);
}

TEST_F(DrainTest, ReadyFillsTheBarAndKeepsTheStatus) {
    launcher->q->post(StatusText{"Cliente pronto. Boa caçada!"});
    launcher->q->post(Progress{40.0});
    launcher->q->post(UpdateReady{"ABRIR JOGO"});
    drain();
    EXPECT_TRUE(launcher->ready);
    EXPECT_EQ(launcher->st.progress, 100.0);
    EXPECT_EQ(launcher->st.status, "Cliente pronto. Boa caçada!");
}

TEST_F(DrainTest, ABurstInOneIntervalGivesOneFrameWithTheLastValues) {
    const std::size_t before = window.frames_shown();
    // These are 600 messages in one interval. The last ones give 300 / 3.0 = 100 and 200 s, which
    // is 3.33 minutes and reads as 3.
    for (int i = 1; i <= 300; ++i) {
        launcher->q->post(Progress{i / 3.0});
        launcher->q->post(DownloadStats{i, 300, 1.0, 200});
    }
    drain();
    EXPECT_EQ(window.frames_shown(), before + 1);
    EXPECT_DOUBLE_EQ(launcher->st.progress, 100.0);
    EXPECT_EQ(launcher->st.status, "300/300  \u00b7  1.0 MB/s  \u00b7  faltam ~3 min");

    // The first frame of construction already cleared the flag: a quiet interval draws nothing.
    drain();
    drain();
    EXPECT_EQ(window.frames_shown(), before + 1);
}

TEST_F(DrainTest, MessagesFromManyThreadsKeepEachProducersOrder) {
    std::vector<std::thread> producers;
    for (int p = 0; p < 4; ++p) {
        producers.emplace_back([this, p] {
            for (int i = 0; i < 1000; ++i) launcher->q->post(DownloadStats{i, p, 0, 0});
        });
    }
    // Joining first means nothing is posted any more, so an empty queue really is the end. The
    // virtual clock stands still meanwhile, so the drain takes nothing away from the loop.
    for (auto& t : producers) t.join();
    std::vector<std::int64_t> last(4, -1);
    while (auto m = launcher->q->try_take()) {
        const auto& s = std::get<DownloadStats>(*m);
        // The producer's number travels in total and its count in done. After 4 from one producer
        // the next must be 5, and starting from -1 makes the first 0; messages of different
        // producers may interleave freely.
        EXPECT_EQ(s.done, last[static_cast<std::size_t>(s.total)] + 1);
        last[static_cast<std::size_t>(s.total)] = s.done;
    }
    EXPECT_EQ(last, (std::vector<std::int64_t>{999, 999, 999, 999}));
}

}  // namespace
}  // namespace veyra
