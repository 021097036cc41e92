#include "support/https_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <stdexcept>
#include <system_error>

#include "support/test_ca.hpp"

namespace veyra::testing {

namespace {

// Limits on what a client may send; a request beyond them is answered with 413 and the
// connection closed.
constexpr std::size_t max_request_head_bytes = std::size_t{64} * 1024;
// Bounds a Content-Length as well as the sum of all chunks in a chunked body.
constexpr std::size_t max_request_body_bytes = std::size_t{64} * 1024 * 1024;
// Applies to each chunk-size line and each trailer line, with the CRLF counted in.
constexpr std::size_t max_chunk_line_bytes = 1024;
constexpr std::size_t max_trailer_lines = 64;
constexpr std::size_t receive_piece_bytes = std::size_t{16} * 1024;
// Small enough for the int that SSL_write takes, and the largest step in which sent bytes are
// reported to the caller.
constexpr std::size_t send_piece_bytes = std::size_t{1024} * 1024;

// The sizes are compared first because std::equal reads as many characters of `b` as `a` has. The
// casts matter too: std::tolower is undefined for negative char values.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// `word` must be given in lower case, since only `value` is lowered. The match is a plain
// substring search, so "gzip, Chunked" contains "chunked".
bool contains_word(std::string_view value, std::string_view word) {
    std::string lower(value);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

// A status missing from the table still gets a phrase, "Status", so a test may reply with any
// number.
const char* reason_phrase(int status) {
    static const std::map<int, const char*> phrases = {
        {100, "Continue"},
        {200, "OK"},
        {201, "Created"},
        {204, "No Content"},
        {206, "Partial Content"},
        {301, "Moved Permanently"},
        {302, "Found"},
        {303, "See Other"},
        {304, "Not Modified"},
        {307, "Temporary Redirect"},
        {308, "Permanent Redirect"},
        {400, "Bad Request"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {413, "Content Too Large"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
    };
    auto found = phrases.find(status);
    return found == phrases.end() ? "Status" : found->second;
}

// Ends every pause of every connection at once when the server stops.
class StopSignal {
public:
    // False when the server stopped before `duration` had passed.
    bool sleep(std::chrono::milliseconds duration) {
        // The predicate is checked before waiting as well as after each wakeup, so a pause that
        // begins after trigger() returns false at once, even one of zero length.
        std::unique_lock lock(mutex_);
        return !woken_.wait_for(lock, duration, [this] { return stopped_; });
    }

    void trigger() {
        {
            // Setting the flag under the mutex keeps a sleeper from missing the notification
            // between its check of the flag and its wait.
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        woken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
    // Never reset: once triggered, every later sleep() fails.
    bool stopped_ = false;
};

// One connection's byte stream, with or without TLS, and the bytes received but not yet used.
class Channel {
public:
    // Owns neither the socket nor the TLS session, so both must outlive it. A null `ssl` selects
    // plain socket calls.
    Channel(int socket, SSL* ssl) : socket_(socket), ssl_(ssl) {}

    // Appends what arrives next to buffer(); false at the end of the stream or on a failure.
    bool receive() {
        char piece[receive_piece_bytes];
        ssize_t got = 0;
        if (ssl_ != nullptr) {
            int read = SSL_read(ssl_, piece, static_cast<int>(sizeof piece));
            // The client's orderly close_notify also lands here; failed() tells it apart from a
            // broken session.
            if (read <= 0) return failed(read);
            got = read;
        } else {
            do {
                got = ::recv(socket_, piece, sizeof piece, 0);
            } while (got < 0 && errno == EINTR);
            // Zero means the peer closed its side; a negative value is a real error, as EINTR has
            // been retried above.
            if (got <= 0) return false;
        }
        buffer_.append(piece, static_cast<std::size_t>(got));
        return true;
    }

    // Tells `counted`, when given, of each piece as it goes out, even when the rest fails.
    bool send(std::string_view data, const std::function<void(std::size_t)>* counted = nullptr) {
        while (!data.empty()) {
            std::size_t piece = std::min(data.size(), send_piece_bytes);
            ssize_t sent = 0;
            if (ssl_ != nullptr) {
                int written = SSL_write(ssl_, data.data(), static_cast<int>(piece));
                if (written <= 0) return failed(written);
                sent = written;
            } else {
                // A client that has hung up would otherwise raise SIGPIPE and end the test
                // process. SSL_write has no such flag, which is why accept_loop() blocks the
                // signal.
                sent = ::send(socket_, data.data(), piece, MSG_NOSIGNAL);
                if (sent < 0 && errno == EINTR) continue;
                if (sent <= 0) return false;
            }
            // A plain send may take less than the whole piece, so only what really went out is
            // dropped and counted, and the loop offers the rest again.
            data.remove_prefix(static_cast<std::size_t>(sent));
            if (counted != nullptr) (*counted)(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Sends TLS's close_notify, so the client sees an orderly end of the stream even where the
    // body was cut short: the fault is the missing bytes, not a broken TLS session.
    void end_tls() {
        // OpenSSL forbids SSL_shutdown after a fatal error on the session, hence the check of
        // broken_. It is called once, without waiting for the client's own close_notify.
        if (ssl_ != nullptr && !broken_) SSL_shutdown(ssl_);
        ERR_clear_error();
    }

    // Handed out for change: the readers below erase what they use, and whatever lies beyond stays
    // for the next read, such as a second request that came in the same piece.
    std::string& buffer() { return buffer_; }

private:
    // Sorts out a failed SSL_read or SSL_write, and returns false so callers can return it
    // directly. SSL_get_error must come before the clearing, as it looks at the thread's error
    // queue; entries left there could make a later call on this thread look failed.
    bool failed(int result) {
        int error = SSL_get_error(ssl_, result);
        if (error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL) broken_ = true;
        ERR_clear_error();
        return false;
    }

    int socket_;
    SSL* ssl_;
    bool broken_ = false;
    std::string buffer_;
};

// How a read ended. Ended means the stream stopped or failed, and serve() closes without a reply;
// Malformed is answered with 400 and TooLarge with 413.
enum class ReadOutcome { Complete, Ended, Malformed, TooLarge };

// Reads until `delimiter` is in the buffer and sets `end` just past it.
ReadOutcome read_until(Channel& channel, std::string_view delimiter, std::size_t limit, std::size_t& end) {
    // Where the next search starts, so that a long head arriving in small pieces is not scanned
    // from the beginning each time.
    std::size_t searched = 0;
    for (;;) {
        std::size_t found = channel.buffer().find(delimiter, searched);
        if (found != std::string::npos) {
            end = found + delimiter.size();
            // The delimiter counts towards the limit. Nothing is removed from the buffer here;
            // callers do that themselves.
            return end > limit ? ReadOutcome::TooLarge : ReadOutcome::Complete;
        }
        // Tested only after the search, because the buffer may well hold more than `limit` when a
        // body follows the delimiter closely.
        if (channel.buffer().size() > limit) return ReadOutcome::TooLarge;
        // Steps back by one byte less than the delimiter, in case it is split between two pieces.
        // With a 4-byte delimiter and 10 bytes in the buffer, the search resumes at 7, so the last
        // three bytes are looked at again.
        searched = channel.buffer().size() < delimiter.size() ? 0 : channel.buffer().size() - delimiter.size() + 1;
        if (!channel.receive()) return ReadOutcome::Ended;
    }
}

// Appends to `out` rather than replacing it, which lets the chunks of a body add up. If the stream
// ends early, `out` stays untouched; a count of 0 completes without reading.
ReadOutcome read_exactly(Channel& channel, std::size_t count, std::string& out) {
    while (channel.buffer().size() < count) {
        if (!channel.receive()) return ReadOutcome::Ended;
    }
    out.append(channel.buffer(), 0, count);
    channel.buffer().erase(0, count);
    return ReadOutcome::Complete;
}

// Consumes the line with its CRLF but returns it without. An empty line gives end = 2 and so an
// empty string, which is how the end of the trailers is recognised.
ReadOutcome read_line(Channel& channel, std::size_t limit, std::string& line) {
    std::size_t end = 0;
    ReadOutcome outcome = read_until(channel, "\r\n", limit, end);
    if (outcome != ReadOutcome::Complete) return outcome;
    line.assign(channel.buffer(), 0, end - 2);
    channel.buffer().erase(0, end);
    return ReadOutcome::Complete;
}

ReadOutcome read_chunked_body(Channel& channel, std::string& body) {
    for (;;) {
        std::string line;
        ReadOutcome outcome = read_line(channel, max_chunk_line_bytes, line);
        if (outcome != ReadOutcome::Complete) return outcome;
        std::uint64_t size = 0;
        // Parses the hexadecimal size and ignores what follows it, such as a chunk extension:
        // "1a;x=y" gives 26. A line without leading hex digits, or a number beyond 64 bits, is
        // malformed.
        auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), size, 16);
        if (error != std::errc() || rest == line.data()) return ReadOutcome::Malformed;
        if (size == 0) break;
        // Written as a subtraction so that a huge `size` cannot overflow a sum. It cannot go below
        // zero, because this same check keeps the body within the maximum. With 60 MiB gathered, a
        // chunk of 5 MiB is refused, since 5 is more than the 4 left.
        if (size > max_request_body_bytes - body.size()) return ReadOutcome::TooLarge;
        outcome = read_exactly(channel, static_cast<std::size_t>(size), body);
        if (outcome != ReadOutcome::Complete) return outcome;
        std::string crlf;
        outcome = read_exactly(channel, 2, crlf);
        if (outcome != ReadOutcome::Complete) return outcome;
        if (crlf != "\r\n") return ReadOutcome::Malformed;
    }
    // Trailer lines are read and dropped, up to the empty line that ends the body. They must be
    // consumed, or they would be taken for the start of the next request.
    for (std::size_t lines = 0; lines < max_trailer_lines; ++lines) {
        std::string trailer;
        ReadOutcome outcome = read_line(channel, max_chunk_line_bytes, trailer);
        if (outcome != ReadOutcome::Complete) return outcome;
        if (trailer.empty()) return ReadOutcome::Complete;
    }
    return ReadOutcome::TooLarge;
}

// Reads one request; `wants_close` tells whether the client asked for the connection to end.
ReadOutcome read_request(Channel& channel, Request& request, bool& wants_close) {
    std::size_t head_end = 0;
    ReadOutcome outcome = read_until(channel, "\r\n\r\n", max_request_head_bytes, head_end);
    if (outcome != ReadOutcome::Complete) return outcome;
    // Keeps the CRLF of the last line and drops only the empty line, so every search for "\r\n" in
    // `head` below succeeds, even when there are no headers.
    std::string head = channel.buffer().substr(0, head_end - 2);
    channel.buffer().erase(0, head_end);

    std::size_t line_end = head.find("\r\n");
    std::string_view request_line(head.data(), line_end);
    std::size_t first_space = request_line.find(' ');
    // With no first space, npos + 1 wraps to 0 and this search finds nothing either; the check
    // below then covers both cases before either position is used.
    std::size_t second_space = request_line.find(' ', first_space + 1);
    if (first_space == std::string_view::npos || second_space == std::string_view::npos) {
        return ReadOutcome::Malformed;
    }
    request.method = request_line.substr(0, first_space);
    request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
    std::string_view version = request_line.substr(second_space + 1);
    if (request.method.empty() || request.target.empty() || version.substr(0, 7) != "HTTP/1.") {
        return ReadOutcome::Malformed;
    }

    for (std::size_t start = line_end + 2; start < head.size();) {
        std::size_t end = head.find("\r\n", start);
        std::string_view line(head.data() + start, end - start);
        start = end + 2;
        std::size_t colon = line.find(':');
        // A header line needs a colon with at least one character before it. An empty value is
        // accepted.
        if (colon == std::string_view::npos || colon == 0) return ReadOutcome::Malformed;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
            value.remove_prefix(1);
        }
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
            value.remove_suffix(1);
        }
        request.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }

    auto connection = request.header("Connection");
    // HTTP/1.0 connections end unless the client asks for keep-alive; later 1.x versions stay open
    // unless it asks for close.
    wants_close = version == "HTTP/1.0" ? !(connection && contains_word(*connection, "keep-alive"))
                                        : connection && contains_word(*connection, "close");

    auto transfer_encoding = request.header("Transfer-Encoding");
    auto content_length = request.header("Content-Length");
    bool chunked = transfer_encoding && contains_word(*transfer_encoding, "chunked");
    std::uint64_t length = 0;
    // Chunked framing wins over a Content-Length, which is then not even parsed.
    if (!chunked && content_length) {
        const std::string& text = *content_length;
        auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), length);
        // The whole value must be digits: "12a" stops early at the "a", while "-1" and an empty
        // value fail to parse. With neither header the length stays 0 and the body is empty.
        if (error != std::errc() || rest != text.data() + text.size()) return ReadOutcome::Malformed;
        if (length > max_request_body_bytes) return ReadOutcome::TooLarge;
    }
    // Without this, a client that asks first would wait a while before sending the body.
    auto expect = request.header("Expect");
    if ((chunked || length > 0) && expect && contains_word(*expect, "100-continue")) {
        if (!channel.send("HTTP/1.1 100 Continue\r\n\r\n")) return ReadOutcome::Ended;
    }
    // Bytes past the end of the body remain in the channel's buffer, where the next call finds the
    // following request.
    return chunked ? read_chunked_body(channel, request.body)
                   : read_exactly(channel, static_cast<std::size_t>(length), request.body);
}

struct SslContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslFree {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};
using SslContext = std::unique_ptr<SSL_CTX, SslContextFree>;

// Returns null for plain HTTP, which serve() takes as the sign to skip the handshake. Otherwise
// the transport decides which authority's server certificate is presented. Any failure throws, and
// since Impl builds this before its listener, no thread is running by then.
SslContext make_tls_context(Transport transport) {
    if (transport == Transport::Http) return nullptr;
    const CertificateFiles& files = transport == Transport::Https ? test_ca() : unknown_ca();
    SslContext context(SSL_CTX_new(TLS_server_method()));
    if (!context || SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION) != 1 ||
        SSL_CTX_use_certificate_chain_file(context.get(), files.server_certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), files.server_key.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_check_private_key(context.get()) != 1) {
        ERR_clear_error();
        throw std::runtime_error("test server: cannot set up TLS with " + files.server_certificate.string());
    }
    return context;
}

}  // namespace

// Cuts off the query: "/a?x=1" gives "/a". Without a "?", find returns npos and substr keeps the
// whole target.
std::string Request::path() const {
    return target.substr(0, target.find('?'));
}

// Ignores case and returns the first match when a header is repeated. An empty result means the
// header is absent, which differs from one present with an empty value.
std::optional<std::string> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (same_name(key, name)) return value;
    }
    return std::nullopt;
}

Reply Reply::redirect(int status, std::string location) {
    Reply reply;
    reply.status = status;
    reply.headers.emplace_back("Location", std::move(location));
    return reply;
}

Reply Reply::with(int status, std::string body, HeaderList headers) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.headers = std::move(headers);
    return reply;
}

// ---------------------------------------------------------------------------------------------

struct LoopbackListener::Connection {
    // Set to -1 under the lock once run() has closed it, so that stop() passes it over.
    int socket = -1;
    // Set by run() as its last step under the lock; from then on the thread can be joined with
    // hardly any wait.
    bool finished = false;
    std::thread thread;
};

// Held behind a lock, as the acceptor, the connection threads and the callers of stop() all use
// it.
struct LoopbackListener::State {
    // Pointers, because each connection thread keeps a reference to its Connection while entries
    // come and go and while stop() moves the list away.
    std::list<std::unique_ptr<Connection>> connections;
    // Also the source of connection numbers, which start at 1. A client dropped for want of a
    // thread is still counted.
    std::size_t accepted = 0;
    bool stopping = false;
};

// Binds to port 0, so the system picks a free port and servers in parallel tests do not collide;
// getsockname then reports which one it was.
LoopbackListener::LoopbackListener(Serve serve) : serve_(std::move(serve)), state_(std::make_unique<Guarded<State>>()) {
    listen_socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_socket_ < 0) throw std::runtime_error("test listener: no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listen_socket_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(listen_socket_, SOMAXCONN) != 0 ||
        ::getsockname(listen_socket_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        ::close(listen_socket_);
        // The destructor does not run when a constructor throws, which is why the socket is closed
        // by hand just before.
        throw std::runtime_error("test listener: cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because accept_loop() uses the socket, the state and `serve_` straight away.
    acceptor_ = std::thread([this] { accept_loop(); });
}

LoopbackListener::~LoopbackListener() {
    stop();
}

std::size_t LoopbackListener::connections_accepted() const {
    return state_->with_locked([](const State& state) { return state.accepted; });
}

// Only the first call does the work; a later one returns at once. It joins the connection threads,
// so it must not be called from one of them.
void LoopbackListener::stop() {
    bool first = state_->with_locked([](State& state) {
        if (state.stopping) return false;
        state.stopping = true;
        for (const auto& connection : state.connections) {
            // Wakes a thread blocked in reading or writing this socket. Closing is left to run(),
            // which still owns the descriptor.
            if (connection->socket >= 0) ::shutdown(connection->socket, SHUT_RDWR);
        }
        return true;
    });
    if (!first) return;
    // Wakes the blocked accept().
    ::shutdown(listen_socket_, SHUT_RDWR);
    // After this join no connection can be added, so the list taken below is complete. The
    // listening socket is closed only afterwards, so accept4 is never called on a descriptor
    // number that has been reused.
    acceptor_.join();
    ::close(listen_socket_);
    listen_socket_ = -1;
    // The list is moved out so that the joins happen without the lock: run() needs that lock to
    // finish, and joining while holding it would deadlock.
    auto remaining = state_->with_locked([](State& state) { return std::move(state.connections); });
    for (auto& connection : remaining) {
        connection->thread.join();
    }
}

void LoopbackListener::accept_loop() {
    // Inherited by the connection threads started from here.
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    // Needed for TLS connections, where SSL_write to a client that has gone would raise SIGPIPE.
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

    for (;;) {
        int socket = ::accept4(listen_socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // stop() sets the flag before it shuts the listening socket down, so an accept that
            // failed for that reason is sure to see it here.
            if (state_->with_locked([](const State& state) { return state.stopping; })) return;
            // Out of descriptors or memory: let connections end rather than spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // Finished threads are gathered under the lock but joined after it is released, so other
        // connections do not wait for them.
        std::vector<std::thread> ended;
        enum class Taken { Yes, NoThread, Stopping };
        Taken taken = state_->with_locked([&](State& state) {
            // stop() may have gone through the list after accept4 returned. A connection added now
            // would miss that shutdown, and its thread could block the join for good.
            if (state.stopping) return Taken::Stopping;
            // Joined as we go, so a long run of short connections does not pile up threads.
            for (auto it = state.connections.begin(); it != state.connections.end();) {
                if ((*it)->finished) {
                    // The thread is moved out before the entry goes, as destroying a std::thread
                    // that is still joinable ends the process.
                    ended.push_back(std::move((*it)->thread));
                    it = state.connections.erase(it);
                } else {
                    ++it;
                }
            }
            Connection& connection = *state.connections.emplace_back(std::make_unique<Connection>());
            connection.socket = socket;
            std::size_t number = ++state.accepted;
            try {
                // The new thread may start serving at once, but it cannot mark itself finished
                // until this lock is released, so `connection.thread` is assigned by then.
                connection.thread = std::thread([this, &connection, number] { run(connection, number); });
            } catch (const std::system_error&) {
                // Out of threads: this client sees its connection closed, the others go on.
                state.connections.pop_back();
                return Taken::NoThread;
            }
            return Taken::Yes;
        });
        for (auto& thread : ended) {
            thread.join();
        }
        // No thread took over the socket, so it is closed here; otherwise run() closes it.
        if (taken != Taken::Yes) ::close(socket);
        if (taken == Taken::Stopping) return;
    }
}

// Body of each connection thread. It closes the socket itself, so `serve_` must leave it open. An
// exception must not leave this function, as that would end the whole process.
void LoopbackListener::run(Connection& connection, std::size_t number) {
    try {
        serve_(connection.socket, number);
    } catch (...) {
        // The connection just ends; the test sees that as the client's failure.
    }
    // Closed under the lock so that stop() never shuts down a descriptor number reused elsewhere.
    state_->with_locked([&](State&) {
        ::close(connection.socket);
        connection.socket = -1;
        connection.finished = true;
    });
}

// ---------------------------------------------------------------------------------------------

struct HttpsServer::Impl {
    // Members are built in the order they are declared and destroyed in reverse, so the listener
    // starts after the routes, log and stop signal exist, and has joined its threads before they
    // go.
    explicit Impl(Transport chosen)
        : transport(chosen),
          tls(make_tls_context(chosen)),
          listener([this](int socket, std::size_t number) { serve(socket, number); }) {}

    void serve(int socket, std::size_t number);
    Reply answer(const Request& request);
    // False when the connection must end after this reply. `sent` is told of the body's bytes as
    // they go out.
    using SentBytes = std::function<void(std::size_t)>;
    bool send_reply(Channel& channel, const Request& request, const Reply& reply, bool wants_close,
                    const SentBytes& sent);
    bool send_body(Channel& channel, const Reply& reply, std::size_t length, const SentBytes& sent);
    bool send_endless(Channel& channel, const Reply& reply, bool chunked, const SentBytes& sent);

    Transport transport;
    SslContext tls;
    // Keyed by method and path, without the query.
    Guarded<std::map<std::pair<std::string, std::string>, Handler>> routes;
    // Only ever appended to, so an index into it stays valid while other connections add requests.
    Guarded<std::vector<Request>> log;
    // Atomic because a test may set it while connection threads read it.
    std::atomic<std::chrono::milliseconds::rep> handshake_delay_ms{0};
    StopSignal stop;
    // Last: its threads start once everything they use exists.
    LoopbackListener listener;
};

void HttpsServer::Impl::serve(int socket, std::size_t number) {
    const std::chrono::milliseconds handshake_delay(handshake_delay_ms.load());
    // The pause comes before any byte is read, and applies to plain HTTP connections as well.
    if (handshake_delay.count() > 0 && !stop.sleep(handshake_delay)) return;
    std::unique_ptr<SSL, SslFree> ssl;
    if (tls) {
        // Belongs to this function and is freed on return, before run() closes the socket;
        // SSL_set_fd does not hand the descriptor over to OpenSSL.
        ssl.reset(SSL_new(tls.get()));
        // A client that rejects the certificate ends up here. Its connection is counted as
        // accepted, but no request is logged.
        if (!ssl || SSL_set_fd(ssl.get(), socket) != 1 || SSL_accept(ssl.get()) != 1) {
            ERR_clear_error();
            return;
        }
    }
    Channel channel(socket, ssl.get());
    for (;;) {
        Request request;
        request.connection = number;
        bool wants_close = false;
        ReadOutcome outcome = read_request(channel, request, wants_close);
        // Covers a client that closes between requests as well as one that stops in the middle of
        // one; the partial request is not logged.
        if (outcome == ReadOutcome::Ended) break;
        if (outcome != ReadOutcome::Complete) {
            // After a refused request there is no telling where the next one starts, so the
            // connection has to close. The request is not logged, hence the empty counter.
            Reply refusal;
            refusal.status = outcome == ReadOutcome::TooLarge ? 413 : 400;
            refusal.end = ConnectionEnd::Close;
            send_reply(channel, request, refusal, true, [](std::size_t) {});
            break;
        }
        // Logged before the handler runs, so a client that has its reply is sure to find its
        // request in the log. The index leads the byte counter back to this entry.
        const std::size_t index = log.with_locked([&](std::vector<Request>& requests) {
            requests.push_back(request);
            return requests.size() - 1;
        });
        // Counted as each piece goes out, so that a client that has read the whole body finds it
        // counted.
        const SentBytes sent = [this, index](std::size_t n) {
            log.with_locked([&](std::vector<Request>& requests) { requests[index].body_bytes_sent += n; });
        };
        if (!send_reply(channel, request, answer(request), wants_close, sent)) break;
    }
    channel.end_tls();
}

// The handler is copied out and called without the lock, so a slow one does not block the other
// connections. One handler may therefore run on several threads at once and must protect whatever
// it shares.
Reply HttpsServer::Impl::answer(const Request& request) {
    Handler handler = routes.with_locked([&](const auto& table) {
        auto found = table.find({request.method, request.path()});
        return found == table.end() ? Handler() : found->second;
    });
    if (!handler) return Reply{.status = 404, .body = "no route for " + request.method + " " + request.path()};
    try {
        // What a handler throws becomes a 500 reply, so the client gets an answer instead of a
        // dropped connection.
        return handler(request);
    } catch (const std::exception& error) {
        return Reply{.status = 500, .body = std::string("handler failed: ") + error.what()};
    } catch (...) {
        return Reply{.status = 500, .body = "handler failed"};
    }
}

bool HttpsServer::Impl::send_reply(Channel& channel, const Request& request, const Reply& reply, bool wants_close,
                                   const SentBytes& sent) {
    if (reply.delay.count() > 0 && !stop.sleep(reply.delay)) return false;
    // The client sees the connection end without a single byte of a reply.
    if (reply.end == ConnectionEnd::HangUp) return false;

    bool announce_close = wants_close || reply.end == ConnectionEnd::Close;
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " +
                       reply.reason.value_or(reason_phrase(reply.status)) + "\r\n";
    // Sends the status line alone, then waits before the headers; `head` is cleared so that the
    // line does not go out twice.
    if (reply.head_pause) {
        if (!channel.send(head) || !stop.sleep(*reply.head_pause)) return false;
        head.clear();
    }
    bool has_length = false;
    bool has_connection = false;
    bool chunked = false;
    for (const auto& [name, value] : reply.headers) {
        head.append(name).append(": ").append(value).append("\r\n");
        // A length or encoding header set by the reply goes out as it stands, with none added
        // beside it. A reply that is not endless but declares "chunked" must carry a body already
        // framed in chunks.
        has_length = has_length || same_name(name, "Content-Length") || same_name(name, "Transfer-Encoding");
        has_connection = has_connection || same_name(name, "Connection");
        chunked = chunked || (same_name(name, "Transfer-Encoding") && value == "chunked");
    }
    // Announces the full body even if less will follow: a 100-byte body cut at 40 promises 100 and
    // delivers 40, which the client can detect. A HEAD reply likewise states the size of the body
    // it leaves out.
    if (!has_length && !reply.endless) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    if (announce_close && !has_connection) head += "Connection: close\r\n";
    head += "\r\n";
    if (!channel.send(head)) return false;
    if (reply.endless) return send_endless(channel, reply, chunked, sent);

    std::size_t length =
        request.method == "HEAD" ? 0 : std::min(reply.body.size(), reply.cut_body_at.value_or(SIZE_MAX));
    if (!send_body(channel, reply, length, sent)) return false;
    // A reply with cut_body_at set always ends the connection, since the client would take the
    // next reply for the missing bytes.
    return !announce_close && reply.end == ConnectionEnd::KeepAlive && !reply.cut_body_at;
}

bool HttpsServer::Impl::send_body(Channel& channel, const Reply& reply, std::size_t length, const SentBytes& sent) {
    std::string_view body(reply.body.data(), length);
    // True once no pause is left to make, which includes a reply that has none.
    bool paused = !reply.pause;
    std::size_t offset = 0;
    for (;;) {
        // Tested before the end of the body, so after_bytes equal to the length still pauses after
        // the last byte, and 0 pauses before the first. A value beyond the length never takes
        // effect.
        if (!paused && offset >= reply.pause->after_bytes) {
            paused = true;
            if (!stop.sleep(reply.pause->duration)) return false;
        }
        if (offset >= length) return true;
        std::size_t end = length;
        // Ends the piece exactly at the pause. With 10 bytes, a pause after 4 and a trickle of 3,
        // the pieces are 0-3, 3-4, 4-7 and 7-10.
        if (!paused) end = std::min(end, reply.pause->after_bytes);
        // At least one byte per piece, or a piece_bytes of 0 would loop forever without moving on.
        if (reply.trickle) end = std::min(end, offset + std::max<std::size_t>(1, reply.trickle->piece_bytes));
        if (!channel.send(body.substr(offset, end - offset), &sent)) return false;
        offset = end;
        if (reply.trickle && offset < length && !stop.sleep(reply.trickle->pause)) return false;
    }
}

// Repeats the body until sending fails or the server stops. It always returns false, because a
// reply without an end leaves no room for another on the connection.
bool HttpsServer::Impl::send_endless(Channel& channel, const Reply& reply, bool chunked, const SentBytes& sent) {
    // An empty piece would send successfully forever without the client ever noticing.
    if (reply.body.empty()) return false;
    std::string piece = reply.body;
    if (chunked) {
        char size[32];
        // The size line is hexadecimal: a 26-byte body is framed as "1a", CRLF, the body, CRLF. No
        // closing zero-size chunk is ever sent.
        std::snprintf(size, sizeof size, "%zx\r\n", reply.body.size());
        piece = size + reply.body + "\r\n";
    }
    const std::chrono::milliseconds pause = reply.trickle ? reply.trickle->pause : std::chrono::milliseconds(0);
    // Ends when the client stops reading and closes, or when the server stops.
    while (channel.send(piece, &sent)) {
        // Called even for a pause of zero, as this is where the loop notices that the server has
        // stopped.
        if (!stop.sleep(pause)) return false;
    }
    return false;
}

HttpsServer::HttpsServer(Transport transport) : impl_(std::make_unique<Impl>(transport)) {}

HttpsServer::~HttpsServer() {
    // Must come first: shutting down a socket does not wake a thread that is sleeping in a
    // scripted pause, and stop() would wait out the whole pause in its join.
    impl_->stop.trigger();
    impl_->listener.stop();
}

// May be called while the server is running; a second call for the same method and path replaces
// the handler for later requests.
void HttpsServer::route(const std::string& method, const std::string& path, Handler handler) {
    impl_->routes.with_locked([&](auto& table) { table[{method, path}] = std::move(handler); });
}

void HttpsServer::route(const std::string& method, const std::string& path, Reply reply) {
    // The stored reply is copied for each request, so every one gets the same answer.
    route(method, path, [reply = std::move(reply)](const Request&) { return reply; });
}

// Read once at the start of each connection, so those already being served are not affected.
void HttpsServer::delay_handshake(std::chrono::milliseconds delay) {
    impl_->handshake_delay_ms.store(delay.count());
}

std::string HttpsServer::base_url() const {
    return std::string(impl_->transport == Transport::Http ? "http" : "https") +
           "://127.0.0.1:" + std::to_string(port());
}

int HttpsServer::port() const {
    return impl_->listener.port();
}

std::vector<Request> HttpsServer::requests() const {
    // Returns a copy taken under the lock. Its body_bytes_sent values are those of this moment and
    // may still grow in the log while replies are going out.
    return impl_->log.with_locked([](const std::vector<Request>& requests) { return requests; });
}

std::size_t HttpsServer::connections_accepted() const {
    return impl_->listener.connections_accepted();
}

}  // namespace veyra::testing
