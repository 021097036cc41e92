// A server whose chain the bundle does not know is tried once more against the system's store,
// which a test stands in for with a bundle file of its own.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "net/failure.hpp"
#include "net/http.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"

namespace veyra::net {
namespace {

using testing::HttpsServer;
using testing::Reply;
using testing::Transport;

// A system store read from a file, and the lines the fallback writes.
class SystemStore {
public:
    explicit SystemStore(const testing::CertificateFiles& trusted)
        : file_(dir_.write("system-ca.pem", testing::read_file(trusted.ca_certificate))) {}

    std::shared_ptr<const SystemTrustFallback> fallback() {
        return std::make_shared<const SystemTrustFallback>(
            [file = file_] { return tls_context_from(file); },
            [this](std::string_view contexto, const std::exception* failure, std::string_view extra) {
                const std::lock_guard lock(mutex_);
                lines_.push_back(std::string(contexto) + (failure != nullptr ? " failure" : "") + ": " +
                                 std::string(extra));
            });
    }
    std::vector<std::string> lines() {
        const std::lock_guard lock(mutex_);
        return lines_;
    }

private:
    testing::TempDir dir_;
    std::filesystem::path file_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// The bundle knows the test authority only; the server is signed by the other one.
class TrustFallback : public ::testing::Test {
protected:
    TrustFallback() {
        server.route("GET", "/x", Reply::with(200, R"({"ok": true})"));
        server.route("POST", "/x", Reply::with(200, "{}"));
    }

    [[nodiscard]] std::string url() const { return server.base_url() + "/x"; }

    HttpsServer server{Transport::HttpsUnknownCa};
    RequestOptions options = testing::trusting_test_ca();
};

TEST_F(TrustFallback, AChainOnlyTheSystemKnowsSucceedsOnTheSecondTryWithOneLinePerRun) {
    SystemStore system(testing::unknown_ca());
    options.fallback = system.fallback();

    EXPECT_EQ(http_get_json(url(), options).flag("ok", false), true);
    // The refused handshake and the second try: two connections for one request.
    EXPECT_EQ(server.connections_accepted(), 2U);
    EXPECT_EQ(server.requests().size(), 1U);

    // Later requests of the same run pass as well and write nothing more.
    EXPECT_EQ(http_get_bytes(url(), options), R"({"ok": true})");
    EXPECT_NO_THROW(http_post_bytes(url(), json::Value(json::Object{}), options));
    const std::vector<std::string> lines = system.lines();
    ASSERT_EQ(lines.size(), 1U);
    EXPECT_NE(lines[0].find("https aceito pelo repositorio do sistema: a cadeia de " + url()), std::string::npos)
        << lines[0];
}

TEST_F(TrustFallback, AChainNeitherKnowsFailsAsBeforeAndWritesNothing) {
    SystemStore system(testing::test_ca());
    options.fallback = system.fallback();

    EXPECT_THROW(http_get_json(url(), options), CertificateError);
    EXPECT_EQ(server.connections_accepted(), 2U);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(system.lines().empty());
}

TEST_F(TrustFallback, WithoutAFallbackOrWithoutSystemRootsThereIsNoSecondTry) {
    EXPECT_THROW(http_get_json(url(), options), CertificateError);
    EXPECT_EQ(server.connections_accepted(), 1U);

    options.fallback = std::make_shared<const SystemTrustFallback>([] { return nullptr; }, LogFunction());
    EXPECT_THROW(http_get_json(url(), options), CertificateError);
    EXPECT_EQ(server.connections_accepted(), 2U);
}

}  // namespace
}  // namespace veyra::net
