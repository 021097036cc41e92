/*
 * Creates folders, removes files, writes a whole file in one call and reads files through a
 * descriptor that FileReader owns from construction to destruction. Failed reads and writes come
 * back as return values, while create_folders throws. A failed open shows only at the first read,
 * as nullopt.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/platform.hpp"

namespace veyra::platform {

void create_folders(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
}

bool remove_file(const std::filesystem::path& path) noexcept {
    return ::unlink(path.c_str()) == 0;
}

bool write_whole_file(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool ok = true;
    while (ok && !bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        ok = written > 0;
        // write may accept only part of the bytes: of 10 with 4 written, 6 stay for the next
        // round. O_TRUNC has already emptied an old file, so a failure can leave it partial.
        if (ok) bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return ::close(fd) == 0 && ok;
}

FileReader::FileReader(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) handle_ = fd;
}

FileReader::~FileReader() {
    if (handle_ != -1) ::close(static_cast<int>(handle_));
}

std::optional<std::size_t> FileReader::read(char* buffer, std::size_t count) {
    if (handle_ == -1) return std::nullopt;
    for (;;) {
        const ssize_t got = ::read(static_cast<int>(handle_), buffer, count);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

std::optional<std::size_t> FileReader::read_at(std::uint64_t offset, char* buffer, std::size_t count) {
    if (handle_ == -1) return std::nullopt;
    for (;;) {
        // pread leaves the descriptor's own position alone, so read carries on where it was.
        const ssize_t got = ::pread(static_cast<int>(handle_), buffer, count, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return std::nullopt;
    }
}

}  // namespace veyra::platform
