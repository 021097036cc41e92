#include "platform/platform.hpp"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace veyra::platform {

namespace {

// Descriptors 0-2 are never handed out as handles, so closing a default-constructed handle (value
// 0) can never close standard input.
constexpr int lowest_handle_fd = 3;

int lift_above_std_streams(int fd) {
    if (fd < 0 || fd >= lowest_handle_fd) return fd;
    int lifted = fcntl(fd, F_DUPFD_CLOEXEC, lowest_handle_fd);
    close(fd);
    return lifted;
}

}  // namespace

NamedMutexResult create_named_mutex(std::string_view name) {
    // The abstract socket namespace gives a name that exists exactly while a descriptor bound to it
    // is open, and the kernel drops it when the holder ends. The uid suffix keeps it per user, the
    // way a session-local mutex is.
    std::string key = std::string(name) + "-" + std::to_string(getuid());

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (key.size() + 1 > sizeof(address.sun_path)) return {};
    std::memcpy(address.sun_path + 1, key.data(), key.size());
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());

    // Close-on-exec: a child we start must not keep our name alive after we end.
    int fd = lift_above_std_streams(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd < 0) return {};

    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) {
        return {NamedMutex{fd}, MutexOutcome::Created};
    }
    if (errno == EADDRINUSE) {
        return {NamedMutex{fd}, MutexOutcome::AlreadyExists};
    }
    close(fd);
    return {};
}

void close_named_mutex(NamedMutex handle) {
    if (handle.value >= lowest_handle_fd) close(static_cast<int>(handle.value));
}

}  // namespace veyra::platform
