/*
 * Appends through O_APPEND with one successful write per call.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace veyra::platform {

bool append_to_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ssize_t written = 0;
    // Only an interrupted call that wrote nothing is repeated. A short write returns false, its
    // bytes left in the file.
    do {
        written = ::write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    const bool whole = written == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    return whole;
}

}  // namespace veyra::platform
