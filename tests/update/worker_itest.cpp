// The update worker from the manifest request to its endings, and the verification cache, against
// a local update server.
#include "update/worker.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"
#include "update/synced_folder.hpp"

namespace veyra::update {
namespace {

using testing::Reply;
using testing::UpdateSite;

// One row of the endings table. The setup gets the site and its settings by reference before the
// worker is built, so it can change what the server answers, what lies in the client folder and
// how the worker is configured. The other fields are what the run must leave behind.
struct EndingCase {
    const char* name;
    std::function<void(UpdateSite&, UpdateSettings&)> setup;
    std::vector<std::string> last_statuses;  // the statuses after "Consultando servidor de atualizacao..."
    const char* ready;
    // Whether the cache file exists in the client folder after the run, which began without one.
    bool cache_saved;
    // Whether a progress of exactly 100 was posted immediately before the last status.
    bool full_progress;
};

// Drops the query status and what came before it. If that status was never posted the result is
// empty, which fails the comparison in the table below, because its rows all expect at least one
// later status.
std::vector<std::string> statuses_after_query(const std::vector<std::string>& all) {
    const auto query = std::find(all.begin(), all.end(), "Consultando servidor de atualizacao...");
    return query == all.end() ? std::vector<std::string>{} : std::vector<std::string>(query + 1, all.end());
}

TEST(UpdateWorker, EveryEndingPostsItsStatusReadyCacheAndProgress) {
    // The file is in the manifest but not in the client folder, so it must be downloaded, and its
    // requests get a 404. The row that uses this expects the retry status twice: the first pass is
    // followed by two more before the run gives up.
    const auto fail_every_file = [](UpdateSite& site, UpdateSettings&) {
        site.publish("a.bin", "alpha");
        site.file_fault([](const testing::Request&) { return Reply::with(404, "no"); });
    };
    // The rows follow the run from its earliest ending to its latest. Trouble with the manifest
    // still lets the player open the game, while an envelope or a download that fails once files
    // are known to be needed offers another try. The cache is saved even when downloads failed,
    // but not when the run stops at the manifest or the envelope.
    const std::vector<EndingCase> cases = {
        {"manifest request failed",
         [](UpdateSite& site, UpdateSettings&) { site.manifest_override(Reply::with(500, "down")); },
         {"Nao foi possivel checar atualizacoes. Veja veyra2-launcher.log"}, "ABRIR JOGO", false, false},
        {"manifest unavailable",
         [](UpdateSite& site, UpdateSettings&) { site.manifest_override(Reply::with(200, R"({"error": "manutencao"})")); },
         {"Atualizacao indisponivel - jogando com o que ha."}, "ABRIR JOGO", false, false},
        {"reply not an object",
         [](UpdateSite& site, UpdateSettings&) { site.manifest_override(Reply::with(200, R"(["files"])")); },
         {"Atualizacao indisponivel - jogando com o que ha."}, "ABRIR JOGO", false, false},
        {"nothing to download",
         [](UpdateSite& site, UpdateSettings&) {
             // Same content on both sides, so the check finds nothing to fetch. The signature
             // status is absent from this row because the envelope is only consulted when there is
             // something to download.
             site.publish("a.bin", "alpha");
             site.write_local("a.bin", "alpha");
         },
         {"Verificando arquivos (1)...", "Cliente atualizado. Boa caçada!"}, "ABRIR JOGO", true, true},
        {"envelope not trusted",
         [](UpdateSite& site, UpdateSettings&) {
             // No local copy is written, so a download is needed and the run reaches the signature
             // check. The overriding reply is well-formed JSON whose signature does not verify,
             // and the run ends before a file is fetched.
             site.publish("a.bin", "alpha");
             site.envelope_override(Reply::with(200, R"({"manifesto": "{}", "sig": "AAAA"})"));
         },
         {"Verificando arquivos (1)...", "Conferindo a assinatura da atualizacao...",
          "Nao foi possivel conferir a assinatura da atualizacao. Tente de novo em instantes."},
         "TENTAR DE NOVO", false, false},
        {"downloads failed", fail_every_file,
         {"Verificando arquivos (1)...", "Conferindo a assinatura da atualizacao...",
          "Refazendo arquivos que falharam...", "Refazendo arquivos que falharam...",
          "Alguns arquivos nao baixaram. Clique em TENTAR DE NOVO."},
         "TENTAR DE NOVO", true, false},
        {"downloads done", [](UpdateSite& site, UpdateSettings&) { site.publish("a.bin", "alpha"); },
         {"Verificando arquivos (1)...", "Conferindo a assinatura da atualizacao...", "Cliente pronto. Boa caçada!"},
         "ABRIR JOGO", true, true},
        // A client folder inside a synchronised folder ends either way with the hint.
        {"nothing to download, in a synchronised folder",
         [](UpdateSite& site, UpdateSettings& settings) {
             site.publish("a.bin", "alpha");
             site.write_local("a.bin", "alpha");
             // The synchronised folder is the parent, so the client lies strictly inside it.
             settings.synced_folders = {site.root().parent_path()};
         },
         {"Verificando arquivos (1)...", std::string(SYNCED_FOLDER_STATUS)}, "ABRIR JOGO", true, true},
        {"downloads done, in a synchronised folder",
         [](UpdateSite& site, UpdateSettings& settings) {
             site.publish("a.bin", "alpha");
             // The first folder does not contain the client and the second is the client folder
             // itself. The hint therefore needs the whole list to be searched, and a folder to
             // count as inside itself.
             settings.synced_folders = {site.root() / "elsewhere", site.root()};
         },
         {"Verificando arquivos (1)...", "Conferindo a assinatura da atualizacao...", std::string(SYNCED_FOLDER_STATUS)},
         "ABRIR JOGO", true, true},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new site for each row, so that files, overrides and a saved cache do not carry over
        // into the next one.
        UpdateSite site;
        UpdateSettings settings = site.settings();
        c.setup(site, settings);
        // Called directly on the test's thread, so the messages are read only after the run has
        // returned.
        UpdateWorker(settings, site.queue)._work();
        const auto messages = site.take_messages();
        const auto statuses = site.statuses(messages);
        // front() on an empty vector is undefined, so the test stops here if no status came.
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.front(), "Verificando launcher...");
        EXPECT_EQ(statuses_after_query(statuses), c.last_statuses);
        // Comparing the whole list also checks that ready is posted exactly once.
        EXPECT_EQ(site.readies(messages), std::vector<std::string>{c.ready});
        EXPECT_EQ(std::filesystem::exists(site.root() / ".veyra2_cache.json"), c.cache_saved);
        // The ending's own progress 100 comes right before its last status; a pass's per-file
        // progress also reaches 100 when its last file fails, so it does not count.
        const auto last_status = std::find_if(messages.rbegin(), messages.rend(),
                                              [](const Message& m) { return std::holds_alternative<StatusText>(m); });
        // The search runs backwards from the newest message. Without a status it would end at
        // rend(), which must not be dereferenced below.
        ASSERT_NE(last_status, messages.rend());
        // On a reverse iterator, next means the message posted just before the status.
        const auto before = std::next(last_status);
        // The order of the conditions matters: the first guards the dereference, and the second
        // guards std::get, which throws when the message is of another kind.
        const bool full = before != messages.rend() && std::holds_alternative<Progress>(*before) &&
                          std::get<Progress>(*before).percent == 100.0;
        EXPECT_EQ(full, c.full_progress);
    }
}

// A self-update that returns true means the swapper was started. The worker must then end the
// process with code 0, ahead of the news and the manifest, although a file is waiting to be
// downloaded.
TEST(UpdateWorker, AStartedSwapperEndsTheProcessBeforeAnythingElse) {
    UpdateSite site;
    site.publish("a.bin", "alpha");
    UpdateSettings settings = site.settings();
    std::vector<int> ended;
    settings.self_update = [] { return true; };
    settings.end_process = [&ended](int code) { ended.push_back(code); };
    UpdateWorker(settings, site.queue)._work();
    EXPECT_EQ(ended, std::vector<int>{0});
    const auto messages = site.take_messages();
    EXPECT_EQ(site.statuses(messages), std::vector<std::string>{"Verificando launcher..."});
    EXPECT_TRUE(site.readies(messages).empty());
    EXPECT_TRUE(site.server.requests().empty());
}

// A client folder the user may not write to (a game under Program Files): one probe, a status that
// names the folder, the game still playable, and nothing asked of the update server.
TEST(UpdateWorker, AFolderThatCannotBeWrittenEndsTheRunBeforeAnyUpdateRequest) {
    struct Row {
        const char* name;
        bool real_probe;  // the platform's own probe on a folder that refuses even root
    };
    // The first row replaces the probe with one that refuses and counts its calls. The second
    // keeps the probe from the settings and points the client at a real folder that cannot be
    // written.
    for (const Row& row : {Row{"probe says no", false}, Row{"/proc", true}}) {
        SCOPED_TRACE(row.name);
        // Systems without /proc skip the second row.
        if (row.real_probe && !std::filesystem::is_directory("/proc/self")) continue;
        UpdateSite site;
        site.publish("a.bin", "alpha");
        // The news are still fetched in this ending, so the site has to serve them. This is the
        // one target the request check below accepts.
        site.server.route("GET", "/noticias.php", Reply::with(200, R"({"noticias": [{"titulo": "x"}]})"));
        UpdateSettings settings = site.settings();
        std::vector<std::filesystem::path> probed;
        if (row.real_probe) {
            settings.root = "/proc/self";
        } else {
            // Recording the folders shows that the probe is asked once, and about the client
            // folder itself.
            settings.folder_writable = [&probed](const std::filesystem::path& folder) {
                probed.push_back(folder);
                return false;
            };
        }
        int self_updates = 0;
        int housekeepings = 0;
        // The comma operator counts the call and then answers false, meaning that no swapper was
        // started. If the worker called it by mistake, the run would go on and the counter would
        // tell.
        settings.self_update = [&self_updates] { return ++self_updates, false; };
        settings.housekeeping = [&housekeepings] { ++housekeepings; };
        UpdateWorker(settings, site.queue)._work();

        const std::string folder = platform::path_to_utf8(settings.root);
        if (!row.real_probe) {
            EXPECT_EQ(probed, std::vector<std::filesystem::path>{settings.root});
        }
        const auto messages = site.take_messages();
        // Not even the launcher check is announced, so the probe comes before the self-update.
        EXPECT_EQ(site.statuses(messages),
                  std::vector<std::string>{"Sem permissao para gravar na pasta do jogo: " + folder});
        EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [](const Message& m) { return std::holds_alternative<NewsFeed>(m); }));
        EXPECT_EQ(self_updates, 0);
        EXPECT_EQ(housekeepings, 0);
        for (const auto& request : site.server.requests()) EXPECT_EQ(request.target, "/noticias.php") << request.method;
        // The assertion protects the index below and also requires that the refusal is logged only
        // once.
        ASSERT_EQ(site.log.size(), 1U);
        EXPECT_EQ(site.log[0].contexto, "pasta do jogo sem permissao de escrita");
        EXPECT_EQ(site.log[0].extra, folder);
    }
}

// The self-update throws instead of answering false. The exception must stay inside the worker,
// and the run must go on to an ordinary ending.
TEST(UpdateWorker, AFailingSelfUpdateIsIgnoredAndNewsArriveBeforeTheManifest) {
    UpdateSite site;
    site.server.route("GET", "/noticias.php", Reply::with(200, R"({"noticias": [{"titulo": "x"}]})"));
    UpdateSettings settings = site.settings();
    settings.self_update = []() -> bool { throw std::runtime_error("no package"); };
    UpdateWorker(settings, site.queue)._work();
    const auto messages = site.take_messages();
    // The next lines read index 1, so a shorter list has to stop the test first.
    ASSERT_GE(messages.size(), 3U);
    // Index 0 is left for the status that opens the run. The news must come right after it, ahead
    // of what the manifest request leads to.
    EXPECT_TRUE(std::holds_alternative<NewsFeed>(messages[1]));
    // The message carries the list itself, not the object around it, so its size is the one item
    // served above.
    EXPECT_EQ(std::get<NewsFeed>(messages[1]).document.if_array()->size(), 1U);
    EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
}

// One failure goes to two places: the log gets the context and the address asked for, and the
// report gets the error text.
TEST(UpdateWorker, AFailedManifestRequestIsLoggedAndReported) {
    UpdateSite site;
    site.manifest_override(Reply::with(503, "busy"));
    site.run();
    ASSERT_EQ(site.log.size(), 1U);
    EXPECT_EQ(site.log[0].contexto, "checar atualizacoes");
    EXPECT_EQ(site.log[0].extra, site.server.base_url() + "/updater.php");
    ASSERT_EQ(site.reports.size(), 1U);
    // rfind with position 0 can only match at the start, so this is a prefix test. What follows
    // the status code in the text is left open.
    EXPECT_EQ(site.reports[0].rfind("manifesto do updater indisponivel: HTTPError: HTTP Error 503", 0), 0U)
        << site.reports[0];
}

TEST(UpdateWorker, TheManifestRequestBodyIsExact) {
    UpdateSite site;
    site.run();
    const auto requests = site.server.requests();
    const auto post = std::find_if(requests.begin(), requests.end(), [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(post, requests.end());
    // The text is compared byte for byte, so key order, the spaces after colons and commas, and
    // the build being a string while the platform is a number all count.
    EXPECT_EQ(post->body, R"({"version": "launcher", "build": "1", "os": "windows", "platform": 1, "args": {}})");
}

TEST(UpdateWorker, AnErrorThatIsNotSetLeavesTheManifestUsable) {
    // An error counts as set only when its value is not empty: zero, false, an empty string, null
    // and an empty list all let the run go on. The text "manutencao" in the endings table is the
    // opposite case.
    for (const char* error : {"0", "false", "\"\"", "null", "[]"}) {
        UpdateSite site;
        site.manifest_override(Reply::with(200, std::string(R"({"error": )") + error + R"(, "files": {}})"));
        site.run();
        const auto statuses = site.statuses(site.take_messages());
        EXPECT_EQ(statuses.back(), "Cliente atualizado. Boa caçada!") << error;
        // The zero is the number of files in the manifest, which shows that "files" was read
        // despite the "error" key beside it.
        EXPECT_EQ(statuses[statuses.size() - 2], "Verificando arquivos (0)...") << error;
    }
}

// ---- the verification cache ----

class CachedClient : public ::testing::Test {
protected:
    // The tests of this fixture start from a client that is complete and cached. An ASSERT that
    // fails here keeps the test body from running on a half-made client.
    void SetUp() override {
        site.publish("data/a.bin", "alpha-content");
        site.publish("data/b.bin", "bravo-content");
        site.run();  // downloads both and writes the cache
        ASSERT_EQ(site.readies(site.take_messages()), std::vector<std::string>{"ABRIR JOGO"});
        // The baseline for rerun(). It is not moved afterwards, so a second rerun() in the same
        // test counts the downloads of both.
        requests_before = site.file_requests().size();
    }

    // Runs again and answers how many files were hashed and how many downloaded.
    std::pair<std::int64_t, std::size_t> rerun() {
        site.run();
        messages = site.take_messages();
        std::int64_t hashed = 0;
        for (const Message& m : messages) {
            // The total is the number of files that had to be hashed, not the number in the
            // manifest. A run that hashes nothing posts no such message, and the count stays 0.
            if (const auto* stats = std::get_if<VerifyStats>(&m)) hashed = stats->total;
        }
        return {hashed, site.file_requests().size() - requests_before};
    }

    UpdateSite site;
    std::size_t requests_before = 0;
    std::vector<Message> messages;
};

TEST_F(CachedClient, AnUnchangedClientIsTrustedWithoutReadingOrRewritingTheCache) {
    const auto cache_file = site.root() / ".veyra2_cache.json";
    // Thirty seconds back, so that a rewrite would give a clearly different time even where the
    // file system keeps coarse times. This has to happen before the rerun.
    const auto written = std::filesystem::last_write_time(cache_file) - std::chrono::seconds(30);
    std::filesystem::last_write_time(cache_file, written);
    EXPECT_EQ(rerun(), std::make_pair(std::int64_t{0}, std::size_t{0}));
    EXPECT_EQ(std::filesystem::last_write_time(cache_file), written);
    EXPECT_EQ(site.statuses(messages).back(), "Cliente atualizado. Boa caçada!");
}

TEST_F(CachedClient, AChangedTimeWithTheSameContentIsHashedAgainAndRefreshed) {
    const auto path = site.root() / "data" / "a.bin";
    // Seven seconds is enough to differ from the cached time at ordinary file system precision,
    // while the content stays as published.
    const auto new_time = std::filesystem::last_write_time(path) + std::chrono::seconds(7);
    std::filesystem::last_write_time(path, new_time);
    // One file is hashed because its time no longer matches the cache. Its checksum still agrees
    // with the manifest, so nothing is downloaded.
    EXPECT_EQ(rerun(), std::make_pair(std::int64_t{1}, std::size_t{0}));
    // Refreshed: a third run trusts it again.
    EXPECT_EQ(rerun(), std::make_pair(std::int64_t{0}, std::size_t{0}));
    // The cache must hold the new time to the nanosecond, as the platform layer reads it, or the
    // file would be hashed again on the next run.
    EXPECT_EQ(_load_cache(site.root()).at("data/a.bin").mtime_ns, platform::file_status(path)->mtime_ns);
}

TEST_F(CachedClient, ACrcChangedOnTheServerIsDownloaded) {
    site.publish("data/b.bin", "bravo-content-v2");
    // The local file still matches its cache entry, but the cached checksum differs from the new
    // one in the manifest. The file is hashed once to make sure, and then downloaded.
    EXPECT_EQ(rerun(), std::make_pair(std::int64_t{1}, std::size_t{1}));
    EXPECT_EQ(testing::read_file(site.root() / "data" / "b.bin"), "bravo-content-v2");
    EXPECT_EQ(site.statuses(messages).back(), "Cliente pronto. Boa caçada!");
}

TEST_F(CachedClient, ChangedBytesWithTheSameSizeAndTimeAreTrusted) {
    const auto path = site.root() / "data" / "a.bin";
    const auto old_time = std::filesystem::last_write_time(path);
    // Both texts are 13 bytes long, so the size stays the same. The write changes the time, which
    // is why the old one was read before and is put back after.
    site.write_local("data/a.bin", "ALPHA-CONTENT");
    std::filesystem::last_write_time(path, old_time);
    // The cache compares size, time and the checksum it stored, not the bytes on disk. With all
    // three in agreement the file is neither hashed nor downloaded, and the changed content stays.
    EXPECT_EQ(rerun(), std::make_pair(std::int64_t{0}, std::size_t{0}));
    EXPECT_EQ(testing::read_file(path), "ALPHA-CONTENT");
}

TEST_F(CachedClient, ACacheThatIsNotJsonIsEmptyAndIsRewritten) {
    site.write_local(".veyra2_cache.json", "{broken");
    // Without a readable cache both files are hashed. They match the manifest, so neither is
    // downloaded, and the rewritten cache holds both again.
    EXPECT_EQ(rerun(), std::make_pair(std::int64_t{2}, std::size_t{0}));
    EXPECT_EQ(_load_cache(site.root()).size(), 2U);
}

TEST_F(CachedClient, AMissingFileIsDownloadedWithoutHashing) {
    std::filesystem::remove(site.root() / "data" / "b.bin");
    // There is nothing on disk to hash, so the file goes straight to the download although the
    // cache still has an entry for it.
    EXPECT_EQ(rerun(), std::make_pair(std::int64_t{0}, std::size_t{1}));
    EXPECT_EQ(testing::read_file(site.root() / "data" / "b.bin"), "bravo-content");
}

TEST(UpdateWorker, HashingReportsAtEveryFifteenthFileAndTheLast) {
    UpdateSite site;
    // 31 is two full steps of fifteen plus one, so the last report falls outside the step. The
    // contents are the same on both sides and there is no cache, so all 31 files are hashed and
    // none is downloaded.
    for (int i = 0; i < 31; ++i) {
        const std::string rel = "f" + std::to_string(i);
        site.publish(rel, "content " + std::to_string(i));
        site.write_local(rel, "content " + std::to_string(i));
    }
    site.run();
    std::vector<std::int64_t> done;
    std::vector<double> percents;
    const auto messages = site.take_messages();
    // Walks by index because each VerifyStats is checked together with the message just before it.
    for (std::size_t i = 0; i < messages.size(); ++i) {
        if (!std::holds_alternative<VerifyStats>(messages[i])) continue;
        const auto stats = std::get<VerifyStats>(messages[i]);
        EXPECT_EQ(stats.total, 31);
        EXPECT_GE(stats.seconds_left, 0.0);
        done.push_back(stats.done);
        // Guards the i - 1 below, which would wrap around at zero.
        ASSERT_GT(i, 0U);
        // The percentage is posted first and the counts second, as a pair with nothing in between.
        ASSERT_TRUE(std::holds_alternative<Progress>(messages[i - 1]));
        percents.push_back(std::get<Progress>(messages[i - 1]).percent);
    }
    EXPECT_EQ(done, (std::vector<std::int64_t>{15, 30, 31}));
    // The doubles are compared exactly, so the worker has to multiply before it divides, as here.
    // The values are about 48.4, 96.8 and 100.
    EXPECT_EQ(percents, (std::vector<double>{100.0 * 15 / 31, 100.0 * 30 / 31, 100.0}));
    EXPECT_EQ(_load_cache(site.root()).size(), 31U);
}

TEST(UpdateWorker, APathLeavingTheClientFolderIsAFailedDownloadNotAWrite) {
    UpdateSite site;
    site.publish("ok.bin", "fine");
    // This manifest names a file whose path climbs out of the client folder, next to an ordinary
    // one with its true checksum.
    site.manifest_override(Reply::with(
        200, R"({"url": ")" + site.server.base_url() + R"(/cliente/", "files": {"../evil.bin": "1", "ok.bin": ")" +
                 testing::crc_text_of("fine") + R"("}})"));
    site.run();
    const auto messages = site.take_messages();
    EXPECT_EQ(site.readies(messages), std::vector<std::string>{"TENTAR DE NOVO"});
    // Joined to the client folder, "../evil.bin" would land in its parent, so that is where the
    // test looks.
    EXPECT_FALSE(std::filesystem::exists(site.root().parent_path() / "evil.bin"));
    // One refused path does not stop the other download.
    EXPECT_EQ(testing::read_file(site.root() / "ok.bin"), "fine");
    ASSERT_EQ(site.reports.size(), 1U);
    // The run sends a single report that counts one failure out of two files and names the path
    // and the kind of error. The text after "IOError: " is left open.
    EXPECT_NE(site.reports[0].find("download falhou em 1 arquivo(s) de 2: ../evil.bin (IOError: "), std::string::npos)
        << site.reports[0];
}

}  // namespace
}  // namespace veyra::update
