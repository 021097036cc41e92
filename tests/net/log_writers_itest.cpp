// The log's writers fed hostile outside text: a client file's path, the base address, a server's
// reason phrase, the launcher package's address and its announced version, each holding CR, LF,
// ESC and DEL. Every call still writes exactly one line, with those characters escaped.
#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "net/error_log.hpp"
#include "selfupdate/self_update.hpp"
#include "signing.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"

namespace veyra::net {
namespace {

using testing::Reply;
using LogWriter = std::function<void(std::string_view, const std::exception*, std::string_view)>;

// A forged line after CR LF, a terminal sequence after ESC, and DEL; no colon or backslash, so
// that a client file's path may hold it too.
const std::string HOSTILE = "x\r\nveyra2 forjada\x1b[2J\x7f";
const std::string HOSTILE_ESCAPED = "x\\r\\nveyra2 forjada\\x1b[2J\\x7f";
// A status line ends at its LF, so a reason phrase can carry only the CR.
const std::string HOSTILE_REASON = "x\rveyra2 forjada\x1b[2J\x7f";
const std::string HOSTILE_REASON_ESCAPED = "x\\rveyra2 forjada\\x1b[2J\\x7f";

// The real log in a folder of its own, with the contexts of the calls made to it.
class RealLog {
public:
    LogWriter writer() {
        return [this](std::string_view contexto, const std::exception* failure, std::string_view extra) {
            {
                const std::lock_guard lock(mutex_);
                contexts_.emplace_back(contexto);
            }
            log_erro_in(dir_.path(), contexto, failure, extra);
        };
    }
    [[nodiscard]] std::vector<std::string> contexts() const {
        const std::lock_guard lock(mutex_);
        return contexts_;
    }
    [[nodiscard]] std::string text() const {
        const std::filesystem::path file = dir_.path() / LOG_NAME;
        return std::filesystem::exists(file) ? testing::read_file(file) : std::string();
    }

private:
    testing::TempDir dir_;
    mutable std::mutex mutex_;
    std::vector<std::string> contexts_;
};

void run_update(testing::UpdateSite& site, const LogWriter& log) {
    update::UpdateSettings settings = site.settings();
    settings.log = log;
    settings.envelope.log = log;
    update::UpdateWorker(settings, site.queue)._work();
}

// A launcher release that announces `info` and serves a package and an envelope without a signed
// launcher entry; the self-update goes as far as `info` lets it.
void run_self_update(const std::function<json::Object(const std::string& base)>& info, const LogWriter& log) {
    testing::HttpsServer server;
    testing::TempDir app;
    const release::SigningKey key = release::SigningKey::generate();
    server.route("GET", "/launcher.json", Reply::with(200, json::write(json::Value(info(server.base_url())))));
    server.route("GET", "/pkg.zip", Reply::with(200, "PK not really a package"));
    server.route("GET", "/assinatura.json", Reply::with(200, release::sign_manifest(R"({"cliente": {}})", key)));
    selfupdate::SelfUpdateSettings s;
    s.run_kind = RunKind::Packaged;
    s.executable = app.path() / "Veyra 2.exe";
    s.launcher_info_url = server.base_url() + "/launcher.json";
    s.current_version = "2026-10-11.1";
    s.options = testing::trusting_test_ca();
    s.envelope.url = server.base_url() + "/assinatura.json";
    s.envelope.public_key = key.public_key();
    s.envelope.options = s.options;
    s.envelope.seconds_now = [] { return std::int64_t{1'765'000'000}; };
    s.envelope.log = log;
    s.envelope.report = [](std::string_view) {};
    s.log = log;
    s.release_mutex = [] {};
    s.spawn = [](const platform::SpawnRequest&) { return platform::SpawnResult{false, {}}; };
    EXPECT_FALSE(selfupdate::self_update(s));
}

TEST(LogWriters, OutsideTextInAnyWriterStaysInsideItsOneLine) {
    struct Case {
        const char* name;
        std::function<void(const LogWriter&)> provoke;
        // The context of the line that carries the text, and the text as that line shows it; no
        // context: the text reaches no line at all.
        std::string context;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"download failure: the client file's path",
         [](const LogWriter& log) {
             testing::UpdateSite site;
             site.publish("d/" + HOSTILE + ".bin", "content");
             site.file_fault([](const testing::Request&) { return Reply::with(404, "no"); });
             run_update(site, log);
         },
         "baixar arquivo", HOSTILE_ESCAPED},
        {"download failure: the base address",
         [](const LogWriter& log) {
             testing::UpdateSite site;
             site.publish("a.bin", "content");
             site.base_address(site.server.base_url() + "/" + HOSTILE + "/");
             run_update(site, log);
         },
         "baixar arquivo", HOSTILE_ESCAPED},
        // A refused path ends as a failed download, which logs nothing: only the report carries it.
        {"manifest path refusal",
         [](const LogWriter& log) {
             testing::UpdateSite site;
             site.publish("../" + HOSTILE, "content");
             run_update(site, log);
         },
         "", HOSTILE_ESCAPED},
        {"report failure: the update manifest's status",
         [](const LogWriter& log) {
             testing::UpdateSite site;
             Reply down = Reply::with(500, "down");
             down.reason = HOSTILE_REASON;
             site.manifest_override(down);
             run_update(site, log);
         },
         "checar atualizacoes", HOSTILE_REASON_ESCAPED},
        {"self-update: the package address",
         [](const LogWriter& log) {
             run_self_update(
                 [](const std::string& base) {
                     return json::Object{{"version", "2026-12-01.1"}, {"url", base + "/" + HOSTILE + ".zip"}};
                 },
                 log);
         },
         "baixar launcher (zip)", HOSTILE_ESCAPED},
        {"self-update: the announced version",
         [](const LogWriter& log) {
             run_self_update(
                 [](const std::string& base) {
                     return json::Object{{"version", HOSTILE}, {"url", base + "/pkg.zip"}};
                 },
                 log);
         },
         "launcher zip sem assinatura valida", "versao " + HOSTILE_ESCAPED + "; assinado (nenhuma)"},
    };
    const std::regex line_start(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  .*)");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealLog log;
        c.provoke(log.writer());
        const std::vector<std::string> contexts = log.contexts();
        const std::string text = log.text();

        // One line per call, each ended by the only CR LF it holds, none with a control character.
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            const std::size_t end = text.find("\r\n", start);
            ASSERT_NE(end, std::string::npos) << text;
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        ASSERT_EQ(lines.size(), contexts.size()) << text;
        std::size_t showing = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string& line = lines[i];
            for (const char ch : line) {
                const auto byte = static_cast<unsigned char>(ch);
                EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "byte " << int{byte} << " in " << line;
            }
            EXPECT_TRUE(std::regex_match(line, line_start)) << line;
            EXPECT_EQ(line.substr(21, contexts[i].size()), contexts[i]) << line;
            if (line.find(c.shown) != std::string::npos) {
                ++showing;
                EXPECT_EQ(contexts[i], c.context) << line;
            }
        }
        if (c.context.empty()) {
            EXPECT_EQ(showing, 0U) << text;
        } else {
            EXPECT_GE(showing, 1U) << text;
        }
    }
}

}  // namespace
}  // namespace veyra::net
