// A forward proxy on 127.0.0.1 for tests: CONNECT tunnels (for https addresses) and requests in
// absolute form (for http addresses), forwarded only to 127.0.0.1 or localhost, one request per
// client connection. It records the request line of every request it receives, so a test can
// prove that a client went through it.
//
// Threads: like HttpsServer, it accepts on a thread of its own and serves each client connection
// on another; construct, read and destroy on any thread. The destructor cuts every tunnel and
// joins every thread before it returns.
#pragma once

#include <string>
#include <vector>

#include "base/guarded.hpp"
#include "support/https_server.hpp"

namespace veyra::testing {

class HttpProxy {
public:
    HttpProxy();
    ~HttpProxy();
    HttpProxy(const HttpProxy&) = delete;
    HttpProxy& operator=(const HttpProxy&) = delete;

    // "http://127.0.0.1:PORT", the value for https_proxy or http_proxy.
    [[nodiscard]] std::string url() const;
    // Such as "CONNECT 127.0.0.1:4431 HTTP/1.1" or "GET http://127.0.0.1:8080/a HTTP/1.1", in order
    // of arrival.
    [[nodiscard]] std::vector<std::string> request_lines() const;

private:
    struct Upstreams {
        std::vector<int> sockets;
        bool stopping = false;
    };

    void serve(int client, std::size_t connection);
    int open_upstream(const std::string& host, const std::string& port);
    void close_upstream(int socket);

    Guarded<std::vector<std::string>> lines_;
    Guarded<Upstreams> upstreams_;
    // Last: its threads start once everything they use exists.
    LoopbackListener listener_;
};

}  // namespace veyra::testing
