#include "platform/platform.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace veyra::platform {

namespace {

std::atomic<unsigned> probe_count{0};

std::string environment_text(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

bool folder_accepts_writes(const std::filesystem::path& folder) {
    // The permission bits would not do: root passes them, and a read-only mount refuses writes
    // whatever they say. Only making a file tells. The name carries the process and a count, so two
    // probes never meet, and O_EXCL never takes over a file of someone else's.
    const std::filesystem::path probe =
        folder / (".veyra2-write-probe-" + std::to_string(getpid()) + "-" + std::to_string(probe_count++));
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    const bool written = write(fd, "x", 1) == 1;
    const bool closed = close(fd) == 0;
    const bool removed = unlink(probe.c_str()) == 0;
    return written && closed && removed;
}

std::optional<std::filesystem::path> user_state_dir() {
    // Relative values are invalid by the base-directory rules and are ignored.
    const std::string state_home = environment_text("XDG_STATE_HOME");
    if (!state_home.empty() && state_home.front() == '/') return std::filesystem::path(state_home);
    const std::string home = environment_text("HOME");
    if (home.empty()) return std::nullopt;
    return std::filesystem::path(home) / ".local" / "state";
}

}  // namespace veyra::platform
