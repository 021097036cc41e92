#include "progress.hpp"

#include <cstdio>

#include "platform/platform.hpp"

namespace veyra::release {

namespace {

using Clock = std::chrono::steady_clock;

// A terminal gets frequent in-place updates; a log would fill with them, so it gets a line now
// and then.
constexpr std::chrono::milliseconds TERMINAL_FIRST{500};
constexpr std::chrono::milliseconds TERMINAL_EVERY{100};
constexpr std::chrono::seconds LOG_EVERY{5};

}  // namespace

ProgressLine::ProgressLine(std::size_t total)
    : total_(total), terminal_(platform::stderr_is_terminal()), start_(Clock::now()), last_(start_) {}

void ProgressLine::show(std::size_t done) {
    const Clock::time_point now = Clock::now();
    if (terminal_) {
        if (now - start_ < TERMINAL_FIRST || now - last_ < TERMINAL_EVERY) return;
    } else if (now - last_ < LOG_EVERY) {
        return;
    }
    last_ = now;
    print(done);
}

void ProgressLine::finish(std::size_t done) {
    if (!shown_) return;
    print(done);
    if (terminal_) std::fputc('\n', stderr);
    std::fflush(stderr);
}

void ProgressLine::print(std::size_t done) {
    shown_ = true;
    std::fprintf(stderr, terminal_ ? "\rhashed %zu/%zu files" : "hashed %zu/%zu files\n", done, total_);
    std::fflush(stderr);
}

}  // namespace veyra::release
