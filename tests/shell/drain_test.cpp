#include <gtest/gtest.h>

#include <thread>

#include "support/launcher_fixture.hpp"

namespace veyra {
namespace {

using testing::LauncherTest;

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
    launcher->q->post(MessageKind::dlstat, DownloadStats{15, 200, 3.456, 95});
    drain();
    EXPECT_EQ(launcher->st.status, "15/200  \u00b7  3.5 MB/s  \u00b7  faltam ~2 min");
    launcher->q->post(MessageKind::vfstat, VerifyStats{30, 30, 0});
    drain();
    EXPECT_EQ(launcher->st.status, "Conferindo 30/30  \u00b7  quase la");
}

TEST_F(DrainTest, FeedsOfTheWrongJsonTypeBecomeEmpty) {
    const json::Value list = json::Array{json::Object{{"titulo", "a"}}};
    const json::Value object = json::Object{{"total", 5}};
    const struct {
        MessageKind kind;
        json::Value value;
        std::size_t expected_size;
    } lists[] = {
        {MessageKind::news, list, 1},          {MessageKind::news, nullptr, 0},
        {MessageKind::news, object, 0},        {MessageKind::destaques, object, 0},
        {MessageKind::streams, "text", 0},     {MessageKind::youtube, 7, 0},
        {MessageKind::destaques, list, 1},
    };
    for (const auto& c : lists) {
        launcher->q->post(c.kind, c.value);
        drain();
        const ScreenState& st = launcher->st;
        const std::optional<json::Array>& feed = c.kind == MessageKind::news        ? st.news
                                                 : c.kind == MessageKind::destaques ? st.destaques
                                                 : c.kind == MessageKind::streams   ? st.streams
                                                                                    : st.youtube;
        ASSERT_TRUE(feed.has_value());
        EXPECT_EQ(feed->size(), c.expected_size);
    }
    launcher->q->post(MessageKind::online, list);
    drain();
    ASSERT_TRUE(launcher->st.online.has_value());
    EXPECT_TRUE(launcher->st.online->empty());
    launcher->q->post(MessageKind::online, object);
    drain();
    EXPECT_EQ(launcher->st.online->size(), 1u);
}

TEST_F(DrainTest, ValuesOfTheWrongKindChangeNothingButStillRedraw) {
    const std::size_t before = window.frames_shown();
    launcher->q->post(MessageKind::status, 42.0);
    launcher->q->post(MessageKind::progress, std::string("half"));
    drain();
    EXPECT_EQ(launcher->st.status, "Verificando arquivos...");
    EXPECT_EQ(launcher->st.progress, 0.0);
    EXPECT_EQ(window.frames_shown(), before + 1);
}

TEST_F(DrainTest, ThumbnailResultsAreCachedAndLeaveTheInflightSet) {
    launcher->_thumb_inflight.insert("https://127.0.0.1/t.jpg");
    launcher->q->post(MessageKind::thumb, ThumbResult{"https://127.0.0.1/t.jpg", nullptr});
    drain();
    EXPECT_TRUE(launcher->_thumb_inflight.empty());
    ASSERT_EQ(launcher->_thumbs.count("https://127.0.0.1/t.jpg"), 1u);
    EXPECT_EQ(launcher->_thumbs.at("https://127.0.0.1/t.jpg"), nullptr);
}

TEST_F(DrainTest, ReadyFillsTheBarAndKeepsTheStatus) {
    launcher->q->post(MessageKind::status, std::string("Cliente pronto. Boa caçada!"));
    launcher->q->post(MessageKind::progress, 40.0);
    launcher->q->post(MessageKind::ready, std::string("ABRIR JOGO"));
    drain();
    EXPECT_TRUE(launcher->ready);
    EXPECT_EQ(launcher->st.progress, 100.0);
    EXPECT_EQ(launcher->st.status, "Cliente pronto. Boa caçada!");
}

TEST_F(DrainTest, ABurstInOneIntervalGivesOneFrameWithTheLastValues) {
    const std::size_t before = window.frames_shown();
    for (int i = 1; i <= 300; ++i) {
        launcher->q->post(MessageKind::progress, i / 3.0);
        launcher->q->post(MessageKind::dlstat, DownloadStats{i, 300, 1.0, 200});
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
            for (int i = 0; i < 1000; ++i) launcher->q->post(MessageKind::dlstat, DownloadStats{i, p, 0, 0});
        });
    }
    for (auto& t : producers) t.join();
    std::vector<std::int64_t> last(4, -1);
    while (auto m = launcher->q->try_take()) {
        const auto& s = std::get<DownloadStats>(m->value);
        EXPECT_EQ(s.done, last[static_cast<std::size_t>(s.total)] + 1);
        last[static_cast<std::size_t>(s.total)] = s.done;
    }
    EXPECT_EQ(last, (std::vector<std::int64_t>{999, 999, 999, 999}));
}

}  // namespace
}  // namespace veyra
