// The request helpers against a real local HTTPS server.
#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

#include "base/json_text.hpp"
#include "net/error_log.hpp"
#include "net/failure.hpp"
#include "net/http.hpp"
#include "support/environment_scope.hpp"
#include "support/http_proxy.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace veyra::net {
namespace {

using testing::HttpsServer;
using testing::Reply;
using testing::Transport;

constexpr const char* AGENT = testing::TEST_USER_AGENT;

// Starts from the common test options and replaces the TLS context with one read from the given
// authority's file. Passing another authority than the server's is how the trust tests provoke a
// refusal.
RequestOptions trusting(const testing::CertificateFiles& ca) {
    RequestOptions options = testing::trusting_test_ca();
    options.tls = tls_context_from(ca.ca_certificate);
    return options;
}

Reply json_reply(std::string body) {
    return Reply::with(200, std::move(body), {{"Content-Type", "application/json"}});
}

// Each test gets its own server and options, so routes, recorded requests and changed limits don't
// carry over to the next.
class Http : public ::testing::Test {
protected:
    HttpsServer server;
    RequestOptions options = trusting(testing::test_ca());
    [[nodiscard]] std::string url(const std::string& path) const { return server.base_url() + path; }
};

// Fails by itself when the bundle gives no context, which tells a broken bundle from a broken
// request in the tests below.
TEST_F(Http, TheTestAuthorityIsTrustedThroughTheBundle) {
    ASSERT_NE(options.tls, nullptr);
}

// After 301, 302 or 303 a POST goes on as a GET. 307 and 308 require the method and body to be
// kept, and the helper reports those as failures instead of posting the data a second time.
TEST_F(Http, RedirectsFollowTheMethodRules) {
    enum class Outcome { arrives_as_get, fails };
    struct Case {
        int status;
        const char* method;
        Outcome outcome;
    };
    const Case cases[] = {
        {301, "GET", Outcome::arrives_as_get},  {302, "GET", Outcome::arrives_as_get},
        {303, "GET", Outcome::arrives_as_get},  {307, "GET", Outcome::arrives_as_get},
        {308, "GET", Outcome::arrives_as_get},  {301, "POST", Outcome::arrives_as_get},
        {302, "POST", Outcome::arrives_as_get}, {303, "POST", Outcome::arrives_as_get},
        {307, "POST", Outcome::fails},          {308, "POST", Outcome::fails},
    };
    server.route("GET", "/to", json_reply(R"({"ok": true})"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + std::to_string(c.status));
        // GET and POST of one status share this path; the method keeps their routes apart.
        const std::string from = "/from" + std::to_string(c.status);
        server.route(c.method, from, Reply::redirect(c.status, "/to"));
        // The server's record grows over the whole table, so each case counts from here.
        const std::size_t before = server.requests().size();
        // Kept in a lambda so that the same call can run inside the try block or in the comparison
        // further down.
        const auto call = [&] {
            return std::string(c.method) == "GET"
                       ? http_get_json(url(from), options)
                       : http_post_json(url(from), json::Value(json::Object{{"a", 1}}), options);
        };
        if (c.outcome == Outcome::fails) {
            try {
                call();
                ADD_FAILURE() << "no failure";
            } catch (const HTTPError& e) {
                EXPECT_EQ(e.status(), c.status);
                EXPECT_NE(std::string(e.what()).find(std::to_string(c.status)), std::string::npos);
            }
            // One request more means that the redirect was answered but its target was not asked.
            EXPECT_EQ(server.requests().size(), before + 1);
            continue;
        }
        EXPECT_EQ(call(), json::Value(json::Object{{"ok", true}}));
        const auto requests = server.requests();
        // Two more: the one that was redirected and the one to "/to".
        ASSERT_EQ(requests.size(), before + 2);
        EXPECT_EQ(requests.back().method, "GET");
        EXPECT_EQ(requests.back().target, "/to");
        // The JSON body and its Content-Type must go together with the POST they belonged to.
        EXPECT_EQ(requests.back().body, "");
        EXPECT_FALSE(requests.back().header("Content-Type").has_value());
    }
}

// /r0 to /r10 redirect and /r11 answers. Starting at /r1 takes ten redirects and succeeds;
// starting at /r0 takes eleven and fails.
TEST_F(Http, FollowsTenRedirectsInARowButNotEleven) {
    for (int i = 0; i < 11; ++i) {
        server.route("GET", "/r" + std::to_string(i), Reply::redirect(302, "/r" + std::to_string(i + 1)));
    }
    server.route("GET", "/r11", json_reply("[]"));
    EXPECT_EQ(http_get_json(url("/r1"), options), json::Value(json::Array{}));
    EXPECT_THROW(http_get_json(url("/r0"), options), HTTPError);
}

TEST_F(Http, AStatusOutsideTwoHundredsIsAFailureCarryingTheCode) {
    for (const int status : {404, 500, 304}) {
        // The body is valid JSON, so the failure can come only from the status. 304 is in the list
        // because it is no error status, yet lies outside the 200s.
        server.route("GET", "/s", Reply::with(status, R"({"a": 1})"));
        try {
            http_get_json(url("/s"), options);
            ADD_FAILURE() << status;
        } catch (const HTTPError& e) {
            EXPECT_EQ(e.status(), status);
            EXPECT_NE(std::string(e.what()).find(std::to_string(status)), std::string::npos) << e.what();
        }
    }
}

TEST_F(Http, ReturnsTheParsedDocumentOfAnyTypeAndBytesUnparsed) {
    server.route("GET", "/array", json_reply(R"([{"titulo": "Ol\u00e1"}, 2])"));
    // The length is given because the bytes hold a NUL, at which a plain C string would end.
    server.route("GET", "/bytes", Reply::with(200, std::string("\x89PNG\0\xFF", 6)));
    const json::Value doc = http_get_json(url("/array"), options);
    ASSERT_TRUE(doc.is_array());
    // The escape in the reply comes back as the two UTF-8 bytes of "á".
    EXPECT_EQ((*doc.if_array())[0].text("titulo"), "Ol\xC3\xA1");
    EXPECT_EQ(http_get_bytes(url("/bytes"), options), std::string("\x89PNG\0\xFF", 6));
}

TEST_F(Http, BodiesThatAreNotStrictJsonFail) {
    // An empty body, a byte order mark before valid JSON, a byte that is not UTF-8 inside a
    // string, and an HTML page: a lenient parser might let the second and third through.
    for (const std::string& body :
         {std::string(), std::string("\xEF\xBB\xBF{}"), std::string("{\"a\": \"\xFF\"}"), std::string("<html>")}) {
        server.route("GET", "/bad", json_reply(body));
        EXPECT_THROW(http_get_json(url("/bad"), options), JSONDecodeError);
    }
}

TEST_F(Http, PostsTheWireFormWithTheLauncherHeaders) {
    server.route("POST", "/p", json_reply("{}"));
    http_post_json(url("/p"), json::Value(json::Object{{"rede", "twitch"}, {"canal", "Jo\xC3\xA3o"}}), options);
    const auto requests = server.requests();
    ASSERT_GE(requests.size(), 1U);
    EXPECT_EQ(requests[0].body, R"({"rede": "twitch", "canal": "Jo\u00e3o"})");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    for (const auto& r : requests)
        EXPECT_EQ(r.header("User-Agent"), AGENT) << r.target;
}

TEST_F(Http, EveryHelperSendsTheUserAgent) {
    server.route("GET", "/j", json_reply("{}"));
    server.route("GET", "/b", Reply::with(200, "x"));
    server.route("POST", "/p", json_reply("{}"));
    http_get_json(url("/j"), options);
    http_get_bytes(url("/b"), options);
    http_post_json(url("/p"), json::Value(json::Object{}), options);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    for (const auto& r : requests)
        EXPECT_EQ(r.header("User-Agent"), AGENT) << r.target;
}

// An empty address, two schemes that are not HTTP, and an address without a scheme. They raise the
// same type as a failed connection, so callers need no separate case for them.
TEST_F(Http, UnusableAddressesFailAtOnce) {
    for (const char* address : {"", "ftp://127.0.0.1/x", "file:///etc/passwd", "127.0.0.1/x"}) {
        EXPECT_THROW(http_get_json(address, options), ConnectionError) << address;
    }
    EXPECT_TRUE(server.requests().empty());
}

// The limit must hold in both phases: while waiting for the headers, and after part of the body
// has arrived. Both stalls last ten seconds against a limit of one.
TEST_F(Http, AReadThatStallsPastTheLimitTimesOut) {
    options.timeout = std::chrono::milliseconds(1000);
    Reply silent = json_reply("{}");
    silent.delay = std::chrono::milliseconds(10'000);
    server.route("GET", "/before-headers", silent);
    Reply mid_body = json_reply(R"({"a": ")" + std::string(100, 'x') + R"("})");
    mid_body.pause = testing::BodyPause{20, std::chrono::milliseconds(10'000)};
    server.route("GET", "/mid-body", mid_body);
    EXPECT_THROW(http_get_json(url("/before-headers"), options), TimeoutError);
    EXPECT_THROW(http_get_json(url("/mid-body"), options), TimeoutError);
}

// The 12 letters and two quotes arrive one by one, 250 ms apart. The whole takes longer than the
// 1.5 s limit, but no single wait comes near it, so the reply must succeed.
TEST_F(Http, TheLimitBoundsEachReadNotTheWholeExchange) {
    options.timeout = std::chrono::milliseconds(1500);
    Reply slow = json_reply(R"(")" + std::string(12, 'x') + R"(")");
    slow.trickle = testing::Trickle{1, std::chrono::milliseconds(250)};  // 14 pieces: 3.5 s in all
    server.route("GET", "/slow", slow);
    EXPECT_EQ(http_get_json(url("/slow"), options), json::Value(std::string(12, 'x')));
}

TEST_F(Http, ABodyCutShortIsAFailure) {
    Reply cut = json_reply(R"({"a": "0123456789"})");
    // Stops after 8 of the 19 bytes. The expected type is ConnectionError and not JSONDecodeError,
    // so the missing bytes must be noticed before the text is parsed.
    cut.cut_body_at = 8;
    server.route("GET", "/cut", cut);
    EXPECT_THROW(http_get_json(url("/cut"), options), ConnectionError);
}

// The limit is inclusive: a body of exactly 1000 bytes is returned, and a larger one raises
// ReplyTooLarge instead of being cut.
TEST_F(Http, RefusesAReplyLargerThanTheLimit) {
    options.max_body = 1000;
    server.route("GET", "/big", Reply::with(200, std::string(5000, 'b')));
    server.route("GET", "/fits", Reply::with(200, std::string(1000, 'b')));
    EXPECT_THROW(http_get_bytes(url("/big"), options), ReplyTooLarge);
    EXPECT_EQ(http_get_bytes(url("/fits"), options).size(), 1000U);
}

TEST(HttpTrust, AnUnknownAuthorityFailsWithTheCertificateTextAndTheLogHint) {
    HttpsServer stranger(Transport::HttpsUnknownCa);
    stranger.route("GET", "/x", json_reply("{}"));
    try {
        // The client trusts the test authority, which did not issue this server's certificate.
        http_get_json(stranger.base_url() + "/x", trusting(testing::test_ca()));
        FAIL() << "an unknown authority was accepted";
    } catch (const CertificateError& e) {
        EXPECT_NE(std::string(e.what()).find("CERTIFICATE_VERIFY_FAILED"), std::string::npos) << e.what();
        testing::TempDir dir;
        // Logs the exception just caught, so the text the request code produces is checked
        // together with the hint that the log derives from it. A made-up message could not show
        // that the two still fit.
        log_erro_in(dir.path(), "baixar assinatura do release", &e, "https://x.test/a");
        const std::string line = testing::read_file(dir.path() / "veyra2-launcher.log");
        EXPECT_NE(line.find(" | CertificateError: [SSL: CERTIFICATE_VERIFY_FAILED]"), std::string::npos) << line;
        // With an extra text present, the hint stands between the failure and that text, not at
        // the end of the line.
        EXPECT_NE(line.find(" | DICA: confira a DATA E HORA do computador e as atualizacoes do Windows | "
                            "https://x.test/a\r\n"),
                  std::string::npos)
            << line;
    }
}

TEST(HttpTrust, OnlyTheBundlesAuthoritiesAreTrusted) {
    HttpsServer server;
    server.route("GET", "/x", json_reply("{}"));
    // The reverse of the test above: the server's certificate is the usual one, but the client is
    // given only the other authority.
    EXPECT_THROW(http_get_json(server.base_url() + "/x", trusting(testing::unknown_ca())), CertificateError);

    // Every root of a bundle counts, not only its first, and one context serves many requests.
    testing::TempDir dir;
    // PEM files can be joined end to end. The authority that counts is placed second, so a reader
    // that stops after the first certificate fails here.
    const std::filesystem::path both =
        dir.write("cacert.pem", testing::read_file(testing::unknown_ca().ca_certificate) +
                                    testing::read_file(testing::test_ca().ca_certificate));
    RequestOptions options = testing::trusting_test_ca();
    options.tls = tls_context_from(both);
    ASSERT_NE(options.tls, nullptr);
    // Repeated to show that a request doesn't use up or close the shared context.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(http_get_json(server.base_url() + "/x", options), json::Value(json::Object{}));
}

// The form the system's store hands its roots over in: DER, one certificate each.
TEST(HttpTrust, DerCertificatesMakeAContextOfTheOnesThatDecode) {
    const std::string pem = testing::read_file(testing::test_ca().ca_certificate);
    // The BIO reads directly from the memory of `pem`, so that string must stay alive and
    // unchanged until the certificate has been read.
    std::unique_ptr<BIO, int (*)(BIO*)> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    std::unique_ptr<X509, void (*)(X509*)> cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    ASSERT_TRUE(cert);
    unsigned char* der_bytes = nullptr;
    // Given a null pointer, i2d_X509 allocates the buffer itself and returns its length, or a
    // negative number on failure. The buffer belongs to the caller, hence the copy into `der` and
    // the OPENSSL_free after it.
    const int der_size = i2d_X509(cert.get(), &der_bytes);
    ASSERT_GT(der_size, 0);
    const std::string der(reinterpret_cast<const char*>(der_bytes), static_cast<std::size_t>(der_size));
    OPENSSL_free(der_bytes);

    // When nothing decodes, the result is null and not a context without roots. The second call
    // tries plain text and a certificate cut in half.
    EXPECT_EQ(tls_context_of_certificates({}), nullptr);
    EXPECT_EQ(tls_context_of_certificates({"not a certificate", der.substr(0, der.size() / 2)}), nullptr);

    HttpsServer server;
    server.route("GET", "/x", json_reply("{}"));
    RequestOptions options = testing::trusting_test_ca();
    // The unusable entry comes first, to show that it is skipped and doesn't end the reading.
    options.tls = tls_context_of_certificates({"not a certificate", der});
    ASSERT_NE(options.tls, nullptr);
    EXPECT_EQ(http_get_json(server.base_url() + "/x", options), json::Value(json::Object{}));
}

// A missing file, an empty one and one with a broken certificate all give null without throwing.
// The last check shows that the same function does accept a good bundle.
TEST(HttpTrust, AMissingOrUnusableBundleGivesNoContext) {
    testing::TempDir dir;
    EXPECT_EQ(tls_context_from(dir.path() / "cacert.pem"), nullptr);
    EXPECT_EQ(tls_context_from(dir.write("empty.pem", "")), nullptr);
    EXPECT_EQ(tls_context_from(dir.write("junk.pem", "-----BEGIN CERTIFICATE-----\nnot base64\n")), nullptr);
    EXPECT_NE(tls_context_from(testing::test_ca().ca_certificate), nullptr);
}

TEST(HttpPlain, HttpAddressesGoWithoutTls) {
    HttpsServer plain(Transport::Http);
    plain.route("GET", "/x", json_reply(R"({"plain": true})"));
    // The options still carry a TLS context; the scheme of the address decides whether it is used.
    EXPECT_EQ(http_get_json(plain.base_url() + "/x", trusting(testing::test_ca())).flag("plain", false), true);
}

TEST(HttpProxyUse, TheProxyFromTheEnvironmentCarriesTheRequest) {
    HttpsServer server;
    server.route("GET", "/x", json_reply(R"({"via": "proxy"})"));
    testing::HttpProxy proxy;
    testing::EnvironmentScope env;
    env.set("https_proxy", proxy.url());
    env.unset("no_proxy");
    env.unset("NO_PROXY");
    EXPECT_EQ(http_get_json(server.base_url() + "/x", trusting(testing::test_ca())).text("via"), "proxy");
    const auto lines = proxy.request_lines();
    ASSERT_EQ(lines.size(), 1U);
    // For https the proxy is asked only to open a tunnel to host and port; the path /x doesn't
    // appear in what it sees.
    EXPECT_EQ(lines[0], "CONNECT 127.0.0.1:" + std::to_string(server.port()) + " HTTP/1.1");
    // The request itself came through the tunnel to the server, once.
    EXPECT_EQ(server.requests().size(), 1U);
}

}  // namespace
}  // namespace veyra::net
