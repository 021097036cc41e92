// A fixed pool of threads that share out the indices 0 to n - 1 and end when they run out.
//
// Threads: run_pool is called by the update worker and returns once every index has been done.
#pragma once

#include <cstddef>
#include <functional>

namespace veyra::update {

// `work` runs once for every index on up to `threads` threads (never more threads than indices).
// When the system refuses a thread, the caller's own thread takes its share. `work` must not throw.
void run_pool(int threads, std::size_t n, const std::function<void(std::size_t index)>& work);

}  // namespace veyra::update
