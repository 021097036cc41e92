/*
 * Performs HTTP requests through libcurl's easy interface and ends each in a reply body or an
 * exception. The public helpers all lead to exchange(), which prepares one handle and then loops
 * over redirects, one blocking transfer per hop. During a transfer the callbacks share a Transfer
 * record: on_body stores or forwards data, on_header keeps the reason phrase, and on_progress asks
 * TransferPace whether to go on. They report trouble through that record and their return values,
 * and exchange() chooses the exception afterwards.
 */
#include "net/http.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

#include "base/json_text.hpp"
#include "net/curl_failure.hpp"
#include "net/curl_pace.hpp"
#include "net/failure.hpp"
#include "net/version.hpp"
#include "platform/platform.hpp"

namespace veyra::net {

namespace {

enum class Method { get, post };

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::string scheme_of(std::string_view url) {
    const std::size_t colon = url.find("://");
    return colon == std::string_view::npos ? std::string() : lower(url.substr(0, colon));
}

// The callbacks reach this record through a raw pointer held by the handle, so it must stay at one
// address while transfers run. It serves all hops of an exchange.
struct Transfer {
    CURL* handle = nullptr;
    std::string body;
    // When set, a successful reply's body goes here as it arrives instead of into `body`.
    const BodySink* sink = nullptr;
    std::exception_ptr sink_failure;
    std::size_t received = 0;
    std::size_t max_body = 0;
    bool too_large = false;
    std::string reason;  // the reason phrase of the last status line
    TransferPace pace;
    bool stalled = false;

    explicit Transfer(const RequestOptions& options) : pace(options) {}
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    // `received` never exceeds `max_body`, so this subtraction cannot wrap. With a limit of 100
    // and 90 bytes received, 10 more pass and 11 end the transfer.
    if (n > t->max_body - t->received) {
        t->too_large = true;
        return 0;  // ends the transfer with a write error
    }
    t->received += n;
    if (t->sink == nullptr) {
        t->body.append(data, n);
        return n;
    }
    long status = 0;
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    // The body of a redirect or an error is not the resource; only a success reaches the sink.
    if (status < 200 || status > 299) return n;
    try {
        (*t->sink)(std::string_view(data, n));
    } catch (...) {
        // No exception may cross libcurl's C frames; it is raised again once the transfer ends.
        t->sink_failure = std::current_exception();
        return 0;
    }
    return n;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->pace.heard();
    const size_t n = size * count;
    const std::string_view line(data, n);
    // Interim replies and a proxy's CONNECT reply bring status lines too; a later one overwrites
    // the reason, so the final reply's remains.
    if (line.rfind("HTTP/", 0) == 0) {
        // "HTTP/1.1 404 Not Found\r\n": the reason is whatever follows the code.
        const std::size_t first = line.find(' ');
        const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        std::string_view reason = second == std::string_view::npos ? std::string_view() : line.substr(second + 1);
        while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n')) reason.remove_suffix(1);
        t->reason.assign(reason);
    }
    return n;
}

// libcurl calls this about once a second even when nothing moves, which is how a silent server
// gets noticed. Returning nonzero aborts the transfer, and `stalled` makes that abort a
// TimeoutError.
int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->pace.keeps_going(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(ulnow))) return 0;
    t->stalled = true;
    return 1;
}

[[noreturn]] void raise_transfer_failure(CURLcode code, const Transfer& t, const char* detail) {
    net::raise_transfer_failure(code, TransferOutcome{t.stalled, t.too_large, t.max_body}, detail);
}

// Other 3xx codes, such as 300 and 304, are not followed and end as an HTTPError.
bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string status_text(long status, const std::string& reason) {
    return "HTTP Error " + std::to_string(status) + ": " + reason;
}

// `body` must not be null for a POST. With a sink, the returned text is empty.
std::string exchange(Method method, std::string_view url, const std::string* body, const RequestOptions& options,
                     const BodySink* sink = nullptr) {
    ensure_curl_ready();
    std::string address(url);
    const std::string scheme = scheme_of(address);
    if (scheme != "http" && scheme != "https") throw ConnectionError("unknown url type: '" + address + "'");

    const std::unique_ptr<CURL, void (*)(CURL*)> handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) throw ConnectionError("cannot start an HTTP exchange");
    CURL* h = handle.get();
    char error_text[CURL_ERROR_SIZE] = {};
    Transfer t(options);
    t.handle = h;
    t.sink = sink;
    t.max_body = options.max_body;

    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    const auto add_header = [&headers](const char* line) {
        curl_slist* grown = curl_slist_append(headers.get(), line);
        if (grown == nullptr) throw std::bad_alloc();
        // Appending to a list that has entries returns the same head, so the old pointer is
        // released first; reset() alone would free the list just extended. When the append fails,
        // `headers` still owns the old list.
        headers.release();
        headers.reset(grown);
    };
    // No "Expect: 100-continue" round trip before a body.
    add_header("Expect:");
    if (method == Method::post) add_header("Content-Type: application/json");

    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text);
    // Keeps libcurl from using signals for its timeouts, which would be unsound in a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    // The scheme test above sees only the first address; this limit also covers redirect targets.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // The loop below follows redirects itself, to apply its own rules for POST, the hop count and
    // the proxy.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    // libcurl leaves the progress callback uncalled unless this is 0, and the time limits depend
    // on it.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
    pace_connection_setup(h, &t.pace);
    apply_tls(h, options.tls.get());

    bool posting = method == Method::post;
    for (int redirects = 0;; ++redirects) {
        curl_easy_setopt(h, CURLOPT_URL, address.c_str());
        const std::string proxy = system_proxy_for(address);
        if (!proxy.empty()) curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
        if (posting) {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
            // libcurl keeps this pointer and makes no copy, so the caller's text must outlive the
            // transfer.
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        } else {
            curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
            // After a redirected POST the list still holds a Content-Type for a body no longer
            // sent, so it is taken off the handle.
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, method == Method::post ? nullptr : headers.get());
        }
        // Clears what an attempt leaves behind. It runs here for each hop and is also handed to
        // perform_with_trust_fallback.
        const auto start_afresh = [&t, &error_text] {
            t.body.clear();
            t.received = 0;
            t.reason.clear();
            t.stalled = false;
            t.pace.restart();
            error_text[0] = '\0';
        };
        start_afresh();
        const CURLcode code =
            perform_with_trust_fallback(h, options.tls.get(), options.fallback.get(), address, start_afresh);
        // Tested before the code: a throwing sink shows up in libcurl only as a write error, which
        // would hide the original exception.
        if (t.sink_failure) std::rethrow_exception(t.sink_failure);
        if (code != CURLE_OK) raise_transfer_failure(code, t, error_text);

        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        char* location = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
        // A redirect status without a target falls through to the HTTPError below.
        if (is_redirect(status) && location != nullptr) {
            if (posting && (status == 307 || status == 308)) {
                // Repeating a POST with its body at another address is not ours to decide.
                throw HTTPError(status, status_text(status, t.reason) + " (a POST cannot follow this redirect)");
            }
            // `redirects` counts the hops already followed, so exactly MAX_REDIRECTS are allowed
            // and the next one throws.
            if (redirects == MAX_REDIRECTS) {
                throw HTTPError(status, status_text(status, t.reason) + " (more than " +
                                            std::to_string(MAX_REDIRECTS) + " redirects)");
            }
            // Copied because the text belongs to the handle and does not outlast its next
            // transfer.
            address = location;
            posting = false;  // 301, 302 and 303 after a POST continue as a GET without body
            continue;
        }
        if (status < 200 || status > 299) throw HTTPError(status, status_text(status, t.reason));
        return std::move(t.body);
    }
}

}  // namespace

TransferPace::TransferPace(const RequestOptions& options) : timeout_(options.timeout), window_(options.rate_window) {
    restart();
}

void TransferPace::restart(Clock::time_point now) {
    last_activity_ = now;
    last_received_ = 0;
    last_sent_ = 0;
    body_begun_ = false;
    window_start_ = now;
    window_received_ = 0;
}

void TransferPace::heard(Clock::time_point now) { last_activity_ = now; }

// Applies two limits: silence, renewed by any change in either counter or by heard(), and a
// minimum body rate measured over windows. False means the transfer should end.
bool TransferPace::keeps_going(std::uint64_t received, std::uint64_t sent, Clock::time_point now) {
    if (received != last_received_ || sent != last_sent_) {
        last_received_ = received;
        last_sent_ = sent;
        last_activity_ = now;
    } else if (now - last_activity_ >= timeout_) {
        return false;
    }
    if (received == 0) return true;
    // The rate is judged from the first byte of the body: waiting for the reply is the time
    // limit's business alone.
    if (!body_begun_) {
        body_begun_ = true;
        window_start_ = now;
        // Starting from 0 rather than `received` credits the bytes already here to the first
        // window.
        window_received_ = 0;
        return true;
    }
    const auto span = now - window_start_;
    if (span < window_) return true;
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(span).count();
    // The span is in milliseconds, and dividing last keeps its fraction: at 1000 bytes per second,
    // 2500 ms requires 2500 bytes, not 2000.
    const std::uint64_t floor = MIN_BYTES_PER_SECOND * static_cast<std::uint64_t>(seconds) / 1000U;
    if (received - window_received_ < floor) return false;
    // Each window is judged alone, so a fast start cannot make up for a later crawl.
    window_start_ = now;
    window_received_ = received;
    return true;
}

void ensure_curl_ready() {
    static std::once_flag once;
    // Threads making their first requests together wait here until one has finished the setup.
    std::call_once(once, [] {
        guard_tls_library_configuration();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

// An empty result makes exchange() leave the proxy option alone, so libcurl applies its own
// variables.
std::string system_proxy_for(std::string_view url) {
    const std::string scheme = scheme_of(url);
    // The names libcurl itself reads; when one is present it wins over the system settings.
    std::vector<std::string> names{scheme + "_proxy", "all_proxy", "ALL_PROXY"};
    // libcurl ignores an upper-case HTTP_PROXY, because CGI servers can fill that name from a
    // request header, so it is not looked for here.
    if (scheme == "https") names.emplace_back("HTTPS_PROXY");
    for (const std::string& name : names) {
        if (std::getenv(name.c_str()) != nullptr) return {};
    }
    return platform::internet_settings_proxy(scheme).value_or(std::string());
}

RequestOptions default_request_options() {
    return RequestOptions{HTTP_TIMEOUT, shared_tls_context(), USER_AGENT(), MAX_REPLY_BYTES, RATE_WINDOW,
                          system_trust_fallback()};
}

json::Value http_get_json(std::string_view url, const RequestOptions& options) {
    return json::parse(exchange(Method::get, url, nullptr, options));
}

json::Value http_post_json(std::string_view url, const json::Value& payload, const RequestOptions& options) {
    return json::parse(http_post_bytes(url, payload, options));
}

std::string http_post_bytes(std::string_view url, const json::Value& payload, const RequestOptions& options) {
    const std::string body = json::write(payload);
    return exchange(Method::post, url, &body, options);
}

std::string http_get_bytes(std::string_view url, const RequestOptions& options) {
    return exchange(Method::get, url, nullptr, options);
}

// The sink may already have received part of the body when this throws, so its data counts as
// complete only after a normal return.
void http_get_streamed(std::string_view url, const BodySink& sink, const RequestOptions& options) {
    exchange(Method::get, url, nullptr, options, &sink);
}

}  // namespace veyra::net
