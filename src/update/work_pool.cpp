/*
 * Shares indices out through one atomic counter, so a thread that finishes early simply takes the
 * next index.
 */
#include "update/work_pool.hpp"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace veyra::update {

void run_pool(int threads, std::size_t n, const std::function<void(std::size_t index)>& work) {
    std::atomic<std::size_t> next{0};
    const auto drain = [&] {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) work(i);
    };
    const std::size_t wanted = std::min(static_cast<std::size_t>(std::max(threads, 1)), n);
    std::vector<std::thread> pool;
    pool.reserve(wanted);
    try {
        for (std::size_t t = 0; t < wanted; ++t) pool.emplace_back(drain);
    } catch (...) {
        // Fewer threads than asked for only makes the work slower.
    }
    // Reached with an empty pool when no thread could start, or when `n` is 0 and drain returns at
    // once.
    if (pool.empty()) drain();
    for (std::thread& thread : pool) thread.join();
}

}  // namespace veyra::update
