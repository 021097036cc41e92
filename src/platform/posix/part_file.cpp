// POSIX has no sharing modes, and a second name (another case on a folding mount, a link) reaches
// the same inode: the files held are kept in one set per process, keyed by device and inode, from
// the open to the rename or the removal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>
#include <system_error>
#include <utility>

#include "base/guarded.hpp"
#include "platform/platform.hpp"

namespace veyra::platform {

namespace {

using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// Never destroyed: detached download threads may still hold files while the process ends.
Guarded<std::set<FileIdentity>>& held_files() {
    static auto& held = *new Guarded<std::set<FileIdentity>>();
    return held;
}

[[noreturn]] void fail(const char* what, const std::filesystem::path& path) {
    throw std::system_error(errno, std::generic_category(), std::string(what) + " " + path.string());
}

int descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

}  // namespace

PartFile::PartFile(const std::filesystem::path& path) : path_(path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fail("cannot open", path);
    struct stat info {};
    const bool examined = fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        const int error = examined ? EINVAL : errno;
        ::close(fd);
        throw std::system_error(error, std::generic_category(), "cannot hold " + path.string());
    }
    const FileIdentity identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    const bool taken =
        held_files().with_locked([&](std::set<FileIdentity>& held) { return held.insert(identity).second; });
    if (!taken) {
        ::close(fd);
        throw PartFileBusy("another download holds " + path.string());
    }
    handle_ = fd;
    identity_ = identity;
    // Read again now that the file is ours: the holder before may have written after the first look.
    if (fstat(fd, &info) != 0) {
        const int error = errno;
        release();
        throw std::system_error(error, std::generic_category(), "cannot hold " + path.string());
    }
    end_ = static_cast<std::uint64_t>(info.st_size);
}

PartFile::~PartFile() {
    release();
}

void PartFile::release() noexcept {
    if (handle_ < 0) return;
    // Closed before the set lets the identity go, so that no later holder meets a write of ours.
    ::close(descriptor(handle_));
    handle_ = -1;
    held_files().with_locked([this](std::set<FileIdentity>& held) { held.erase(identity_); });
}

std::size_t PartFile::read_at(std::uint64_t offset, char* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(descriptor(handle_), buffer + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fail("cannot read", path_);
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

void PartFile::append(const char* data, std::size_t count) {
    while (count > 0) {
        const ssize_t n = ::pwrite(descriptor(handle_), data, count, static_cast<off_t>(end_));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail("cannot write", path_);
        data += n;
        count -= static_cast<std::size_t>(n);
        end_ += static_cast<std::uint64_t>(n);
    }
}

void PartFile::empty() {
    if (::ftruncate(descriptor(handle_), 0) != 0) fail("cannot empty", path_);
    end_ = 0;
}

void PartFile::cut_to(std::uint64_t size) {
    if (size >= end_) return;
    if (::ftruncate(descriptor(handle_), static_cast<off_t>(size)) != 0) fail("cannot shorten", path_);
    end_ = size;
}

void PartFile::publish(const std::filesystem::path& target) {
    // rename() moves whatever the name holds now; a file put under the name in the meantime (the
    // name taken from this holder by a rename over it) is never moved in this one's place.
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0 || static_cast<std::uint64_t>(info.st_dev) != identity_.first ||
        static_cast<std::uint64_t>(info.st_ino) != identity_.second) {
        throw std::system_error(std::make_error_code(std::errc::device_or_resource_busy),
                                "another file is under the name " + path_.string());
    }
    if (std::rename(path_.c_str(), target.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(),
                                "cannot move " + path_.string() + " over " + target.string());
    }
    release();
}

void PartFile::discard() noexcept {
    if (handle_ < 0) return;
    if (::unlink(path_.c_str()) != 0 && ::ftruncate(descriptor(handle_), 0) == 0) end_ = 0;
    release();
}

}  // namespace veyra::platform
