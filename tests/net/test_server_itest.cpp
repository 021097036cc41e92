// The network fixtures checked with libcurl directly: each fault the later tests rely on really
// reaches a client, and the servers end cleanly whatever their connections are doing.

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/environment_scope.hpp"
#include "support/http_proxy.hpp"
#include "support/https_server.hpp"
#include "support/test_ca.hpp"
#include "support/thread_count.hpp"

namespace veyra::testing {
namespace {

using namespace std::chrono_literals;

// Far longer than any test may run: a stall that the server could not cut short would hang the
// test instead of passing it.
constexpr auto forever = std::chrono::hours(1);

// What one transfer left behind. Headers and body keep whatever arrived before a failure, and
// status stays 0 when no response came.
struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string headers;
    std::string body;
};

// For libcurl a zero turns either limit off, so timeout_ms = 0 waits without end.
struct Limits {
    long timeout_ms = 20'000;
    long low_speed_bytes_per_second = 0;
};

enum class ProxyUse { None, FromEnvironment };

// One easy handle; several fetches through it share its connections, as a real client's would.
class Client {
public:
    // NOSIGNAL is set because one test runs a client on a second thread, where libcurl's
    // signal-based timeouts would be unsafe. Headers and body share one callback, since both are
    // only appended to a string.
    explicit Client(ProxyUse proxy = ProxyUse::None) : easy_(curl_easy_init()) {
        curl_easy_setopt(easy_.get(), CURLOPT_CAINFO, test_ca().ca_certificate.c_str());
        curl_easy_setopt(easy_.get(), CURLOPT_NOSIGNAL, 1L);
        // An empty proxy turns off the proxy variables of whoever runs the tests.
        if (proxy == ProxyUse::None) curl_easy_setopt(easy_.get(), CURLOPT_PROXY, "");
        curl_easy_setopt(easy_.get(), CURLOPT_HEADERFUNCTION, &append);
        curl_easy_setopt(easy_.get(), CURLOPT_WRITEFUNCTION, &append);
    }

    // Options set through this handle stay in force for every later fetch of the same client.
    CURL* handle() { return easy_.get(); }

    // Limits and targets are set anew each time, so nothing carries over from the previous fetch.
    // The handle is left pointing at this call's strings, so a transfer must be started through
    // here and not by performing the handle directly.
    Fetched fetch(const std::string& url, Limits limits = {}) {
        Fetched result;
        CURL* easy = easy_.get();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, limits.timeout_ms);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes_per_second);
        // The transfer is aborted with CURLE_OPERATION_TIMEDOUT once it has run below the limit
        // for one second.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, limits.low_speed_bytes_per_second > 0 ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &result.headers);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &result.body);
        result.code = curl_easy_perform(easy);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &result.status);
        return result;
    }

private:
    // Returning any number other than the bytes offered would make libcurl abort the transfer with
    // a write error.
    static std::size_t append(char* data, std::size_t size, std::size_t count, void* target) {
        static_cast<std::string*>(target)->append(data, size * count);
        return size * count;
    }

    struct Cleanup {
        void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
    };
    std::unique_ptr<CURL, Cleanup> easy_;
};

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// The same authority must be accepted under both the address and the host name, which shows that
// the certificate covers both. The third row changes only the signer, so its failure comes from
// the chain.
TEST(TestServer, ClientTrustingTheTestCaAcceptsItsCertificatesOnly) {
    struct Case {
        Transport transport;
        const char* host;
        CURLcode expected;
    };
    for (const Case& c : {Case{Transport::Https, "127.0.0.1", CURLE_OK}, Case{Transport::Https, "localhost", CURLE_OK},
                          Case{Transport::HttpsUnknownCa, "127.0.0.1", CURLE_PEER_FAILED_VERIFICATION}}) {
        HttpsServer server(c.transport);
        server.route("GET", "/hello", Reply{.body = "hi"});
        Client client;
        Fetched got = client.fetch("https://" + std::string(c.host) + ":" + std::to_string(server.port()) + "/hello");
        EXPECT_EQ(got.code, c.expected) << c.host << ": " << curl_easy_strerror(got.code);
        if (c.expected == CURLE_OK) {
            EXPECT_EQ(got.body, "hi");
        }
    }
}

TEST(TestServer, RecordsRequestsAsReceived) {
    HttpsServer server;
    server.route("POST", "/echo", [](const Request& request) { return Reply{.status = 201, .body = request.body}; });
    Client client;
    // libcurl keeps the pointer and does not copy the list, so its owner has to outlive the
    // fetches.
    std::unique_ptr<curl_slist, HeaderListFree> headers(curl_slist_append(nullptr, "X-Probe: yes"));
    curl_easy_setopt(client.handle(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(client.handle(), CURLOPT_POSTFIELDS, "payload=1");

    Fetched got = client.fetch(server.base_url() + "/echo?a=1&b=two");
    ASSERT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
    EXPECT_EQ(got.status, 201);
    EXPECT_EQ(got.body, "payload=1");

    // A body sent in chunks is recorded decoded.
    headers.reset(curl_slist_append(headers.release(), "Transfer-Encoding: chunked"));
    // Appending returned the head of the same list, so X-Probe is still sent along with the new
    // header.
    curl_easy_setopt(client.handle(), CURLOPT_HTTPHEADER, headers.get());
    std::string chunked_body(3000, 'c');
    // POSTFIELDS is not copied either: the string must live until the fetch ends.
    curl_easy_setopt(client.handle(), CURLOPT_POSTFIELDS, chunked_body.c_str());
    ASSERT_EQ(client.fetch(server.base_url() + "/echo").code, CURLE_OK);

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/echo?a=1&b=two");
    EXPECT_EQ(requests[0].path(), "/echo");
    // Sent as X-Probe and asked for in lower case: header lookup ignores case.
    EXPECT_EQ(requests[0].header("x-probe"), "yes");
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(server.port()));
    EXPECT_EQ(requests[0].body, "payload=1");
    // Connections are numbered from 1.
    EXPECT_EQ(requests[0].connection, 1u);
    EXPECT_EQ(requests[1].body, chunked_body);
}

TEST(TestServer, RepliesWithAnyStatusAndRedirects) {
    HttpsServer server;
    const std::string elsewhere = server.base_url() + "/elsewhere";
    server.route("GET", "/busy", Reply{.status = 503, .headers = {{"Retry-After", "7"}}, .body = "later"});
    for (int status : {301, 302, 303, 307, 308}) {
        server.route("GET", "/moved" + std::to_string(status), Reply::redirect(status, elsewhere));
    }
    Client client;

    Fetched busy = client.fetch(server.base_url() + "/busy");
    EXPECT_EQ(busy.status, 503);
    EXPECT_NE(busy.headers.find("Retry-After: 7\r\n"), std::string::npos) << busy.headers;
    EXPECT_EQ(busy.body, "later");
    EXPECT_EQ(client.fetch(server.base_url() + "/unrouted").status, 404);

    for (int status : {301, 302, 303, 307, 308}) {
        Fetched moved = client.fetch(server.base_url() + "/moved" + std::to_string(status));
        EXPECT_EQ(moved.status, status);
        // Redirects are not followed, as libcurl does so only on request; it reports where it
        // would have gone. The text belongs to the handle, so it is not freed here.
        char* location = nullptr;
        curl_easy_getinfo(client.handle(), CURLINFO_REDIRECT_URL, &location);
        EXPECT_STREQ(location, elsewhere.c_str()) << status;
    }
}

// Two fetches by one client show what became of the first connection. KeepAlive serves both on
// connection 1. Close and Drop each force a second connection, but only Close announces it in a
// header, so with Drop the client has to find out by itself.
TEST(TestServer, ConnectionIsKeptClosedOrDroppedAfterAReply) {
    struct Case {
        ConnectionEnd end;
        std::size_t connections;
        bool announced;
    };
    for (const Case& c : {Case{ConnectionEnd::KeepAlive, 1, false}, Case{ConnectionEnd::Close, 2, true},
                          Case{ConnectionEnd::Drop, 2, false}}) {
        HttpsServer server;
        server.route("GET", "/a", Reply{.body = "a", .end = c.end});
        Client client;
        Fetched first = client.fetch(server.base_url() + "/a");
        Fetched second = client.fetch(server.base_url() + "/a");
        SCOPED_TRACE(static_cast<int>(c.end));
        EXPECT_EQ(first.code, CURLE_OK);
        EXPECT_EQ(second.body, "a");
        EXPECT_EQ(first.headers.find("Connection: close") != std::string::npos, c.announced) << first.headers;
        EXPECT_EQ(server.connections_accepted(), c.connections);
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The second request travels on the last connection opened, so its number equals the
        // number of connections.
        EXPECT_EQ(requests[1].connection, c.connections);
    }
}

TEST(TestServer, FaultsReachTheClient) {
    const std::string body(1000, 'b');
    struct Case {
        const char* name = "";
        Reply reply;
        Limits limits;
        CURLcode expected = CURLE_OK;
        // Body bytes the client got; npos where the count depends on timing.
        std::size_t received = 0;
    };
    // The low-speed rows rely on the rate: one byte every 300 ms is about 3 bytes per second, far
    // below the limit of 100, so the slow body is aborted. The trickled body sends 1000 bytes in
    // 143 pieces of up to 7, about 1 ms apart, and ends well within the default 20 s.
    const Case cases[] = {
        {"cut", Reply{.body = body, .cut_body_at = 100}, {}, CURLE_PARTIAL_FILE, 100},
        {"hang-up", Reply{.body = body, .end = ConnectionEnd::HangUp}, {}, CURLE_GOT_NOTHING, 0},
        {"stall-before-headers",
         Reply{.body = body, .delay = forever},
         {.timeout_ms = 300},
         CURLE_OPERATION_TIMEDOUT,
         0},
        {"stall-in-body",
         Reply{.body = body, .pause = BodyPause{10, forever}},
         {.low_speed_bytes_per_second = 1000},
         CURLE_OPERATION_TIMEDOUT,
         10},
        {"slow-body",
         Reply{.body = body, .trickle = Trickle{1, 300ms}},
         {.low_speed_bytes_per_second = 100},
         CURLE_OPERATION_TIMEDOUT,
         std::string::npos},
        {"trickled-body", Reply{.body = body, .trickle = Trickle{7, 1ms}}, {}, CURLE_OK, 1000},
    };
    for (const Case& c : cases) {
        HttpsServer server;
        server.route("GET", "/f", c.reply);
        Client client;
        Fetched got = client.fetch(server.base_url() + "/f", c.limits);
        EXPECT_EQ(got.code, c.expected) << c.name << ": " << curl_easy_strerror(got.code);
        if (c.received != std::string::npos) {
            EXPECT_EQ(got.body.size(), c.received) << c.name;
        }
    }
}

// Tells whether something still listens on the loopback port. The kernel completes a connection
// from the listen queue, so true does not require a thread that accepts it.
bool port_accepts(int port) {
    int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(socket);
    return connected;
}

// Ends a server while one connection waits on a delayed reply and another sits in the handshake,
// then checks that its threads and its listening port are gone.
TEST(TestServer, StopsWithAStalledReplyAndASilentClientLeavingNothingBehind) {
    // Runtimes that start a helper thread with the first thread of the process (TSan's does) have
    // it running before the count is taken.
    std::thread([] {}).join();
    const std::size_t threads_before = thread_count();
    int port = 0;
    // Joined on every way out, so a failed assertion cannot leave it running.
    std::jthread stalled_client;
    // Opened outside the block so that it is still connected while the server is being destroyed.
    int silent_client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        // Destroyed at the end of this block, before stalled_client is joined, even when an
        // assertion returns early. In the opposite order the join would wait on a fetch that has
        // no timeout.
        HttpsServer server;
        port = server.port();
        server.route("GET", "/stall", Reply{.body = "never", .delay = forever});
        // The address is captured by value, so the thread never touches the server object.
        stalled_client = std::jthread([url = server.base_url() + "/stall"] {
            Client client;
            client.fetch(url, {.timeout_ms = 0});
        });
        // Connected but never starting TLS: its connection waits in the handshake.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(silent_client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // Waits up to 2000 x 10 ms = 20 s for the request to be recorded, so that the server
        // really stops with a reply pending.
        for (int i = 0; i < 2000 && server.requests().empty(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(server.requests().size(), 1u);
    }
    // The client's own thread must be gone before the count, or it would look like one left by the
    // server.
    stalled_client.join();
    ::close(silent_client);
    EXPECT_EQ(thread_count(), threads_before);
    EXPECT_FALSE(port_accepts(port));
}

// HTTPS is tunnelled, so the proxy sees only CONNECT with host and port; plain HTTP shows it the
// whole URL.
TEST(TestProxy, ClientFollowsTheProxyVariablesThroughIt) {
    struct Case {
        Transport transport;
        // A function, because the port is known only once the server of that case is running.
        std::string (*expected_line)(const HttpsServer&);
    };
    const Case cases[] = {
        {Transport::Https,
         [](const HttpsServer& s) { return "CONNECT 127.0.0.1:" + std::to_string(s.port()) + " HTTP/1.1"; }},
        {Transport::Http, [](const HttpsServer& s) { return "GET " + s.base_url() + "/via?x=1 HTTP/1.1"; }},
    };
    for (const Case& c : cases) {
        HttpProxy proxy;
        EnvironmentScope environment;
        for (const char* name : {"no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY", "HTTPS_PROXY"}) {
            environment.unset(name);
        }
        environment.set("https_proxy", proxy.url());
        environment.set("http_proxy", proxy.url());

        HttpsServer server(c.transport);
        server.route("GET", "/via", Reply{.body = "through"});
        Client client(ProxyUse::FromEnvironment);
        Fetched got = client.fetch(server.base_url() + "/via?x=1");
        EXPECT_EQ(got.code, CURLE_OK) << curl_easy_strerror(got.code);
        EXPECT_EQ(got.body, "through");
        // Comparing the whole list also proves that the proxy was used exactly once.
        EXPECT_EQ(proxy.request_lines(), std::vector<std::string>{c.expected_line(server)});
        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The server gets the path form in both cases, even where the client sent the proxy an
        // absolute URL.
        EXPECT_EQ(requests[0].target, "/via?x=1");
    }
}

}  // namespace
}  // namespace veyra::testing
