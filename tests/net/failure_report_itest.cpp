// Failure reports as the server receives them.
#include <gtest/gtest.h>

#include "base/json_text.hpp"
#include "net/failure_report.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/test_ca.hpp"

namespace veyra::net {
namespace {

using testing::HttpsServer;
using testing::Reply;

// The limit is short so that the stalled reply below ends in a timeout after about two seconds.
RequestOptions test_options() { return testing::trusting_test_ca(std::chrono::milliseconds(2000)); }

// A reply that sends nothing for `delay`.
Reply stalled_reply(std::string body, std::chrono::milliseconds delay) {
    Reply r = Reply::with(200, std::move(body));
    r.delay = delay;
    return r;
}

TEST(FailureReportDelivery, ALongMessageArrivesCutWithItsPrefix) {
    HttpsServer server;
    // The reply is no JSON on purpose: the report must arrive and the call return normally
    // whatever the server answers.
    server.route("POST", "/client-error-report", Reply::with(200, "not json at all"));
    reportar_falha_to(server.base_url() + "/client-error-report", std::string(3000, 'm'), test_options());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), test_options().user_agent);
    const json::Value report = json::parse(requests[0].body);
    const std::string message = report.text("message");
    EXPECT_EQ(message.size(), 1900U);
    // The prefix takes 24 of the 1900 characters, which leaves 1876 of the 3000 given.
    EXPECT_EQ(message, "[launcher 2026-10-11.1] " + std::string(1900 - 24, 'm'));
    EXPECT_EQ(report.number("version", 0), 202610111);
    EXPECT_EQ(report.text("level"), "launcher");
    // The fallback "absent" tells an empty member from a missing one.
    EXPECT_EQ(report.text("player", "absent"), "");
    EXPECT_FALSE(report.text("os").empty());
}

// Covers an error status, a stall, a refused connection and an empty address; a failed report must
// not become a second failure for its caller.
TEST(FailureReportDelivery, NothingEscapesWhenTheServerFailsOrStalls) {
    HttpsServer server;
    server.route("POST", "/error", Reply::with(500, ""));
    // Ten seconds of silence is well past the two-second limit, so this call ends by timeout.
    server.route("POST", "/stall", stalled_reply("{}", std::chrono::milliseconds(10'000)));
    EXPECT_NO_THROW(reportar_falha_to(server.base_url() + "/error", "x", test_options()));
    EXPECT_NO_THROW(reportar_falha_to(server.base_url() + "/stall", "x", test_options()));
    EXPECT_NO_THROW(reportar_falha_to("https://127.0.0.1:1/r", "x", test_options()));
    EXPECT_NO_THROW(reportar_falha_to("", "x", test_options()));
}

}  // namespace
}  // namespace veyra::net
