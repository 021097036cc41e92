// Endless data and slow retrieval: every way the launcher reads from the network stops at its named
// limit when a server sends without end, and a server that keeps a transfer alive by sending one
// byte now and then is cut off, after which the update worker goes on with its next step. The time
// limit bounds each step of an exchange (connect and TLS set-up, the wait for the answer, the head,
// the body), never the steps together.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/json_text.hpp"
#include "net/failure.hpp"
#include "net/http.hpp"
#include "selfupdate/package.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "support/unanswered_port.hpp"
#include "support/update_site.hpp"
#include "update/worker.hpp"

namespace veyra::net {
namespace {

using namespace std::chrono_literals;
using testing::HttpsServer;
using testing::Reply;

// ---- the pace rule on its own, with a clock the test moves ----

TEST(TransferPace, EndsSilenceAndTrickleButNotSlowStartsOrSteadyBodies) {
    struct Step {
        int at_ms;
        std::uint64_t received;
        std::uint64_t sent;
        bool heard = false;  // a connection set up or a header line arrived just before
    };
    struct Case {
        const char* name;
        int timeout_ms;
        int window_ms;
        std::vector<Step> steps;
        bool last_keeps_going;  // every earlier step keeps going
    };
    std::vector<Step> trickle;  // one byte a second, each read well inside the 30 s limit
    for (int s = 0; s <= 60; ++s) trickle.push_back({s * 1000, static_cast<std::uint64_t>(s + 1), 100});
    std::vector<Step> steady;  // 1 KiB a second for three windows
    for (int s = 0; s <= 180; ++s) steady.push_back({s * 1000, static_cast<std::uint64_t>(s + 1) * 1024, 100});
    // 29 s of waiting for the reply, then 200 bytes a second: measured from the first byte of the
    // body this is above the floor; measured from the request it would not be by the 60th second.
    std::vector<Step> late{{0, 0, 100}};
    for (int s = 29; s <= 95; ++s) late.push_back({s * 1000, static_cast<std::uint64_t>(s - 28) * 200, 100});
    const std::vector<Case> cases = {
        {"silence before the reply reaches the limit", 30'000, 60'000, {{0, 0, 100}, {30'000, 0, 100}}, false},
        {"silence just under the limit", 30'000, 60'000, {{0, 0, 100}, {29'999, 0, 100}}, true},
        {"silence in the middle of the body", 30'000, 60'000, {{0, 0, 100}, {1'000, 500, 100}, {31'000, 500, 100}},
         false},

        {"a one-byte-a-second trickle is cut when a window ends", 30'000, 60'000, trickle, false},
        {"a steady body goes on window after window", 30'000, 60'000, steady, true},
        {"a slow answer followed by a quick body", 30'000, 60'000,
         {{0, 0, 100}, {29'000, 0, 100}, {29'500, 10'000, 100}, {90'000, 60'000, 100}, {91'000, 60'001, 100}},
         true},
        {"the wait for the reply does not count against the rate", 30'000, 60'000, late, true},
        // A GET sends no body, so only heard() shows the set-up's end and the head's arrival.
        {"a slow set-up, then a slow answer", 30'000, 60'000,
         {{0, 0, 0}, {15'000, 0, 0, true}, {35'000, 0, 0, true}, {35'500, 500, 0}}, true},
        {"header lines restart the clock, but silence after them still ends it", 30'000, 60'000,
         {{0, 0, 100}, {25'000, 0, 100, true}, {50'000, 0, 100, true}, {80'000, 0, 100}}, false},
        {"a header line does not start the rate's window", 30'000, 60'000,
         {{0, 0, 100}, {1'000, 0, 100, true}, {29'000, 0, 100, true}, {30'000, 1, 100}, {61'500, 2'000, 100}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RequestOptions options;
        options.timeout = std::chrono::milliseconds(c.timeout_ms);
        options.rate_window = std::chrono::milliseconds(c.window_ms);
        TransferPace pace(options);
        const auto start = TransferPace::Clock::time_point{} + 1h;
        pace.restart(start);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            if (step.heard) pace.heard(start + std::chrono::milliseconds(step.at_ms));
            const bool going = pace.keeps_going(step.received, step.sent, start + std::chrono::milliseconds(step.at_ms));
            EXPECT_EQ(going, i + 1 < c.steps.size() || c.last_keeps_going) << "step " << i << " at " << step.at_ms;
            if (!going) break;
        }
    }
}

// ---- real transfers ----

// Every way of reading a body from a server that the launcher has, against `url`.
struct Reader {
    const char* name;
    std::function<void(const std::string& url, const RequestOptions& options, const std::filesystem::path& scratch)>
        read;
    const char* method;
};

std::vector<Reader> readers() {
    return {
        {"http_get_json", [](const std::string& url, const RequestOptions& o, const auto&) { http_get_json(url, o); },
         "GET"},
        {"http_post_json",
         [](const std::string& url, const RequestOptions& o, const auto&) {
             http_post_json(url, json::Value(json::Object{{"version", "launcher"}}), o);
         },
         "POST"},
        {"http_get_bytes", [](const std::string& url, const RequestOptions& o, const auto&) { http_get_bytes(url, o); },
         "GET"},
        {"http_get_streamed",
         [](const std::string& url, const RequestOptions& o, const auto&) {
             http_get_streamed(url, [](std::string_view) {}, o);
         },
         "GET"},
        {"download_package",
         [](const std::string& url, const RequestOptions& o, const std::filesystem::path& scratch) {
             selfupdate::download_package(url, scratch / "launcher.zip", o, o.max_body);
         },
         "GET"},
    };
}

class Limits : public ::testing::Test {
protected:
    HttpsServer server;
    testing::TempDir scratch;
    RequestOptions options = testing::trusting_test_ca(5000ms);
};

TEST_F(Limits, AnEndlessBodyStopsAtTheReadersLimitWhateverItsFraming) {
    struct Framing {
        const char* name;
        testing::HeaderList headers;
    };
    const std::vector<Framing> framings = {
        {"chunked without a last chunk", {{"Transfer-Encoding", "chunked"}}},
        {"a Content-Length of a terabyte", {{"Content-Length", "1099511627776"}}},
        {"no length, read until close", {}},
    };
    const std::string piece(16 * 1024, 'z');
    options.max_body = 256 * 1024;
    for (const Framing& framing : framings) {
        for (const Reader& reader : readers()) {
            SCOPED_TRACE(std::string(reader.name) + ", " + framing.name);
            Reply endless = Reply::with(200, piece, framing.headers);
            endless.endless = true;
            server.route(reader.method, "/endless", endless);
            EXPECT_THROW(reader.read(server.base_url() + "/endless", options, scratch.path()), ReplyTooLarge);
        }
    }
    // The package went to disk in pieces and never past the limit.
    EXPECT_LE(std::filesystem::file_size(scratch.path() / "launcher.zip"), options.max_body);
}

TEST_F(Limits, TheNamedReplyLimitAppliesByDefault) {
    Reply endless = Reply::with(200, std::string(64 * 1024, 'z'), {{"Transfer-Encoding", "chunked"}});
    endless.endless = true;
    server.route("GET", "/endless", endless);
    ASSERT_EQ(options.max_body, MAX_REPLY_BYTES);
    try {
        http_get_bytes(server.base_url() + "/endless", options);
        ADD_FAILURE() << "an endless body was accepted";
    } catch (const ReplyTooLarge& failure) {
        EXPECT_NE(std::string(failure.what()).find(std::to_string(MAX_REPLY_BYTES)), std::string::npos)
            << failure.what();
    }
}

// One byte every `pause` keeps each read well inside the time limit, so only the rate floor ends it.
Reply one_byte_every(std::chrono::milliseconds pause, bool endless) {
    Reply slow = Reply::with(200, endless ? std::string(" ") : std::string(4000, ' '));
    slow.trickle = testing::Trickle{1, pause};
    slow.endless = endless;
    if (endless) slow.headers = {{"Transfer-Encoding", "chunked"}};
    return slow;
}

TEST_F(Limits, ATrickleInsideTheTimeLimitIsCutOffByEveryReader) {
    // The same shape as one byte a second against the 30 s limit, scaled down twenty-five times.
    options.timeout = 1200ms;
    options.rate_window = 2400ms;
    // Endless and chunked, or 4000 bytes under their Content-Length (half an hour at this pace).
    bool endless = true;
    for (const Reader& reader : readers()) {
        SCOPED_TRACE(std::string(reader.name) + (endless ? ", endless" : ", 4000 bytes"));
        server.route(reader.method, "/trickle", one_byte_every(400ms, endless));
        EXPECT_THROW(reader.read(server.base_url() + "/trickle", options, scratch.path()), TimeoutError);
        endless = !endless;
    }
}

// ---- the time limit bounds each step of an exchange, not the exchange ----

// How long a server keeps silent at each step of an exchange.
struct Silences {
    bool connect_unanswered = false;
    std::chrono::milliseconds handshake{0};
    std::chrono::milliseconds think{0};  // from the request to the status line
    std::chrono::milliseconds head{0};   // between the status line and the rest of the head
    std::chrono::milliseconds body{0};   // in the middle of the body
};

struct StepCase {
    const char* name;
    Silences silences;
    bool passes;  // else it ends as a time-out
};

// 30 s scaled down fifteen times; a long step is two thirds of the limit. A transfer's pace is
// checked from libcurl's progress callback, up to a second apart while nothing moves, so a silence
// outlasts the limit by more than that.
constexpr auto STEP_LIMIT = 2000ms;
constexpr auto LONG_STEP = 1333ms;
constexpr auto SILENCE = 4000ms;

const std::vector<StepCase>& step_cases() {
    static const std::vector<StepCase> cases = {
        {"a 15 s TLS set-up, then 20 s of think time", {false, 1000ms, LONG_STEP, 0ms, 0ms}, true},
        {"a long think time, then a long stop inside the head", {false, 0ms, LONG_STEP, LONG_STEP, 0ms}, true},
        {"every step long", {false, LONG_STEP, LONG_STEP, LONG_STEP, LONG_STEP}, true},
        {"silence at the connect", {true, 0ms, 0ms, 0ms, 0ms}, false},
        {"silence in the TLS set-up", {false, SILENCE, 0ms, 0ms, 0ms}, false},
        {"silence before the reply", {false, 0ms, SILENCE, 0ms, 0ms}, false},
        {"silence inside the head", {false, 0ms, 0ms, SILENCE, 0ms}, false},
        {"silence inside the body", {false, 0ms, 0ms, 0ms, SILENCE}, false},
    };
    return cases;
}

Reply step_reply(const Silences& silences) {
    Reply reply = Reply::with(200, R"({"ok": true})");
    reply.delay = silences.think;
    if (silences.head.count() > 0) reply.head_pause = silences.head;
    if (silences.body.count() > 0) reply.pause = testing::BodyPause{4, silences.body};
    return reply;
}

// "ok", or the failure's type and text.
std::string outcome_of(const std::function<void()>& exchange) {
    try {
        exchange();
        return "ok";
    } catch (const std::exception& failure) {
        return failure_type_name(failure) + ": " + failure.what();
    }
}

TEST(StepLimits, EveryReaderGivesEachStepTheWholeLimitAndEndsSilenceAtAnyStep) {
    testing::UnansweredPort unanswered;
    testing::TempDir scratch;
    RequestOptions options = testing::trusting_test_ca(STEP_LIMIT);
    struct Run {
        std::string name;
        bool passes = false;
        std::string outcome;
    };
    // Each exchange waits most of its time, so all of them run at once, each against its own server.
    std::vector<std::unique_ptr<HttpsServer>> servers;
    std::vector<Run> runs;
    std::vector<std::function<void()>> exchanges;
    for (const StepCase& c : step_cases()) {
        for (const Reader& reader : readers()) {
            auto& server = *servers.emplace_back(std::make_unique<HttpsServer>());
            server.delay_handshake(c.silences.handshake);
            server.route(reader.method, "/step", step_reply(c.silences));
            const std::string url = c.silences.connect_unanswered
                                        ? "https://127.0.0.1:" + std::to_string(unanswered.port()) + "/step"
                                        : server.base_url() + "/step";
            const std::filesystem::path folder = scratch.path() / std::to_string(runs.size());
            std::filesystem::create_directories(folder);
            runs.push_back({std::string(c.name) + ", " + reader.name, c.passes, ""});
            exchanges.emplace_back([read = reader.read, url, options, folder] { read(url, options, folder); });
        }
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        threads.emplace_back([&runs, &exchanges, i] { runs[i].outcome = outcome_of(exchanges[i]); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const Run& run : runs) {
        if (run.passes) {
            EXPECT_EQ(run.outcome, "ok") << run.name;
        } else {
            EXPECT_EQ(run.outcome.rfind("TimeoutError: ", 0), 0U) << run.name << ": " << run.outcome;
        }
    }
}

}  // namespace
}  // namespace veyra::net

namespace veyra::update {
namespace {

using namespace std::chrono_literals;
using testing::Reply;

// The update worker meets a trickling server at one of its steps: that step fails as a time-out and
// the worker still reaches an ending, with the files it could fetch in place.
TEST(WorkerLimits, ATricklingServerIsCutOffAndTheWorkerGoesOn) {
    struct Case {
        const char* method;
        const char* path;
        const char* last_status;
        const char* ready;
        bool files_arrive;
    };
    const Case cases[] = {
        {"GET", "/noticias.php", "Cliente pronto. Boa caçada!", "ABRIR JOGO", true},
        {"POST", "/updater.php", "Nao foi possivel checar atualizacoes. Veja veyra2-launcher.log", "ABRIR JOGO", false},
        {"GET", "/release/assinatura.json",
         "Nao foi possivel conferir a assinatura da atualizacao. Tente de novo em instantes.", "TENTAR DE NOVO", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        testing::UpdateSite site;
        site.publish("a.bin", "first file");
        site.publish("sub/b.bin", "second file");
        site.server.route(c.method, c.path, net::one_byte_every(1000ms, true));
        UpdateSettings settings = site.settings();
        settings.options.timeout = 2500ms;
        settings.options.rate_window = 3000ms;
        settings.envelope.options = settings.options;
        UpdateWorker(settings, site.queue)._work();

        const auto messages = site.take_messages();
        const auto statuses = site.statuses(messages);
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), c.last_status);
        EXPECT_EQ(site.readies(messages), std::vector<std::string>{c.ready});
        EXPECT_EQ(std::filesystem::exists(site.root() / "a.bin"), c.files_arrive);
        EXPECT_EQ(std::filesystem::exists(site.root() / "sub" / "b.bin"), c.files_arrive);
    }
}

}  // namespace
}  // namespace veyra::update

namespace veyra::update {
namespace {

using namespace std::chrono_literals;

// A client file whose body never ends, or trickles inside the time limit, fails like any other
// failed download: the other files arrive, the final name never appears, and no oversized part is
// left behind.
TEST(WorkerLimits, AClientFileWithoutEndOrTricklingFailsAndTheOthersArrive) {
    struct Case {
        const char* name;
        testing::Reply reply;
    };
    testing::Reply endless = testing::Reply::with(200, std::string(16 * 1024, 'z'), {{"Transfer-Encoding", "chunked"}});
    endless.endless = true;
    const Case cases[] = {{"endless body", endless}, {"trickle", net::one_byte_every(300ms, true)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::UpdateSite site;
        site.publish("a.bin", "first file");
        site.publish("big.bin", "what the server should have sent");
        site.file_fault([reply = c.reply](const testing::Request& request) -> std::optional<testing::Reply> {
            if (request.path().ends_with("/big.bin")) return reply;
            return std::nullopt;
        });
        UpdateSettings settings = site.settings();
        settings.options.timeout = 1500ms;
        // Each of the file's attempts over all passes meets the trickle: a short window keeps them brief.
        settings.options.rate_window = 1000ms;
        settings.envelope.options = settings.options;
        settings.max_file_bytes = 256 * 1024;
        UpdateWorker(settings, site.queue)._work();

        EXPECT_EQ(testing::read_file(site.root() / "a.bin"), "first file");
        EXPECT_FALSE(std::filesystem::exists(site.root() / "big.bin"));
        const auto part = site.root() / "big.bin.part";
        if (std::filesystem::exists(part)) {
            EXPECT_LE(std::filesystem::file_size(part), settings.max_file_bytes);
        }
        ASSERT_EQ(site.reports.size(), 1U);
        EXPECT_NE(site.reports[0].find("big.bin"), std::string::npos) << site.reports[0];
    }
}

}  // namespace
}  // namespace veyra::update

namespace veyra::update {
namespace {

using namespace std::chrono_literals;

// The client files travel over connections of their own: there too a slow set-up followed by a
// slow answer and a slow head arrives, and a head that stops for longer than the limit fails the
// file while the others arrive.
TEST(WorkerLimits, AClientFileGetsTheWholeLimitAtEachStep) {
    struct Case {
        const char* name;
        std::chrono::milliseconds timeout;
        std::chrono::milliseconds handshake;
        testing::Reply reply;
        bool arrives;
    };
    testing::Reply slow = testing::Reply::with(200, "what the server should have sent");
    slow.delay = 1333ms;
    slow.head_pause = 1333ms;
    // The limit plus the progress callback's second, and a margin.
    testing::Reply silent_head = testing::Reply::with(200, "what the server should have sent");
    silent_head.head_pause = 2500ms;
    const Case cases[] = {
        {"slow at every step", 2000ms, 1000ms, slow, true},
        {"silent inside the head", 500ms, 0ms, silent_head, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::UpdateSite site;
        site.publish("a.bin", "first file");
        site.publish("big.bin", "what the server should have sent");
        site.server.delay_handshake(c.handshake);
        site.file_fault([reply = c.reply](const testing::Request& request) -> std::optional<testing::Reply> {
            if (request.path().ends_with("/big.bin")) return reply;
            return std::nullopt;
        });
        UpdateSettings settings = site.settings();
        settings.options.timeout = c.timeout;
        settings.envelope.options = settings.options;
        UpdateWorker(settings, site.queue)._work();

        EXPECT_EQ(testing::read_file(site.root() / "a.bin"), "first file");
        EXPECT_EQ(std::filesystem::exists(site.root() / "big.bin"), c.arrives);
        if (c.arrives) {
            EXPECT_EQ(testing::read_file(site.root() / "big.bin"), "what the server should have sent");
            EXPECT_TRUE(site.reports.empty());
        } else {
            ASSERT_FALSE(site.log.empty());
            EXPECT_EQ(site.log.back().failure.rfind("TimeoutError: ", 0), 0U) << site.log.back().failure;
        }
    }
}

}  // namespace
}  // namespace veyra::update
