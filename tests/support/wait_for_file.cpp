/*
 * Polls every 10 ms against the steady clock, so setting the system time cannot stretch or cut the
 * wait.
 */
#include "support/wait_for_file.hpp"

#include "support/temp_dir.hpp"

#include <thread>

namespace veyra::testing {

std::optional<std::string> wait_for_file(const std::filesystem::path& path, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::error_code ignored;
        // Looked at before the deadline, so a zero limit still gets one try.
        if (std::filesystem::exists(path, ignored)) return read_file(path);
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace veyra::testing
