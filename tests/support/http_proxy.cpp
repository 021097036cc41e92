/*
 * An HTTP proxy for tests that forwards to servers on the same machine and records each request
 * line. The listener hands every connection to serve, which reads the request head, opens the
 * upstream socket, sends the tunnel reply or a rewritten request, and then relays bytes until one
 * side ends. Open upstream sockets are listed under a lock shared with the destructor, which shuts
 * them down so that waiting relays return before the listener stops. Each socket from
 * open_upstream must go back through close_upstream.
 */
#include "support/http_proxy.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace veyra::testing {

namespace {

// Tested before each read, so the buffer can pass this limit by up to one piece.
constexpr std::size_t max_request_head_bytes = std::size_t{64} * 1024;
constexpr std::size_t relay_piece_bytes = std::size_t{16} * 1024;

bool send_all(int socket, std::string_view data) {
    while (!data.empty()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer
        // into an error instead of a SIGPIPE that would end the test process.
        ssize_t sent = ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

void refuse(int client, const char* status) {
    send_all(client, std::string("HTTP/1.1 ") + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// Copies bytes both ways until either side ends or fails.
void relay(int client, int upstream) {
    std::array<pollfd, 2> ends{{{client, POLLIN, 0}, {upstream, POLLIN, 0}}};
    std::array<char, relay_piece_bytes> piece{};
    for (;;) {
        // There is no timeout: an idle relay waits until an end has data or closes, or the
        // destructor shuts the upstream down.
        if (::poll(ends.data(), ends.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        for (std::size_t i = 0; i < ends.size(); ++i) {
            // A hang-up or error also sets revents, and the recv below then reports it by
            // returning zero or less, which ends the relay.
            if (ends[i].revents == 0) continue;
            ssize_t got = 0;
            do {
                got = ::recv(ends[i].fd, piece.data(), piece.size(), 0);
            } while (got < 0 && errno == EINTR);
            if (got <= 0) return;
            // With two ends, 1 - i is always the other one.
            if (!send_all(ends[1 - i].fd, std::string_view(piece.data(), static_cast<std::size_t>(got)))) return;
        }
    }
}

// Header names are case-insensitive, so the name is lowered before it is compared. These headers
// concern one connection only and must not travel on to the server.
bool is_hop_by_hop(std::string_view line) {
    std::string name(line.substr(0, line.find(':')));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name == "connection" || name == "proxy-connection" || name == "keep-alive";
}

}  // namespace

HttpProxy::HttpProxy() : listener_([this](int client, std::size_t connection) { serve(client, connection); }) {}

HttpProxy::~HttpProxy() {
    // Setting stopping and shutting the sockets down under one lock leaves no gap: a socket is
    // either in the list and shut down, or refused when it tries to register.
    upstreams_.with_locked([](Upstreams& upstreams) {
        upstreams.stopping = true;
        for (int socket : upstreams.sockets) {
            ::shutdown(socket, SHUT_RDWR);
        }
    });
    listener_.stop();
}

std::string HttpProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(listener_.port());
}

std::vector<std::string> HttpProxy::request_lines() const {
    // The lines are copied under the lock, so the caller's list does not change while connections
    // go on adding to it.
    return lines_.with_locked([](const std::vector<std::string>& lines) { return lines; });
}

// Returns a connected socket, or -1 with nothing left open.
int HttpProxy::open_upstream(const std::string& host, const std::string& port) {
    int number = 0;
    auto [rest, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    // The whole text must be a number from 1 to 65535, so an empty port or "80a" is refused.
    if (error != std::errc() || rest != port.data() + port.size() || number <= 0 || number > 65535) return -1;
    // Tests talk only to servers of their own.
    if (host != "127.0.0.1" && host != "localhost") return -1;

    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0) return -1;
    // Registered before connecting, so that the destructor can also reach a socket whose connect
    // is still under way.
    bool registered = upstreams_.with_locked([&](Upstreams& upstreams) {
        if (upstreams.stopping) return false;
        upstreams.sockets.push_back(socket);
        return true;
    });
    if (!registered) {
        ::close(socket);
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(number));
    // Both accepted host names lead to the IPv4 loopback address, with no name lookup.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close_upstream(socket);
        return -1;
    }
    return socket;
}

void HttpProxy::close_upstream(int socket) {
    // Closed under the lock so that the destructor never shuts down a reused descriptor number.
    upstreams_.with_locked([&](Upstreams& upstreams) {
        std::erase(upstreams.sockets, socket);
        ::close(socket);
    });
}

void HttpProxy::serve(int client, std::size_t /*connection*/) {
    std::string buffer;
    std::array<char, relay_piece_bytes> piece{};
    std::size_t head_end = 0;
    // The head may arrive in several pieces, so the search is repeated after each read until the
    // blank line is found.
    while ((head_end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > max_request_head_bytes) return refuse(client, "431 Request Header Fields Too Large");
        ssize_t got = ::recv(client, piece.data(), piece.size(), 0);
        if (got < 0 && errno == EINTR) continue;
        // A client that leaves before its head is complete gets no answer and leaves no request
        // line.
        if (got <= 0) return;
        buffer.append(piece.data(), static_cast<std::size_t>(got));
    }
    // Moves past the blank line, so the head includes it and anything later belongs to the body.
    head_end += 4;
    // The views below point into buffer, which must not change from here on.
    std::string_view head(buffer.data(), head_end);
    std::string_view request_line = head.substr(0, head.find("\r\n"));
    // Recorded before any check, so refused and malformed requests are listed too.
    lines_.with_locked([&](std::vector<std::string>& lines) { lines.emplace_back(request_line); });

    std::size_t first_space = request_line.find(' ');
    // Without a first space, npos + 1 wraps to 0 and this search finds none either.
    std::size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return refuse(client, "400 Bad Request");
    }
    std::string_view method = request_line.substr(0, first_space);
    std::string_view target = request_line.substr(first_space + 1, second_space - first_space - 1);
    std::string_view version = request_line.substr(second_space + 1);
    bool tunnel = method == "CONNECT";

    std::string_view authority = target;
    std::string_view path = "/";
    constexpr std::string_view http_scheme = "http://";
    if (!tunnel) {
        // A plain request to a proxy names the full address; a bare path says nothing about where
        // to connect.
        if (target.substr(0, http_scheme.size()) != http_scheme) return refuse(client, "400 Bad Request");
        authority = target.substr(http_scheme.size());
        // For "localhost:8080/a" after the scheme, the path becomes "/a" and the authority
        // "localhost:8080". Without a slash the path stays "/".
        std::size_t slash = authority.find('/');
        if (slash != std::string_view::npos) {
            path = authority.substr(slash);
            authority = authority.substr(0, slash);
        }
    }
    std::size_t colon = authority.rfind(':');
    std::string host(authority.substr(0, colon));
    // With no colon the whole authority is the host and the port is 80, for a tunnel as well.
    std::string port = colon == std::string_view::npos ? "80" : std::string(authority.substr(colon + 1));

    int upstream = open_upstream(host, port);
    if (upstream < 0) return refuse(client, "502 Bad Gateway");

    // The last read may have gone past the head; these bytes have left the socket, so relay would
    // never see them.
    std::string_view early_body(buffer.data() + head_end, buffer.size() - head_end);
    bool forwarded = false;
    if (tunnel) {
        // The client must have its reply before any upstream bytes, so this is sent before the
        // relay starts.
        forwarded = send_all(client, "HTTP/1.1 200 Connection established\r\n\r\n") && send_all(upstream, early_body);
    } else {
        // One request per connection keeps the proxy from having to find where a reply ends.
        std::string forward = std::string(method) + " " + std::string(path) + " " + std::string(version) + "\r\n";
        std::size_t start = request_line.size() + 2;
        // Stops at the CRLF of the blank line, two bytes before head_end; a request without
        // headers starts there and skips the loop.
        while (start < head_end - 2) {
            std::size_t end = head.find("\r\n", start);
            std::string_view line = head.substr(start, end - start);
            if (!is_hop_by_hop(line)) forward.append(line).append("\r\n");
            start = end + 2;
        }
        // Takes the place of the connection headers dropped above, so the server closes after its
        // reply and that end stops the relay.
        forward += "Connection: close\r\n\r\n";
        forwarded = send_all(upstream, forward) && send_all(upstream, early_body);
    }
    if (forwarded) relay(client, upstream);
    // Reached whether or not forwarding worked, so the socket always leaves the list.
    close_upstream(upstream);
}

}  // namespace veyra::testing
