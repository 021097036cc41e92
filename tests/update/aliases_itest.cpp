// Manifest paths that name one local file, through the whole update worker against a local update
// server: one download per local file, the first entry of the reply wins, each alias dropped with
// one log line, and nothing but the signed bytes under the final name.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>

#include "base/json_text.hpp"
#include "platform/platform.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"
#include "update/update_failure.hpp"
#include "update/verify_cache.hpp"
#include "update/worker.hpp"

namespace veyra::update {
namespace {

using platform::NameRule;
using testing::Reply;
using testing::UpdateSite;

const std::string SIGNED(200'000, 's');
const std::string FORGED(200'000, 'f');

enum class AliasReply {
    Whole,       // the forged bytes, all of them
    CutMidBody,  // the forged bytes, cut a third of the way in
};

// Every regular file under `root`, as "/"-separated relative paths.
std::set<std::string> files_under(const std::filesystem::path& root) {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) found.insert(entry.path().lexically_relative(root).generic_string());
    }
    return found;
}

TEST(ManifestAliases, OneDownloadPerLocalFileAndOnlyTheSignedBytesInPlace) {
    struct Row {
        const char* name;
        NameRule rule;
        const char* alias;
        AliasReply reply;
        bool same_file;  // under the rule, the alias names the file of "bin/x.dll"
    };
    const Row rows[] = {
        {"leading slash", NameRule::Exact, "/bin/x.dll", AliasReply::Whole, true},
        {"leading slashes, cut", NameRule::Exact, "//bin/x.dll", AliasReply::CutMidBody, true},
        {"leading slash on Windows", NameRule::Windows, "/bin/x.dll", AliasReply::Whole, true},
        {"case", NameRule::Windows, "BIN/X.DLL", AliasReply::Whole, true},
        {"case, cut", NameRule::Windows, "Bin/x.Dll", AliasReply::CutMidBody, true},
        {"trailing dot", NameRule::Windows, "bin/x.dll.", AliasReply::Whole, true},
        {"trailing blank", NameRule::Windows, "bin/x.dll ", AliasReply::CutMidBody, true},
        {"trailing dots and blanks in a folder", NameRule::Windows, "bin. ./x.dll", AliasReply::Whole, true},
        {"case on POSIX is another file", NameRule::Exact, "BIN/X.DLL", AliasReply::Whole, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        UpdateSite site;
        site.publish("bin/x.dll", SIGNED);
        // A distinct file is part of the release; an alias is only the update server's word.
        if (!row.same_file) site.publish(row.alias, FORGED);
        const std::string forged_query = "?v=" + testing::crc_text_of(FORGED);
        site.file_fault([&row, forged_query](const testing::Request& request) -> std::optional<Reply> {
            if (!request.target.ends_with(forged_query)) return std::nullopt;
            Reply reply = Reply::with(200, FORGED);
            if (row.reply == AliasReply::CutMidBody) reply.cut_body_at = FORGED.size() / 3;
            return reply;
        });
        json::Object files{{"bin/x.dll", json::Value(testing::crc_text_of(SIGNED))},
                           {row.alias, json::Value(testing::crc_text_of(FORGED))}};
        site.manifest_override(Reply::with(
            200, json::write(json::Value(json::Object{{"url", json::Value(site.server.base_url() + "/cliente/")},
                                                      {"files", json::Value(std::move(files))}}))));
        UpdateSettings settings = site.settings();
        settings.name_rule = row.rule;
        UpdateWorker(settings, site.queue)._work();

        const auto messages = site.take_messages();
        EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
        EXPECT_EQ(testing::read_file(site.root() / "bin/x.dll"), SIGNED);
        const std::optional<platform::FileStatus> status = platform::file_status(site.root() / "bin/x.dll");
        ASSERT_TRUE(status.has_value());
        const VerifyCache cache = _load_cache(site.root());
        const auto entry = cache.find("bin/x.dll");
        ASSERT_NE(entry, cache.end());
        EXPECT_EQ(entry->second.size, SIGNED.size());
        EXPECT_EQ(entry->second.mtime_ns, status->mtime_ns);
        EXPECT_EQ(entry->second.crc, testing::crc_text_of(SIGNED));

        const auto requests = site.file_requests();
        if (row.same_file) {
            ASSERT_EQ(requests.size(), 1U);
            EXPECT_EQ(requests[0].target, "/cliente/bin/x.dll?v=" + testing::crc_text_of(SIGNED));
            EXPECT_EQ(cache.count(row.alias), 0U);
            EXPECT_EQ(files_under(site.root()), (std::set<std::string>{"bin/x.dll", std::string(CACHE_NAME)}));
            ASSERT_EQ(site.log.size(), 1U);
            EXPECT_EQ(site.log[0].contexto, "caminho repetido no manifesto");
            EXPECT_EQ(site.log[0].failure, "");
            EXPECT_EQ(site.log[0].extra, std::string(row.alias) + " (mesmo arquivo que bin/x.dll)");
        } else {
            EXPECT_EQ(requests.size(), 2U);
            EXPECT_EQ(testing::read_file(site.root() / row.alias), FORGED);
            EXPECT_TRUE(site.log.empty());
        }
    }
}

TEST(ManifestAliases, ARetryDropsTheAliasesOfTheNewManifestToo) {
    UpdateSite site;
    site.publish("a.bin", "alpha");
    std::atomic<int> served{0};
    // The first pass fails; the retry's manifest then names the file twice.
    site.file_fault([&served](const testing::Request&) -> std::optional<Reply> {
        if (served++ < 2) return Reply::with(503, "busy");
        return std::nullopt;
    });
    site.between_passes = [&site](int) {
        site.manifest_override(Reply::with(
            200, R"({"url": ")" + site.server.base_url() + R"(/cliente/", "files": {"a.bin": ")" +
                     testing::crc_text_of("alpha") + R"(", "/a.bin": ")" + testing::crc_text_of("alpha") + R"("}})"));
    };
    site.run();
    EXPECT_EQ(site.readies(site.take_messages()), std::vector<std::string>{"ABRIR JOGO"});
    EXPECT_EQ(site.file_requests().size(), 3U);
    EXPECT_EQ(testing::read_file(site.root() / "a.bin"), "alpha");
    const auto dropped = std::count_if(site.log.begin(), site.log.end(), [](const testing::LoggedLine& line) {
        return line.contexto == "caminho repetido no manifesto" && line.extra == "/a.bin (mesmo arquivo que a.bin)";
    });
    EXPECT_EQ(dropped, 1);
}

// Two names of one file that no spelling rule folds (on Windows a short name, on Linux a mount
// that folds case; here a linked folder stands for both): the second download, slipped in while
// the first one's body stalls, fails without a request and without touching the ".part", and the
// file put in place is the signed one. Afterwards the alias gets the name, and its bytes fail
// the signature as any unsigned file does.
TEST(ManifestAliases, TwoNamesNoRuleFoldsNeverShareOneTemporaryFile) {
    UpdateSite site;
    site.publish("bin/x.dll", SIGNED);
    site.publish("ALIAS/x.dll", FORGED);
    std::filesystem::create_directories(site.root() / "bin");
    std::filesystem::create_directory_symlink(site.root() / "bin", site.root() / "ALIAS");
    site.file_fault([](const testing::Request& request) -> std::optional<Reply> {
        if (request.path() != "/cliente/bin/x.dll") return std::nullopt;
        Reply reply = Reply::with(200, SIGNED);
        reply.pause = testing::BodyPause{SIGNED.size() / 3, std::chrono::milliseconds(1000)};
        return reply;
    });
    UpdateWorker worker(site.settings(), site.queue);
    auto signed_map = std::make_shared<SignedMap>();
    (*signed_map)["bin/x.dll"] = testing::sha256_hex_of(SIGNED);
    worker._assinados = signed_map;
    const std::string base = site.server.base_url() + "/cliente/";

    std::exception_ptr first_failure;
    std::thread first([&] {
        try {
            worker._download_one(base, "bin/x.dll", testing::crc_text_of(SIGNED));
        } catch (...) {
            first_failure = std::current_exception();
        }
    });
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (site.file_requests().empty() && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(site.file_requests().size(), 1U) << "the first download never asked";
    try {
        worker._download_one(base, "ALIAS/x.dll", testing::crc_text_of(FORGED));
        ADD_FAILURE() << "the alias wrote into the held file";
    } catch (const IOError& failure) {
        EXPECT_EQ(std::string(failure.what()), "outro download grava o mesmo arquivo: ALIAS/x.dll");
    }
    EXPECT_EQ(site.file_requests().size(), 1U) << "the alias asked for its bytes";
    first.join();
    EXPECT_FALSE(first_failure) << "the first download failed";
    EXPECT_EQ(testing::read_file(site.root() / "bin/x.dll"), SIGNED);

    EXPECT_THROW(worker._download_one(base, "ALIAS/x.dll", testing::crc_text_of(FORGED)), IOError);
    EXPECT_EQ(testing::read_file(site.root() / "bin/x.dll"), SIGNED);
    EXPECT_EQ(files_under(site.root() / "bin"), std::set<std::string>{"x.dll"});
}

}  // namespace
}  // namespace veyra::update
