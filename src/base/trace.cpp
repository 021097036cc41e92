/*
 * Turns start-up phases and slow tasks into text lines for one process-wide sink. start installs
 * the writer and the zero point of the phase times; startup_phase and task_took first read a
 * lock-free flag, then format and write under the sink's lock. TaskTimer feeds task_took from its
 * destructor.
 */
#include "base/trace.hpp"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace veyra::trace {

namespace {

struct Sink {
    std::mutex lock;
    std::function<void(std::string_view)> write_line;  // guarded by lock
    std::chrono::steady_clock::time_point started;     // guarded by lock
};

Sink& sink() {
    // Allocated and never deleted, so a thread that still traces during process exit finds a live
    // mutex.
    static Sink& one = *new Sink();
    return one;
}

std::atomic<bool> tracing{false};

double milliseconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

void start(std::function<void(std::string_view line)> write_line) {
    Sink& s = sink();
    const std::lock_guard guard(s.lock);
    // Relaxed is enough: the flag only spares work, and writers check write_line again under the
    // lock.
    tracing.store(static_cast<bool>(write_line), std::memory_order_relaxed);
    s.write_line = std::move(write_line);
    s.started = std::chrono::steady_clock::now();
}

bool enabled() { return tracing.load(std::memory_order_relaxed); }

void startup_phase(std::string_view phase) {
    if (!enabled()) return;
    // Read before taking the lock, so waiting behind another thread's line does not count towards
    // the phase.
    const auto now = std::chrono::steady_clock::now();
    Sink& s = sink();
    const std::lock_guard guard(s.lock);
    if (!s.write_line) return;
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, " %lld %.1f\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count()),
                  milliseconds(now - s.started));
    // Called with the lock held, which keeps lines whole; write_line must therefore not trace or
    // call start itself, as the mutex is not recursive.
    s.write_line("startup " + std::string(phase) + numbers);
}

void task_took(std::string_view name, std::chrono::steady_clock::duration took) {
    if (!enabled() || took <= SLOW_TASK) return;
    Sink& s = sink();
    const std::lock_guard guard(s.lock);
    if (!s.write_line) return;
    char number[32];
    std::snprintf(number, sizeof number, " %.1f\n", milliseconds(took));
    s.write_line("slow task " + std::string(name) + number);
}

// Only a view of the name is kept, so its characters must outlive the timer. on_ is fixed here: a
// task already running when tracing starts goes unreported, since it has no start time.
TaskTimer::TaskTimer(std::string_view name) : name_(name), on_(enabled()) {
    if (on_) started_ = std::chrono::steady_clock::now();
}

TaskTimer::~TaskTimer() {
    if (on_) task_took(name_, std::chrono::steady_clock::now() - started_);
}

}  // namespace veyra::trace
