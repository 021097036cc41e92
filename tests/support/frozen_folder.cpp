/*
 * Takes write access off a folder for the lifetime of an object and records whether that really
 * worked. The constructor saves the mode, changes it, adds the immutable flag for root and then
 * tries to make a file; the destructor undoes the steps in reverse.
 */
#include "support/frozen_folder.hpp"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <system_error>

namespace veyra::testing {

namespace {

bool set_flags(const std::filesystem::path& folder, int flags) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

// -1 means the flags could not be read, which sets it apart from 0, a folder with no flags.
int flags_of(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    int flags = 0;
    const bool read = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    close(fd);
    return read ? flags : -1;
}

}  // namespace

FrozenFolder::FrozenFolder(std::filesystem::path folder) : folder_(std::move(folder)) {
    perms_ = std::filesystem::status(folder_).permissions();
    std::filesystem::permissions(folder_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                              std::filesystem::perms::group_read | std::filesystem::perms::group_exec);
    if (geteuid() == 0) {
        const int before = flags_of(folder_);
        // Remembered only when the flag was really set, so the destructor leaves other folders'
        // flags alone.
        if (before >= 0 && set_flags(folder_, before | FS_IMMUTABLE_FL)) flags_ = before;
    }
    // A probe entry: if it can be made, entries can be removed too.
    const std::filesystem::path probe = folder_ / "probe";
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        unlink(probe.c_str());
    }
    refuses_ = fd < 0;
}

FrozenFolder::~FrozenFolder() {
    // The flag goes first, because the mode of an immutable folder cannot be changed.
    if (flags_ >= 0) set_flags(folder_, flags_);
    std::error_code ignored;
    // The overload with an error code does not throw on a failed change, which a destructor must
    // not do.
    std::filesystem::permissions(folder_, perms_, ignored);
}

}  // namespace veyra::testing
