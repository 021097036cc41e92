// A port on 127.0.0.1 that never answers a connection request: its queue of connections waiting
// to be accepted is full and nobody accepts, so the system drops every further request and the
// client's connect hears nothing until it gives up.
//
// Threads: construct and destroy on one thread; port() from any.
#pragma once

#include <vector>

namespace veyra::testing {

class UnansweredPort {
public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    [[nodiscard]] int port() const { return port_; }

private:
    int listen_socket_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace veyra::testing
