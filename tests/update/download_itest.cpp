// Downloading one client file: the request, the two checks, the temporary file, the kept
// connection and the second attempt.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "net/failure.hpp"
#include "support/temp_dir.hpp"
#include "support/test_ca.hpp"
#include "support/update_site.hpp"
#include "update/update_failure.hpp"
#include "update/worker.hpp"

namespace veyra::update {
namespace {

using testing::ConnectionEnd;
using testing::Reply;
using testing::UpdateSite;

class FileDownload : public ::testing::Test {
protected:
    void SetUp() override {
        worker = std::make_unique<UpdateWorker>(site.settings(), site.queue);
        base = site.server.base_url() + "/cliente/";
    }

    // Signs every published file, as a verified envelope would.
    void sign(const std::map<std::string, std::string>& files) {
        auto map = std::make_shared<SignedMap>();
        for (const auto& [rel, content] : files)
            (*map)[rel] = testing::sha256_hex_of(content);
        worker->_assinados = map;
    }

    void publish_signed(const std::map<std::string, std::string>& files) {
        for (const auto& [rel, content] : files)
            site.publish(rel, content);
        sign(files);
    }

    std::filesystem::path local(const std::string& rel) const { return site.root() / rel; }

    UpdateSite site;
    std::unique_ptr<UpdateWorker> worker;
    std::string base;
};

TEST_F(FileDownload, TheRequestCarriesTheEncodedPathAndTheCrc) {
    const std::string content = "a file with a space in its name";
    publish_signed({{"data/a b.dat", content}});
    const std::string crc = testing::crc_text_of(content);
    worker->_download_one(base, "data/a b.dat", crc);
    EXPECT_EQ(testing::read_file(local("data/a b.dat")), content);
    EXPECT_FALSE(std::filesystem::exists(local("data/a b.dat.part")));
    const auto requests = site.file_requests();
    ASSERT_EQ(requests.size(), 1U);
    EXPECT_EQ(requests[0].target, "/cliente/data/a%20b.dat?v=" + crc);
    EXPECT_EQ(requests[0].header("User-Agent"), site.settings().options.user_agent);
    EXPECT_EQ(requests[0].header("Accept-Encoding"), std::nullopt);
    EXPECT_EQ(requests[0].header("Host"), "127.0.0.1:" + std::to_string(site.server.port()));
    EXPECT_TRUE(site.log.empty());
}

TEST_F(FileDownload, NoCrcMeansNoQueryAndNoCrcCheckButTheSignatureStillApplies) {
    publish_signed({{"x.bin", "payload"}});
    worker->_download_one(base, "x.bin", "");
    EXPECT_EQ(site.file_requests().at(0).target, "/cliente/x.bin");
    EXPECT_EQ(testing::read_file(local("x.bin")), "payload");

    site.publish("y.bin", "other");  // served but not signed
    EXPECT_THROW(worker->_download_one(base, "y.bin", ""), IOError);
    EXPECT_FALSE(std::filesystem::exists(local("y.bin")));
}

TEST_F(FileDownload, APathMissingFromTheSignedMapAlwaysFails) {
    publish_signed({{"signed.bin", "s"}});
    site.publish("unsigned.bin", "u");
    try {
        worker->_download_one(base, "unsigned.bin", testing::crc_text_of("u"));
        FAIL() << "downloaded an unsigned file";
    } catch (const IOError& failure) {
        EXPECT_STREQ(failure.what(), "arquivo nao confere com a assinatura do release: unsigned.bin");
    }
    EXPECT_EQ(site.file_requests().size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(local("unsigned.bin")));
    EXPECT_FALSE(std::filesystem::exists(local("unsigned.bin.part")));

    worker->_assinados.reset();  // no envelope verified yet
    EXPECT_THROW(worker->_download_one(base, "signed.bin", ""), IOError);
    EXPECT_FALSE(std::filesystem::exists(local("signed.bin")));
}

TEST_F(FileDownload, TwoMismatchesCostTwoDownloadsOneLogLineAndLeaveTheOldFile) {
    publish_signed({{"m.bin", "new bytes"}});
    site.write_local("m.bin", "old bytes");
    site.write_local("m.bin.part", "stale part");
    try {
        worker->_download_one(base, "m.bin", "12345678");
        FAIL() << "accepted a wrong CRC";
    } catch (const IOError& failure) {
        EXPECT_STREQ(failure.what(), "crc diferente do manifesto em m.bin");
    }
    EXPECT_EQ(site.file_requests().size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(local("m.bin.part")));
    EXPECT_EQ(testing::read_file(local("m.bin")), "old bytes");
    ASSERT_EQ(site.log.size(), 1U);
    EXPECT_EQ(site.log[0].contexto, "baixar arquivo");
    EXPECT_EQ(site.log[0].failure, "IOError: crc diferente do manifesto em m.bin");
    EXPECT_EQ(site.log[0].extra, base + "m.bin?v=12345678");
}

TEST_F(FileDownload, StatusesOtherThan200FailWithoutFollowingRedirects) {
    publish_signed({{"r.bin", "r"}});
    for (const int status : {404, 301, 302, 500}) {
        site.file_fault([status](const testing::Request&) {
            Reply reply = Reply::with(status, "ignored body");
            reply.headers.emplace_back("Location", "/cliente/elsewhere");
            return reply;
        });
        try {
            worker->_download_one(base, "r.bin", "");
            FAIL() << status;
        } catch (const IOError& failure) {
            EXPECT_EQ(std::string(failure.what()), "HTTP " + std::to_string(status) + " em r.bin");
        }
    }
    for (const auto& request : site.file_requests())
        EXPECT_EQ(request.path(), "/cliente/r.bin");
    EXPECT_FALSE(std::filesystem::exists(local("r.bin")));
}

TEST_F(FileDownload, TheConnectionIsKeptFromFileToFile) {
    publish_signed({{"1.bin", "one"}, {"2.bin", "two"}, {"3.bin", "three"}});
    for (const char* rel : {"1.bin", "2.bin", "3.bin"})
        worker->_download_one(base, rel, "");
    EXPECT_EQ(site.server.connections_accepted(), 1U);
}

// The bundle here knows another authority than the server's, which the system's store stands in
// for: the first file's connection is refused, its second try is verified against the system's
// roots and kept for the files after it.
TEST_F(FileDownload, AChainOnlyTheSystemStoreKnowsIsTriedOnceMoreAndTheConnectionKept) {
    std::vector<std::string> notes;
    UpdateSettings settings = site.settings();
    settings.options.tls = net::tls_context_from(testing::unknown_ca().ca_certificate);
    settings.options.fallback = std::make_shared<const net::SystemTrustFallback>(
        [] { return net::tls_context_from(testing::test_ca().ca_certificate); },
        [&notes](std::string_view contexto, const std::exception*, std::string_view) {
            notes.emplace_back(contexto);
        });
    worker = std::make_unique<UpdateWorker>(settings, site.queue);
    publish_signed({{"1.bin", "one"}, {"2.bin", "two"}, {"3.bin", "three"}});
    for (const char* rel : {"1.bin", "2.bin", "3.bin"})
        worker->_download_one(base, rel, "");
    EXPECT_EQ(testing::read_file(local("3.bin")), "three");
    EXPECT_EQ(site.server.connections_accepted(), 2U);
    EXPECT_EQ(notes.size(), 1U);
    EXPECT_TRUE(site.log.empty());
}

TEST_F(FileDownload, AConnectionClosedBetweenFilesIsReplacedByANewOne) {
    publish_signed({{"1.bin", "one"}, {"2.bin", "two"}});
    site.file_fault([](const testing::Request& request) -> std::optional<Reply> {
        if (request.path() != "/cliente/1.bin") return std::nullopt;
        Reply reply = Reply::with(200, "one");
        reply.end = ConnectionEnd::Drop;  // looks persistent, then the server closes
        return reply;
    });
    worker->_download_one(base, "1.bin", "");
    worker->_download_one(base, "2.bin", "");
    EXPECT_EQ(testing::read_file(local("2.bin")), "two");
    EXPECT_EQ(site.server.connections_accepted(), 2U);
    EXPECT_TRUE(site.log.empty());
}

TEST_F(FileDownload, ABodyCutShortIsTriedOnceMoreOnAFreshConnection) {
    const std::string content(100'000, 'z');
    publish_signed({{"cut.bin", content}});
    std::atomic<int> served{0};
    site.file_fault([&served, content](const testing::Request&) -> std::optional<Reply> {
        if (served++ > 0) return std::nullopt;
        Reply reply = Reply::with(200, content);
        reply.cut_body_at = 5000;
        return reply;
    });
    worker->_download_one(base, "cut.bin", testing::crc_text_of(content));
    EXPECT_EQ(testing::read_file(local("cut.bin")), content);
    const auto requests = site.file_requests();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_NE(requests[0].connection, requests[1].connection);
    EXPECT_TRUE(site.log.empty());
}

TEST_F(FileDownload, ABodyCutShortTwiceLeavesNoPartFile) {
    const std::string content(100'000, 'z');
    publish_signed({{"cut.bin", content}});
    site.write_local("cut.bin", "old");
    site.file_fault([content](const testing::Request&) -> std::optional<Reply> {
        Reply reply = Reply::with(200, content);
        reply.cut_body_at = 40'000;
        return reply;
    });
    EXPECT_ANY_THROW(worker->_download_one(base, "cut.bin", testing::crc_text_of(content)));
    EXPECT_EQ(site.file_requests().size(), 2U);
    EXPECT_FALSE(std::filesystem::exists(local("cut.bin.part")));
    EXPECT_EQ(testing::read_file(local("cut.bin")), "old");
}

TEST_F(FileDownload, ABodyCutShortBeforeAnyOfItReachedTheFileStillClearsAnOlderPartFile) {
    const std::string content(100'000, 'z');
    publish_signed({{"cut.bin", content}});
    site.write_local("cut.bin.part", "stale bytes no check has passed");
    site.file_fault([content](const testing::Request&) -> std::optional<Reply> {
        Reply reply = Reply::with(200, content);
        reply.cut_body_at = 1'000;
        return reply;
    });
    EXPECT_ANY_THROW(worker->_download_one(base, "cut.bin", testing::crc_text_of(content)));
    EXPECT_FALSE(std::filesystem::exists(local("cut.bin.part")));
}

// Bodies around the size of the pieces that go to disk (256 KiB) arrive byte for byte: the
// checks run on the bytes received, so a piece lost or written twice on the way to the file
// would pass them.
TEST_F(FileDownload, BodiesOfEverySizeAroundTheWritePieceArriveWhole) {
    constexpr std::size_t PIECE = 256U * 1024U;
    std::map<std::string, std::string> files;
    std::uint32_t state = 12345;
    for (const std::size_t size : {std::size_t{1}, PIECE - 1, PIECE, PIECE + 1, 2 * PIECE, 3 * PIECE + 12'345}) {
        std::string content(size, '\0');
        for (char& byte : content) {
            state = state * 1'103'515'245U + 12'345U;
            byte = static_cast<char>(state >> 24U);
        }
        files["sized/" + std::to_string(size) + ".bin"] = std::move(content);
    }
    publish_signed(files);
    for (const auto& [rel, content] : files) {
        worker->_download_one(base, rel, testing::crc_text_of(content));
        EXPECT_EQ(testing::read_file(local(rel)), content) << rel;
        EXPECT_FALSE(std::filesystem::exists(local(rel + ".part"))) << rel;
    }
    EXPECT_EQ(site.file_requests().size(), files.size());
    EXPECT_TRUE(site.log.empty());
}

// A temporary file that cannot be opened fails both attempts with the write failure before any
// request: the file is held from before the request to the rename, so there is nothing to fetch
// into.
TEST_F(FileDownload, APartFileThatCannotBeWrittenFailsAndLeavesTheTargetAlone) {
    for (const std::size_t size : {std::size_t{10}, std::size_t{1'000'000}}) {
        const std::string rel = "locked" + std::to_string(size) + ".bin";
        const std::string content(size, 'w');
        publish_signed({{rel, content}});
        site.write_local(rel, "old");
        site.write_local(rel + ".part/inside", "a folder holds the temporary name");
        const std::size_t requests_before = site.file_requests().size();
        const std::size_t log_before = site.log.size();
        try {
            worker->_download_one(base, rel, testing::crc_text_of(content));
            FAIL() << rel << ": wrote through a folder";
        } catch (const IOError& failure) {
            EXPECT_EQ(std::string(failure.what()).rfind("nao foi possivel gravar ", 0), 0U) << failure.what();
        }
        EXPECT_EQ(site.file_requests().size(), requests_before) << rel;
        EXPECT_EQ(site.log.size() - log_before, 1U) << rel;
        EXPECT_EQ(testing::read_file(local(rel)), "old") << rel;
        EXPECT_TRUE(std::filesystem::is_directory(local(rel + ".part"))) << rel;
    }
}

TEST_F(FileDownload, AStalledBodyRunsIntoTheTimeLimit) {
    UpdateSettings settings = site.settings();
    settings.options.timeout = std::chrono::milliseconds(1500);
    UpdateWorker impatient(settings, site.queue);
    publish_signed({{"slow.bin", "slow"}});
    impatient._assinados = worker->_assinados;
    site.file_fault([](const testing::Request&) -> std::optional<Reply> {
        Reply reply = Reply::with(200, std::string(1000, 's'));
        reply.pause = testing::BodyPause{10, std::chrono::milliseconds(20'000)};
        return reply;
    });
    EXPECT_THROW(impatient._download_one(base, "slow.bin", ""), net::TimeoutError);
    ASSERT_EQ(site.log.size(), 1U);
    EXPECT_EQ(site.log[0].failure.rfind("TimeoutError: ", 0), 0U) << site.log[0].failure;
}

TEST_F(FileDownload, ATargetThatCannotBeReplacedKeepsItsPartFile) {
    publish_signed({{"busy", "data"}});
    std::filesystem::create_directories(local("busy") / "inside");  // a folder holds the name
    EXPECT_ANY_THROW(worker->_download_one(base, "busy", ""));
    EXPECT_EQ(site.file_requests().size(), 2U);
    EXPECT_EQ(testing::read_file(local("busy.part")), "data");
    EXPECT_TRUE(std::filesystem::is_directory(local("busy")));
}

TEST_F(FileDownload, ARefusedPathFailsBeforeAnyRequest) {
    publish_signed({{"a.bin", "a"}});
    EXPECT_THROW(worker->_download_one(base, "../a.bin", ""), IOError);
    EXPECT_TRUE(site.file_requests().empty());
    EXPECT_TRUE(site.log.empty());
}

TEST_F(FileDownload, AnEmptyFileArrivesAsAnEmptyFile) {
    publish_signed({{"empty.bin", ""}});
    worker->_download_one(base, "empty.bin", "0");
    EXPECT_TRUE(std::filesystem::exists(local("empty.bin")));
    EXPECT_EQ(std::filesystem::file_size(local("empty.bin")), 0U);
}

}  // namespace
}  // namespace veyra::update
