// An opt-in trace for what a slow machine makes us ask: when each step of the start-up ended, and
// which user-interface task held the window for longer than a frame. Off (one relaxed load per
// call) until the program gives it somewhere to write.
//
// Threads: any; lines are written whole, one at a time.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace veyra::trace {

// A user-interface task longer than this is traced: at 60 frames a second the window would miss
// a frame while it runs.
inline constexpr std::chrono::milliseconds SLOW_TASK{16};

// Starts tracing into `write_line` (one call per line, with its "\n"); an empty function stops it.
void start(std::function<void(std::string_view line)> write_line);
[[nodiscard]] bool enabled();

// "startup <phase> <steady clock in ns> <ms since start()>": the steady clock lets a harness that
// started the process line the phases up with its own clock.
void startup_phase(std::string_view phase);

// "slow task <name> <ms>" when `took` is over SLOW_TASK.
void task_took(std::string_view name, std::chrono::steady_clock::duration took);

// Times one task from construction to destruction; costs nothing measurable while tracing is off.
class TaskTimer {
public:
    explicit TaskTimer(std::string_view name);
    ~TaskTimer();
    TaskTimer(const TaskTimer&) = delete;
    TaskTimer& operator=(const TaskTimer&) = delete;

private:
    std::string_view name_;
    std::chrono::steady_clock::time_point started_{};
    bool on_ = false;
};

}  // namespace veyra::trace
