/*
 * Creates a new file for its owner alone and tells whether group or others may read a given file.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/platform.hpp"

namespace veyra::platform {

bool create_private_file(const std::filesystem::path& path, std::string_view bytes) {
    // The mode is given at creation, so the file is never readable by others, not even briefly.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes an existing name fail here, so an older file is neither overwritten nor removed
    // by the unlink below.
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    const bool ok = ::fsync(fd) == 0 && done == bytes.size();
    ::close(fd);
    if (!ok) ::unlink(path.c_str());
    return ok;
}

bool readable_by_others(const std::filesystem::path& path) {
    struct stat st {};
    // A file that cannot be examined counts as readable, so true does not prove that it exists.
    if (::stat(path.c_str(), &st) != 0) return true;
    return (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
}

}  // namespace veyra::platform
