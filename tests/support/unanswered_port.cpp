#include "support/unanswered_port.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace veyra::testing {

namespace {

// More than a queue of length zero holds: the first fills it, the others stay unanswered too.
constexpr int FILLER_CONNECTIONS = 3;

}  // namespace

UnansweredPort::UnansweredPort() {
    listen_socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_socket_ < 0) throw std::runtime_error("unanswered port: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listen_socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listen_socket_, 0) != 0 ||
        ::getsockname(listen_socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listen_socket_);
        throw std::runtime_error("unanswered port: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    for (int i = 0; i < FILLER_CONNECTIONS; ++i) {
        const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (filler < 0) continue;
        fillers_.push_back(filler);
        // Non-blocking: the fillers beyond the first would wait like the client under test.
        ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    // The first filler's handshake completes inside the kernel; give it a moment to be queued.
    ::usleep(50'000);
}

UnansweredPort::~UnansweredPort() {
    for (const int filler : fillers_) ::close(filler);
    ::close(listen_socket_);
}

}  // namespace veyra::testing
