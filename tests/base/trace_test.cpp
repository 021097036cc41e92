/*
 * Drives the process-wide trace with a sink that collects its lines as text. The tests call
 * `capture` first where they expect output, then report phases and tasks, and check what reached
 * `lines`. An empty sink switches the trace off, which also separates one test from the next.
 */
#include "base/trace.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace veyra {
namespace {

using namespace std::chrono_literals;

class TraceTest : public ::testing::Test {
protected:
    // The sink captures `this`, so it must be gone before the fixture is.
    void TearDown() override { trace::start({}); }

    void capture() {
        trace::start([this](std::string_view line) { lines.emplace_back(line); });
    }

    std::vector<std::string> lines;
};

TEST_F(TraceTest, WritesNothingUntilStartedAndAfterStopped) {
    trace::startup_phase("display");
    trace::task_took("drain", 40ms);
    EXPECT_FALSE(trace::enabled());

    capture();
    trace::start({});
    trace::startup_phase("display");
    trace::task_took("drain", 40ms);
    EXPECT_TRUE(lines.empty());
}

TEST_F(TraceTest, PhasesCarryTheSteadyClockAndOnlySlowTasksAreWritten) {
    capture();
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    trace::startup_phase("first-frame");
    const auto after = std::chrono::steady_clock::now().time_since_epoch();
    // The limit itself is not slow: with the 17.0 expected below, `SLOW_TASK` is 16 ms, and 16 + 1
    // is written.
    trace::task_took("carousel step", trace::SLOW_TASK);
    trace::task_took("pointer press", trace::SLOW_TASK + 1ms);

    ASSERT_EQ(lines.size(), 2u);
    long long stamp = 0;
    double since_start = -1;
    char phase[32] = {};
    ASSERT_EQ(std::sscanf(lines[0].c_str(), "startup %31s %lld %lf\n", phase, &stamp, &since_start), 3) << lines[0];
    EXPECT_STREQ(phase, "first-frame");
    EXPECT_GE(stamp, std::chrono::duration_cast<std::chrono::nanoseconds>(before).count());
    EXPECT_LE(stamp, std::chrono::duration_cast<std::chrono::nanoseconds>(after).count());
    EXPECT_GE(since_start, 0.0);
    EXPECT_EQ(lines[1], "slow task pointer press 17.0\n");
}

TEST_F(TraceTest, ATaskTimerReportsTheTimeItsScopeTook) {
    capture();
    {
        const trace::TaskTimer quick("quick");
    }
    {
        const trace::TaskTimer slow("language switch");
        // `sleep_for` may oversleep, so the check below leaves out the measured time.
        std::this_thread::sleep_for(trace::SLOW_TASK + 5ms);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("slow task language switch ", 0), 0u) << lines[0];
}

}  // namespace
}  // namespace veyra
