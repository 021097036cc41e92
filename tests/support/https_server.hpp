// An HTTP/1.1 server on 127.0.0.1 for tests: HTTPS with a certificate of the test CA (or of the
// unknown CA), or plain HTTP, with scripted routes whose replies may carry faults.
//
// Threads: the server accepts on a thread of its own and serves each connection on another.
// Construct, route, read the log and destroy on any thread; route() and the readers may be called
// while the server runs. Handlers run on connection threads, several at once, so they must be
// thread-safe, and they must return promptly: a stall belongs in the Reply, where the destructor
// can cut it short. The destructor closes the port, cuts every connection, ends every stall and
// joins every thread before it returns.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/guarded.hpp"

namespace veyra::testing {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A request as the server received it.
struct Request {
    std::string method;
    // Path and query exactly as sent.
    std::string target;
    // In the order received, names as the client spelled them.
    HeaderList headers;
    // Decoded when the client sent it chunked.
    std::string body;
    // Which connection it came on: 1 for the first connection the server accepted.
    std::size_t connection = 0;
    // The bytes the server has sent after the reply's head (for an endless chunked body, its chunk
    // lines too), counted as they go out: a reply cut short or stalled counts what went out so far.
    std::size_t body_bytes_sent = 0;

    // The target without its query.
    [[nodiscard]] std::string path() const;
    // The first header of that name, compared without regard to case.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

// What happens to the connection around a reply.
enum class ConnectionEnd {
    // Kept for the next request, unless the client asked to close it.
    KeepAlive,
    // The reply says "Connection: close" and the server closes after it.
    Close,
    // The reply looks persistent, but the server closes right after it.
    Drop,
    // Closed without sending a byte of reply.
    HangUp,
};

struct BodyPause {
    std::size_t after_bytes = 0;
    std::chrono::milliseconds duration{0};
};

struct Trickle {
    std::size_t piece_bytes = 1;
    std::chrono::milliseconds pause{0};
};

struct Reply {
    int status = 200;
    // The status line's reason phrase, when not the usual one for `status`.
    std::optional<std::string> reason{};
    // Sent in this order. Content-Length (from the whole body) is added unless these hold it or
    // Transfer-Encoding; "Connection: close" is added when the server will close.
    HeaderList headers{};
    std::string body{};

    ConnectionEnd end = ConnectionEnd::KeepAlive;
    // Nothing is sent before this has passed.
    std::chrono::milliseconds delay{0};
    // A stop between the status line and the rest of the head.
    std::optional<std::chrono::milliseconds> head_pause{};
    // Only this many bytes of the body are sent, then the connection is closed.
    std::optional<std::size_t> cut_body_at{};
    // One stop in the middle of the body.
    std::optional<BodyPause> pause{};
    // The body goes out in small pieces with a pause after each.
    std::optional<Trickle> trickle{};
    // The body is sent again and again until the client goes away or the server stops: as one
    // chunk each time when the headers say "Transfer-Encoding: chunked" (a chunked body with no
    // last chunk), else as raw bytes under whatever Content-Length the headers give (none: read
    // until close). A trickle's pause follows each repetition. No Content-Length is added.
    bool endless = false;

    // A redirect with `status` (301, 302, 303, 307, 308...) to `location`, with an empty body.
    static Reply redirect(int status, std::string location);
    // `status` and `body` (and `headers`), everything else at its default.
    static Reply with(int status, std::string body, HeaderList headers = {});
};

using Handler = std::function<Reply(const Request&)>;

enum class Transport {
    // TLS with the test CA's server certificate.
    Https,
    // TLS with the unknown CA's server certificate, which clients of the test CA refuse.
    HttpsUnknownCa,
    Http,
};

// Accepts TCP connections on 127.0.0.1, on a port the system picks, and serves each on a thread
// of its own. stop() closes the port, cuts every open connection so that blocked reads and writes
// return, and joins all threads; the destructor runs it. SIGPIPE is blocked on these threads, so
// a peer that goes away fails a write instead of ending the process.
class LoopbackListener {
public:
    // Runs on the connection's thread with its socket and its number (1 for the first); the
    // listener closes the socket once `serve` returns. An exception from `serve` is swallowed.
    using Serve = std::function<void(int socket, std::size_t connection)>;

    explicit LoopbackListener(Serve serve);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::size_t connections_accepted() const;
    void stop();

private:
    struct Connection;
    struct State;

    void accept_loop();
    void run(Connection& connection, std::size_t number);

    Serve serve_;
    int listen_socket_ = -1;
    int port_ = 0;
    std::unique_ptr<Guarded<State>> state_;
    std::thread acceptor_;
};

class HttpsServer {
public:
    explicit HttpsServer(Transport transport = Transport::Https);
    ~HttpsServer();
    HttpsServer(const HttpsServer&) = delete;
    HttpsServer& operator=(const HttpsServer&) = delete;

    // A route matches the method and the path without query exactly; a later route for the same
    // pair replaces the earlier one. Requests that match no route get 404.
    void route(const std::string& method, const std::string& path, Handler handler);
    // The same reply every time.
    void route(const std::string& method, const std::string& path, Reply reply);
    // Connections accepted from now on wait this long before their TLS handshake (over plain HTTP,
    // before reading the request): a slow set-up as the client sees it.
    void delay_handshake(std::chrono::milliseconds delay);

    // "https://127.0.0.1:PORT" or "http://127.0.0.1:PORT", without a trailing "/".
    [[nodiscard]] std::string base_url() const;
    [[nodiscard]] int port() const;
    // Every request received so far, in order of arrival, whether or not a route matched it.
    [[nodiscard]] std::vector<Request> requests() const;
    // Connections accepted so far; with requests' `connection` it shows whether a client reused
    // its connections.
    [[nodiscard]] std::size_t connections_accepted() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace veyra::testing
