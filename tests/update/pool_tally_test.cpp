// The pool's shared tally: reports reach the queue in the order they were counted, all of them by
// the time the threads have ended, and the tally comes back whole.
#include "update/pool_tally.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <variant>
#include <vector>

namespace veyra::update {
namespace {

struct Count {
    std::int64_t updates = 0;
};

TEST(PoolTally, ReportsArePostedInCountingOrderAndAllBeforeThePoolEnds) {
    constexpr int THREADS = 8;
    constexpr int UPDATES = 4000;
    MessageQueue queue;
    PoolTally<Count> tally(queue, Count{});
    std::vector<std::thread> pool;
    pool.reserve(THREADS);
    for (int t = 0; t < THREADS; ++t) {
        pool.emplace_back([&tally] {
            for (int i = 0; i < UPDATES; ++i) {
                tally.update([](Count& c, std::vector<Message>& reports) {
                    const std::int64_t n = ++c.updates;
                    // Every third count reports, the others only count: reports and silent
                    // updates mix as the hashing and download pools' do.
                    if (n % 3 != 0) return;
                    reports.emplace_back(Progress{static_cast<double>(n)});
                    reports.emplace_back(VerifyStats{n, std::int64_t{THREADS} * UPDATES, 0.0});
                });
            }
        });
    }
    for (std::thread& thread : pool)
        thread.join();

    std::vector<Message> posted;
    while (auto message = queue.try_take())
        posted.push_back(std::move(*message));
    constexpr std::int64_t TOTAL = std::int64_t{THREADS} * UPDATES;
    ASSERT_EQ(posted.size(), static_cast<std::size_t>(TOTAL / 3 * 2));
    for (std::size_t i = 0; i < posted.size(); i += 2) {
        const std::int64_t expected = static_cast<std::int64_t>(i / 2 + 1) * 3;
        const auto* progress = std::get_if<Progress>(&posted[i]);
        const auto* stats = std::get_if<VerifyStats>(&posted[i + 1]);
        ASSERT_NE(progress, nullptr) << i;
        ASSERT_NE(stats, nullptr) << i;
        ASSERT_EQ(progress->percent, static_cast<double>(expected)) << i;
        ASSERT_EQ(stats->done, expected) << i;
    }

    EXPECT_EQ(tally.take().updates, TOTAL);
}

TEST(PoolTally, AnUpdateThatReportsNothingPostsNothing) {
    MessageQueue queue;
    PoolTally<int> tally(queue, 41);
    tally.update([](int& n, std::vector<Message>&) { ++n; });
    EXPECT_FALSE(queue.try_take().has_value());
    tally.update(
        [](int& n, std::vector<Message>& reports) { reports.emplace_back(Progress{static_cast<double>(++n)}); });
    const auto message = queue.try_take();
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(std::get<Progress>(*message).percent, 43.0);
    EXPECT_EQ(tally.take(), 43);
}

}  // namespace
}  // namespace veyra::update
