// The content worker, the news fetch and the click metric against a real local HTTPS server.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/json_text.hpp"
#include "feeds/content.hpp"
#include "shell/launcher.hpp"
#include "support/action_names.hpp"
#include "support/environment_scope.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "ui/headless_window.hpp"

namespace veyra::feeds {
namespace {

using testing::HttpsServer;
using testing::Reply;

// Returned by value, so a test may change its copy without touching the options of another.
net::RequestOptions test_options() {
    return testing::trusting_test_ca();
}

// Takes messages until the queue has none to give, so it doesn't wait for late ones. That is
// enough here because the fetch functions are called on the test's own thread and have posted
// their messages by the time they return.
std::vector<Message> drain(MessageQueue& queue) {
    std::vector<Message> out;
    while (auto m = queue.try_take())
        out.push_back(std::move(*m));
    return out;
}

// The lookup passed in answers nothing whatever name it is asked for, so the addresses follow from
// `base` and not from settings of the machine that runs the tests.
net::Endpoints endpoints_at(const std::string& base) {
    return net::read_endpoints(base, [](std::string_view) { return std::nullopt; });
}

// The document a feed message carries, whichever feed it is.
const json::Value& value_of(const Message& m) {
    // The result refers into the message, so the message must outlive it. The lambdas spell out
    // their reference return type because std::visit needs one common type, and a plain `auto`
    // would return a copy. The last, generic lambda takes the remaining message types and throws,
    // so a wrong message can't pass for an empty document.
    return std::visit(Overloaded{
                          [](const NewsFeed& f) -> const json::Value& { return f.document; },
                          [](const DestaquesFeed& f) -> const json::Value& { return f.document; },
                          [](const StreamsFeed& f) -> const json::Value& { return f.document; },
                          [](const YoutubeFeed& f) -> const json::Value& { return f.document; },
                          [](const OnlineFeed& f) -> const json::Value& { return f.document; },
                          [](const auto&) -> const json::Value& { throw std::logic_error("not a feed message"); },
                      },
                      m);
}

// Metric threads are detached; the test's process must not end under one.
void wait_for_metric_threads() {
    // Waits at most 400 times 25 ms, ten seconds in all, and stops early once no metric is under
    // way.
    for (int i = 0; i < 400 && metrics_in_flight() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    ASSERT_EQ(metrics_in_flight(), 0);
}

// Both kinds of failure must look the same to the reader of the queue: four messages from
// _fetch_content in a fixed order, then one from fetch_news.
TEST(ContentFeeds, AnUnreachableSiteGivesEmptyFeedsInOrderAndNoNews) {
    // Port 1 on the loopback refuses at once; an empty address fails before any connection.
    for (const net::Endpoints& e : {endpoints_at("https://127.0.0.1:1"), net::Endpoints{}}) {
        MessageQueue queue;
        _fetch_content(queue, e, test_options());
        fetch_news(queue, e, test_options());
        const auto messages = drain(queue);
        // Fatal on a wrong count, because the lines below index up to messages[4].
        ASSERT_EQ(messages.size(), 5U);
        EXPECT_TRUE(std::holds_alternative<DestaquesFeed>(messages[0]));
        EXPECT_TRUE(std::holds_alternative<StreamsFeed>(messages[1]));
        EXPECT_TRUE(std::holds_alternative<YoutubeFeed>(messages[2]));
        EXPECT_TRUE(std::holds_alternative<OnlineFeed>(messages[3]));
        EXPECT_TRUE(std::holds_alternative<NewsFeed>(messages[4]));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(value_of(messages[i]), json::Value(json::Array{}));
        EXPECT_EQ(value_of(messages[3]), json::Value(json::Object{}));
        // Null rather than an empty list, so a failed news fetch can be told from a reply that
        // simply carries no news, which is posted as [].
        EXPECT_TRUE(value_of(messages[4]).is_null());
    }
}

TEST(ContentFeeds, EachDocumentIsPostedAsItArrivedAndAFailedFeedDoesNotStopTheOthers) {
    HttpsServer server;
    server.route("GET", "/destaques", Reply::with(200, R"({"not": "a list"})"));
    // The failure sits second of four, so the two feeds after it show that the worker carries on.
    server.route("GET", "/parceiros-live", Reply::with(500, "oops"));
    server.route("GET", "/youtube", Reply::with(200, R"([{"canal": "C", "titulo": "T"}])"));
    server.route("GET", "/status", Reply::with(200, R"({"total": 12, "mundos": []})"));
    MessageQueue queue;
    _fetch_content(queue, endpoints_at(server.base_url()), test_options());
    const auto messages = drain(queue);
    ASSERT_EQ(messages.size(), 4U);
    // The worker passes documents on as they are; the drain decides what a wrong type means.
    EXPECT_EQ(value_of(messages[0]), json::parse(R"({"not": "a list"})"));
    // The body "oops" of the failed reply is not passed on; the empty list takes its place.
    EXPECT_EQ(value_of(messages[1]), json::Value(json::Array{}));
    EXPECT_EQ(value_of(messages[2]), json::parse(R"([{"canal": "C", "titulo": "T"}])"));
    EXPECT_EQ(value_of(messages[3]), json::parse(R"({"total": 12, "mundos": []})"));
    // The recorded targets show the order of the requests, and that the failed address was asked
    // once and not retried.
    std::vector<std::string> order;
    for (const auto& r : server.requests())
        order.push_back(r.target);
    EXPECT_EQ(order, (std::vector<std::string>{"/destaques", "/parceiros-live", "/youtube", "/status"}));
}

// The member is posted alone, without neighbours such as "x". A document without it, or one that
// is a list at the top, gives an empty list, while an explicit null is passed on as null.
TEST(NewsFetch, PostsTheNoticiasMemberOrAnEmptyList) {
    struct Case {
        std::string body;
        json::Value posted;
    };
    const Case cases[] = {
        {R"({"noticias": [{"titulo": "A"}], "x": 1})", json::parse(R"([{"titulo": "A"}])")},
        {R"({"other": 1})", json::Value(json::Array{})},
        {R"([{"titulo": "A"}])", json::Value(json::Array{})},
        {R"({"noticias": null})", json::Value()},
    };
    HttpsServer server;
    for (const Case& c : cases) {
        // Setting the route again replaces the reply of the case before, so one server is enough
        // for the whole table.
        server.route("GET", "/noticias.php", Reply::with(200, c.body));
        MessageQueue queue;
        fetch_news(queue, endpoints_at(server.base_url()), test_options());
        const auto messages = drain(queue);
        ASSERT_EQ(messages.size(), 1U);
        EXPECT_TRUE(std::holds_alternative<NewsFeed>(messages[0]));
        EXPECT_EQ(value_of(messages[0]), c.posted) << c.body;
    }
}

// Repeated clicks are not merged: two on the same card and one on the social link must arrive as
// three requests.
TEST(ClickMetrics, TwoClicksOnOneStreamCardSendTwoMetrics) {
    HttpsServer server;
    server.route("POST", "/metrica-clique", Reply::with(200, "{}"));
    testing::TempDir client;
    testing::EnvironmentScope env;
    // Set before the launcher is made, so the variable already names the temporary folder when the
    // constructor runs.
    env.set("MERIDAX_CLIENT_ROOT", client.path().string());
    ui::HeadlessWindow window;
    LauncherServices services;
    // Does nothing, so the clicks don't start a real browser on the test machine.
    services.open_browser = [](const std::string&) {};
    // Passes the click on to the real track(), with the local server's address and test options in
    // place of the defaults. The address is captured by value, so the callback holds its own copy.
    services.track = [url = server.base_url() + "/metrica-clique"](const std::string& rede, const std::string& canal) {
        track(rede, canal, url, test_options());
    };
    Launcher launcher(window, std::move(services));
    // Puts the card straight into the launcher's state, with no feed fetched. Its login is empty,
    // so the name in the metric has to come from "display". The list is copied within this
    // statement, before the parsed document it belongs to is destroyed.
    launcher.st.streams = *json::parse(R"([{"login": "", "display": "Ana"}])").if_array();
    // The 0 picks the first entry of st.streams, here "Ana".
    launcher._perform(testing::action_named("tw:0").value());
    launcher._perform(testing::action_named("tw:0").value());
    launcher._perform(testing::action_named("soc:twitch").value());
    // Has to come before the requests are read: the metrics are sent from detached threads, and
    // some may still be on their way when _perform returns.
    wait_for_metric_threads();
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3U);
    std::vector<std::string> bodies;
    for (const auto& r : requests)
        bodies.push_back(r.body);
    // The threads may reach the server in any order, so the bodies are sorted before they are
    // compared.
    std::sort(bodies.begin(), bodies.end());
    EXPECT_EQ(bodies, (std::vector<std::string>{R"({"rede": "twitch", "canal": "Ana"})",
                                                R"({"rede": "twitch", "canal": "Ana"})",
                                                R"({"rede": "twitch", "canal": "social"})"}));
}

TEST(ClickMetrics, AFailedMetricIsDroppedSilently) {
    EXPECT_NO_THROW(track("twitch", "x", "https://127.0.0.1:1/m", test_options()));
    EXPECT_NO_THROW(track("twitch", "x", "", test_options()));
    wait_for_metric_threads();
}

}  // namespace
}  // namespace veyra::feeds
