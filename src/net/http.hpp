// The three small request helpers: fetch JSON, post JSON, fetch bytes. Each call opens its own
// connection and closes it when it ends, follows redirects by the launcher's rules, reads the
// whole body into memory and raises on any failure (see net/failure.hpp); it never retries, logs
// or swallows anything: the caller decides what a failure means.
//
// Threads: any; calls share only read-only settings.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/json_value.hpp"
#include "net/tls.hpp"
#include "net/trust_fallback.hpp"

namespace veyra::net {

// Bounds connecting and each single read or write, not a whole exchange.
inline constexpr std::chrono::milliseconds HTTP_TIMEOUT{30'000};
// Every feed, manifest, envelope and thumbnail fits many times over; a larger reply is refused
// so that a broken or hostile server cannot exhaust memory.
inline constexpr std::size_t MAX_REPLY_BYTES = 64U << 20U;
// Redirects followed in a row; the next one fails.
inline constexpr int MAX_REDIRECTS = 10;
// The time limit alone lets a server hold a transfer open for ever by sending a byte just inside
// each limit. Once a body has begun it must also average this rate over every RATE_WINDOW. The
// floor is low on purpose: the 32 download connections share one link, and even a poor link gives
// each of them more than this.
inline constexpr std::size_t MIN_BYTES_PER_SECOND = 128;
inline constexpr std::chrono::milliseconds RATE_WINDOW{60'000};

struct RequestOptions {
    std::chrono::milliseconds timeout = HTTP_TIMEOUT;
    std::shared_ptr<const TlsContext> tls;  // null: the system's trust store
    std::string user_agent;
    std::size_t max_body = MAX_REPLY_BYTES;
    std::chrono::milliseconds rate_window = RATE_WINDOW;
    // Tried once more when the server's chain does not verify against `tls`; null: no second try.
    std::shared_ptr<const SystemTrustFallback> fallback;
};

// Decides when a transfer has stalled: nothing moved in either direction for `timeout` (a connect,
// a read or a write that takes too long), or, once the body has begun, fewer than
// MIN_BYTES_PER_SECOND on average over a whole `rate_window`. Fed from a transfer's progress
// callback with the running body byte counts, and told by heard() of what those counts miss: the
// connection being ready and each header line.
class TransferPace {
public:
    using Clock = std::chrono::steady_clock;
    explicit TransferPace(const RequestOptions& options);
    // Starts watching a new exchange.
    void restart(Clock::time_point now = Clock::now());
    // Something arrived or left that the body counts do not show. The time limit bounds each read,
    // so a slow TLS set-up followed by a slow answer passes as long as neither alone reaches it.
    void heard(Clock::time_point now = Clock::now());
    // False when the transfer must end now.
    [[nodiscard]] bool keeps_going(std::uint64_t received, std::uint64_t sent, Clock::time_point now = Clock::now());

private:
    std::chrono::milliseconds timeout_;
    std::chrono::milliseconds window_;
    Clock::time_point last_activity_{};
    std::uint64_t last_received_ = 0;
    std::uint64_t last_sent_ = 0;
    bool body_begun_ = false;
    Clock::time_point window_start_{};
    std::uint64_t window_received_ = 0;
};

// HTTP_TIMEOUT, shared_tls_context, USER_AGENT and system_trust_fallback. Only tests ask for
// anything else.
RequestOptions default_request_options();

json::Value http_get_json(std::string_view url, const RequestOptions& options = default_request_options());
json::Value http_post_json(std::string_view url, const json::Value& payload,
                           const RequestOptions& options = default_request_options());
std::string http_get_bytes(std::string_view url, const RequestOptions& options = default_request_options());
// Receives a successful reply's body piece by piece as it arrives. May throw: the exchange ends
// and the failure passes to the caller of http_get_streamed.
using BodySink = std::function<void(std::string_view piece)>;
// Fetches like http_get_bytes, but hands the body to `sink` instead of holding it; `max_body` still
// bounds it. A redirect's or an error's body never reaches the sink.
void http_get_streamed(std::string_view url, const BodySink& sink,
                       const RequestOptions& options = default_request_options());
// Posts like http_post_json and returns the reply's body unparsed (for replies nobody reads).
std::string http_post_bytes(std::string_view url, const json::Value& payload,
                            const RequestOptions& options = default_request_options());

// Makes libcurl ready for use from many threads; called by the helpers, and by anyone who makes
// curl handles of their own, before the first one.
void ensure_curl_ready();

// The proxy that the system's Internet settings name for `url` when no proxy environment
// variable applies to it (libcurl reads those itself); empty otherwise.
std::string system_proxy_for(std::string_view url);

}  // namespace veyra::net
