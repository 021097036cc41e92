/*
 * Counts the entries of /proc/self/task, where Linux keeps one per thread, the caller's included.
 */
#include "support/thread_count.hpp"

#include <filesystem>

namespace veyra::testing {

std::size_t thread_count() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

}  // namespace veyra::testing
