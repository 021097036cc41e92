// The "hashed k/n files" line on standard error while a long folder is published: rewritten in
// place on a terminal, one line every few seconds when standard error goes to a log. Short runs
// print nothing.
//
// Threads: one thread calls show() and finish(); the count it shows may come from any thread.
#pragma once

#include <chrono>
#include <cstddef>

namespace veyra::release {

class ProgressLine {
public:
    explicit ProgressLine(std::size_t total);
    // Shows `done` if enough time has passed since the last line.
    void show(std::size_t done);
    // Shows the final count when anything was shown, and ends the line.
    void finish(std::size_t done);

private:
    void print(std::size_t done);

    std::size_t total_;
    bool terminal_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace veyra::release
