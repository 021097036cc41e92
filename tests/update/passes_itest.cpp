// The download passes: progress, retries with a fresh manifest and signature, and the report.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "support/update_site.hpp"
#include "update/worker.hpp"

namespace veyra::update {
namespace {

using testing::Reply;
using testing::UpdateSite;

std::string rel_of(const testing::Request& request) { return request.path().substr(std::string("/cliente/").size()); }

TEST(DownloadPasses, EveryFileArrivingEndsWithoutRetryOrWait) {
    UpdateSite site;
    for (int i = 0; i < 16; ++i) site.publish("f" + std::to_string(i), std::string(1000 + i, 'a'));
    site.run();
    const auto messages = site.take_messages();
    EXPECT_TRUE(site.waits.empty());
    EXPECT_EQ(site.manifest_requests(), 1U);
    EXPECT_EQ(site.envelope_requests(), 1U);
    EXPECT_EQ(site.statuses(messages).back(), "Cliente pronto. Boa caçada!");

    // One progress per file, then the ending's 100; dlstat after the 15th and the 16th.
    std::vector<double> progress = site.progress(messages);
    ASSERT_EQ(progress.size(), 17U);
    std::sort(progress.begin(), progress.end() - 1);
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(progress[static_cast<std::size_t>(i)], 100.0 * (i + 1) / 16);
    std::vector<DownloadStats> stats;
    for (const Message& m : messages) {
        if (const auto* s = std::get_if<DownloadStats>(&m)) stats.push_back(*s);
    }
    ASSERT_EQ(stats.size(), 2U);
    EXPECT_EQ(stats[0].done, 15);
    EXPECT_EQ(stats[1].done, 16);
    EXPECT_EQ(stats[1].total, 16);
    EXPECT_EQ(stats[1].seconds_left, 0.0);
    EXPECT_GT(stats[1].mb_per_second, 0.0);
    for (int i = 0; i < 16; ++i) {
        const std::string rel = "f" + std::to_string(i);
        EXPECT_EQ(testing::read_file(site.root() / rel), std::string(1000 + i, 'a'));
    }
    EXPECT_EQ(_load_cache(site.root()).size(), 16U);
}

TEST(DownloadPasses, AFileThatAlwaysFailsIsTriedSixTimesLoggedThriceAndReported) {
    UpdateSite site;
    site.publish("good.bin", "good");
    site.publish("bad.bin", "bad");
    site.file_fault([](const testing::Request& request) -> std::optional<Reply> {
        if (rel_of(request) == "bad.bin") return Reply::with(404, "");
        return std::nullopt;
    });
    site.run();
    const auto messages = site.take_messages();
    EXPECT_EQ(site.waits, (std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(2000),
                                                                  std::chrono::milliseconds(5000)}));
    std::size_t bad_requests = 0;
    for (const auto& r : site.file_requests()) bad_requests += rel_of(r) == "bad.bin" ? 1U : 0U;
    EXPECT_EQ(bad_requests, 6U);
    EXPECT_EQ(std::count_if(site.log.begin(), site.log.end(), [](const auto& l) { return l.contexto == "baixar arquivo"; }),
              3);
    EXPECT_EQ(site.manifest_requests(), 3U);
    EXPECT_EQ(site.envelope_requests(), 3U);
    ASSERT_EQ(site.reports.size(), 1U);
    EXPECT_EQ(site.reports[0], "download falhou em 1 arquivo(s) de 2: bad.bin (IOError: HTTP 404 em bad.bin)");
    // The file that arrived is in the cache even though the run failed.
    const VerifyCache cache = _load_cache(site.root());
    EXPECT_EQ(cache.count("good.bin"), 1U);
    EXPECT_EQ(cache.count("bad.bin"), 0U);
    EXPECT_EQ(site.readies(messages), std::vector<std::string>{"TENTAR DE NOVO"});
}

TEST(DownloadPasses, TheReportCountsAllFailuresAndListsTheFirstTwelveInFailureOrder) {
    UpdateSite site;
    for (int i = 0; i < 13; ++i) site.publish("f" + std::string(i < 10 ? "0" : "") + std::to_string(i), "x");
    // In the last pass (the fifth and sixth request of each file) each file's failures come
    // well after those of the file after it, so that the order in which they fail is known. The
    // step is wide: under a sanitizer on a loaded machine the files' requests of that pass were
    // seen to start almost a second apart.
    std::mutex mutex;
    std::map<std::string, int> seen;
    site.file_fault([&](const testing::Request& request) -> std::optional<Reply> {
        const std::string rel = rel_of(request);
        int count = 0;
        {
            const std::lock_guard lock(mutex);
            count = ++seen[rel];
        }
        Reply reply = Reply::with(404, "");
        if (count > 4) reply.delay = std::chrono::milliseconds(800 * (13 - std::stoi(rel.substr(1))));
        return reply;
    });
    // A reply held that long is no stall: the site's short stall limit would turn it into one.
    update::UpdateSettings settings = site.settings();
    settings.options.timeout = std::chrono::milliseconds(30'000);
    update::UpdateWorker(settings, site.queue)._work();
    ASSERT_EQ(site.reports.size(), 1U);
    std::string expected = "download falhou em 13 arquivo(s) de 13: ";
    for (int i = 12; i >= 1; --i) {
        const std::string rel = "f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
        if (i != 12) expected += "; ";
        expected += rel + " (IOError: HTTP 404 em " + rel + ")";
    }
    EXPECT_EQ(site.reports[0], expected);
}

TEST(DownloadPasses, AFailedFileTheNewManifestNoLongerListsIsDroppedAndNotReported) {
    UpdateSite site;
    site.publish("stays.bin", "s");
    site.publish("gone.bin", "g");
    site.file_fault([](const testing::Request& request) -> std::optional<Reply> {
        if (rel_of(request) == "gone.bin") return Reply::with(500, "");
        return std::nullopt;
    });
    site.between_passes = [&site](int) { site.unlist("gone.bin"); };
    site.run();
    const auto messages = site.take_messages();
    EXPECT_EQ(site.waits.size(), 1U);
    EXPECT_TRUE(site.reports.empty());
    EXPECT_EQ(site.statuses(messages).back(), "Cliente pronto. Boa caçada!");
    EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
    EXPECT_FALSE(std::filesystem::exists(site.root() / "gone.bin"));
}

TEST(DownloadPasses, ACrcChangedBetweenPassesIsRetriedWithTheNewCrcAndSignature) {
    UpdateSite site;
    site.publish("v.bin", "version one");
    std::atomic<int> served{0};
    site.file_fault([&served](const testing::Request&) -> std::optional<Reply> {
        if (served++ < 2) return Reply::with(503, "");
        return std::nullopt;
    });
    site.between_passes = [&site](int) { site.publish("v.bin", "version two"); };
    site.run();
    const auto requests = site.file_requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].target, "/cliente/v.bin?v=" + testing::crc_text_of("version two"));
    EXPECT_EQ(testing::read_file(site.root() / "v.bin"), "version two");
    EXPECT_EQ(_load_cache(site.root()).at("v.bin").crc, testing::crc_text_of("version two"));
    EXPECT_EQ(site.statuses(site.take_messages()).back(), "Cliente pronto. Boa caçada!");
}

TEST(DownloadPasses, AFailingManifestReRequestIsLoggedAndTheRetryStillRuns) {
    UpdateSite site;
    site.publish("r.bin", "retry me");
    std::atomic<int> served{0};
    site.file_fault([&served](const testing::Request&) -> std::optional<Reply> {
        if (served++ < 2) return Reply::with(503, "");
        return std::nullopt;
    });
    site.between_passes = [&site](int) {
        site.manifest_override(Reply::with(500, "down"));
        site.envelope_override(Reply::with(404, ""));  // the earlier signed map serves again
    };
    site.run();
    const auto reload = std::find_if(site.log.begin(), site.log.end(),
                                     [](const auto& l) { return l.contexto == "recarregar manifesto"; });
    ASSERT_NE(reload, site.log.end());
    EXPECT_EQ(reload->extra, site.server.base_url() + "/updater.php");
    EXPECT_EQ(testing::read_file(site.root() / "r.bin"), "retry me");
    EXPECT_EQ(site.statuses(site.take_messages()).back(), "Cliente pronto. Boa caçada!");
}

TEST(DownloadPasses, ANewBaseAddressFromTheReRequestIsUsed) {
    UpdateSite site;
    site.publish("b.bin", "moved");
    std::atomic<int> served{0};
    site.file_fault([&served](const testing::Request&) -> std::optional<Reply> {
        if (served++ < 2) return Reply::with(503, "");
        return std::nullopt;
    });
    // Same files, announced under a base address with a doubled slash that must not matter.
    site.between_passes = [&site](int) { site.base_address(site.server.base_url() + "/cliente//"); };
    site.run();
    const auto requests = site.file_requests();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(requests[2].path(), "/cliente/b.bin");
    EXPECT_EQ(testing::read_file(site.root() / "b.bin"), "moved");
}

}  // namespace
}  // namespace veyra::update
