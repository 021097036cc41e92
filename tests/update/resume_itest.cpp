// Continuing a download from its ".part", through the whole update against the local HTTPS server:
// what is asked with Range, what the server sends, and that every way a server can answer ends
// with the right file and nothing left beside it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/frozen_folder.hpp"
#include "support/update_site.hpp"
#include "update/download.hpp"
#include "update/part_record.hpp"
#include "update/resume.hpp"
#include "update/worker.hpp"

namespace veyra::update {
namespace {

using testing::Reply;
using testing::Request;
using testing::UpdateSite;

constexpr std::size_t MIB = 1U << 20U;
constexpr std::size_t FILE_BYTES = 3 * MIB;
const std::string REL = "data/pack.bin";

std::string pseudo_random(std::size_t size, std::uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        seed = seed * 1'103'515'245U + 12'345U;
        byte = static_cast<char>(seed >> 24U);
    }
    return bytes;
}

const std::string& current_version() {
    static const std::string bytes = pseudo_random(FILE_BYTES, 1);
    return bytes;
}
const std::string& other_version() {
    static const std::string bytes = pseudo_random(FILE_BYTES, 2);
    return bytes;
}

// The server's answer to the n-th request for the file (0 first), or nullopt for the site's own
// (ranges honoured).
using Fault = std::function<std::optional<Reply>(const Request&, int n)>;

Fault cut_first_at(std::size_t bytes, Fault then = {}) {
    return [bytes, then](const Request& request, int n) -> std::optional<Reply> {
        if (n > 0) return then ? then(request, n) : std::nullopt;
        Reply reply = testing::ranged_reply(request, current_version());
        reply.cut_body_at = bytes;
        return reply;
    };
}

// What the record beside a ".part" left before the run says it was started for.
enum class Record { Current, Other, None };

// A ".part" of `bytes` left by an earlier run, with its record.
void leave_part(const UpdateSite& site, const std::string& bytes, Record record) {
    const std::filesystem::path part = site.write_local(REL + ".part", bytes);
    if (record == Record::None) return;
    const std::string& of = record == Record::Current ? current_version() : other_version();
    ASSERT_TRUE(write_part_record(part_record_path(part), testing::crc_text_of(of)));
}

struct ResumeCase {
    const char* name;
    // The ".part" before the run: this many first bytes of the current or the other version, and
    // what its record says.
    std::size_t part_bytes = 0;
    bool part_of_other_version = false;
    Record record = Record::Current;
    Fault fault{};
    // Each file request's Range header, and the body bytes the server sent for it.
    std::vector<std::optional<std::string>> ranges{};
    std::vector<std::size_t> sent{};
    // The connections the file requests went over: a failed attempt closes its connection, a
    // range asked again whole within the attempt keeps it.
    std::size_t connections = 1;
};

std::string range_from(std::size_t first) {
    return "bytes=" + std::to_string(first) + "-";
}

TEST(ResumedDownload, EveryAnswerToARangeEndsWithTheRightFile) {
    const ResumeCase cases[] = {
        {.name = "a connection cut mid-body is continued by the second attempt",
         .fault = cut_first_at(2 * MIB),
         .ranges = {std::nullopt, range_from(2 * MIB)},
         .sent = {2 * MIB, MIB},
         .connections = 2},
        {.name = "a server that ignores Range sends the whole file again",
         .fault = cut_first_at(
             2 * MIB, [](const Request&, int) -> std::optional<Reply> { return Reply::with(200, current_version()); }),
         .ranges = {std::nullopt, range_from(2 * MIB)},
         .sent = {2 * MIB, FILE_BYTES},
         .connections = 2},
        {.name = "a part left by an earlier run is continued",
         .part_bytes = 2 * MIB,
         .ranges = {range_from(2 * MIB)},
         .sent = {MIB}},
        {.name = "a part started for another version is not continued",
         .part_bytes = 2 * MIB,
         .part_of_other_version = true,
         .record = Record::Other,
         .ranges = {std::nullopt},
         .sent = {FILE_BYTES}},
        {.name = "a part without a record is not continued",
         .part_bytes = 2 * MIB,
         .record = Record::None,
         .ranges = {std::nullopt},
         .sent = {FILE_BYTES}},
        {.name = "a prefix of another version under the current record fails the checks and the second attempt "
                 "starts over",
         .part_bytes = 2 * MIB,
         .part_of_other_version = true,
         .ranges = {range_from(2 * MIB), std::nullopt},
         .sent = {MIB, FILE_BYTES},
         .connections = 2},
        {.name = "a 206 whose Content-Range starts elsewhere drops the part and asks again whole",
         .part_bytes = 2 * MIB,
         .fault = [](const Request& request, int) -> std::optional<Reply> {
             if (!request.header("Range")) return std::nullopt;
             return Reply::with(
                 206, current_version(),
                 {{"Content-Range", "bytes 0-" + std::to_string(FILE_BYTES - 1) + "/" + std::to_string(FILE_BYTES)}});
         },
         .ranges = {range_from(2 * MIB), std::nullopt},
         .sent = {FILE_BYTES, FILE_BYTES}},
        {.name = "a part as long as the file gets a 416 and the file is fetched whole",
         .part_bytes = FILE_BYTES,
         .ranges = {range_from(FILE_BYTES), std::nullopt},
         .sent = {0, FILE_BYTES}},
        {.name = "an error status to the range keeps the part for the second attempt",
         .part_bytes = 2 * MIB,
         .fault = [](const Request&, int n) -> std::optional<Reply> {
             if (n == 0) return Reply::with(503, "busy");
             return std::nullopt;
         },
         .ranges = {range_from(2 * MIB), range_from(2 * MIB)},
         .sent = {4, MIB},
         .connections = 2},
        {.name = "a part shorter than 1 MiB is not continued",
         .part_bytes = RESUME_MIN_BYTES - 1,
         .ranges = {std::nullopt},
         .sent = {FILE_BYTES}},
        {.name = "a body cut short of 1 MiB leaves nothing to continue",
         .fault = cut_first_at(RESUME_MIN_BYTES - 1),
         .ranges = {std::nullopt, std::nullopt},
         .sent = {RESUME_MIN_BYTES - 1, FILE_BYTES},
         .connections = 2},
    };
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSite site;
        site.publish(REL, current_version());
        if (c.part_bytes > 0) {
            const std::string& source = c.part_of_other_version ? other_version() : current_version();
            leave_part(site, source.substr(0, c.part_bytes), c.record);
        }
        std::atomic<int> served{0};
        if (c.fault) {
            site.file_fault([&c, &served](const Request& request) { return c.fault(request, served++); });
        }
        site.run();

        const std::vector<Message> messages = site.take_messages();
        const std::vector<std::string> readies = site.readies(messages);
        ASSERT_FALSE(readies.empty());
        EXPECT_EQ(readies.back(), "ABRIR JOGO");
        EXPECT_TRUE(testing::read_file(site.root() / REL) == current_version()) << "the file in place is wrong";
        EXPECT_FALSE(std::filesystem::exists(site.root() / (REL + ".part")));
        EXPECT_FALSE(std::filesystem::exists(site.root() / (REL + ".part.part")));
        EXPECT_TRUE(site.log.empty()) << site.log.front().contexto << ": " << site.log.front().failure;

        std::vector<std::optional<std::string>> ranges;
        std::vector<std::size_t> sent;
        std::set<std::size_t> connections;
        for (const Request& request : site.file_requests()) {
            ranges.push_back(request.header("Range"));
            sent.push_back(request.body_bytes_sent);
            connections.insert(request.connection);
        }
        EXPECT_EQ(ranges, c.ranges);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(connections.size(), c.connections);
    }
}

// The speed shown while downloading counts what came over the network in this pass, not a kept
// prefix: a file continued from 2 MiB counts 1 MiB; one whose kept bytes were dropped counts whole.
TEST(ResumedDownload, OnlyTheBytesFetchedCountTowardsTheSpeed) {
    UpdateSite site;
    site.publish(REL, current_version());
    UpdateWorker worker(site.settings(), site.queue);
    auto signed_map = std::make_shared<SignedMap>();
    (*signed_map)[REL] = testing::sha256_hex_of(current_version());
    worker._assinados = signed_map;
    const std::string base = site.server.base_url() + "/cliente/";
    const std::string crc = testing::crc_text_of(current_version());

    leave_part(site, current_version().substr(0, 2 * MIB), Record::Current);
    worker._download_one(base, REL, crc);
    EXPECT_EQ(bytes_fetched_by_last_download(), MIB);

    leave_part(site, other_version().substr(0, 2 * MIB), Record::Current);
    worker._download_one(base, REL, crc);
    EXPECT_EQ(bytes_fetched_by_last_download(), FILE_BYTES);

    // Started for another version: not continued, so nothing of it is fetched twice.
    const std::size_t before = site.file_requests().size();
    leave_part(site, other_version().substr(0, 2 * MIB), Record::Other);
    worker._download_one(base, REL, crc);
    EXPECT_EQ(bytes_fetched_by_last_download(), FILE_BYTES);
    ASSERT_EQ(site.file_requests().size(), before + 1);
    EXPECT_EQ(site.file_requests().back().body_bytes_sent, FILE_BYTES);

    // Cut at 2 MiB and continued within the same call: all of it came in this call.
    std::atomic<int> served{0};
    site.file_fault(
        [&served](const Request& request) -> std::optional<Reply> { return cut_first_at(2 * MIB)(request, served++); });
    worker._download_one(base, REL, crc);
    EXPECT_EQ(bytes_fetched_by_last_download(), FILE_BYTES);
    EXPECT_TRUE(testing::read_file(site.root() / REL) == current_version());
}

// A ".part" that can be written but not removed, and a server that answers 416 to everything: each
// attempt asks at most twice (the range, then the whole file from the emptied ".part"), the
// update ends failed after its passes, and the ".part" is left empty rather than as a prefix.
TEST(ResumedDownload, AnUnremovablePartAndAServerThatAlwaysAnswers416EndInAFailure) {
    UpdateSite site;
    site.publish(REL, current_version());
    leave_part(site, current_version().substr(0, 2 * MIB), Record::Current);
    // Beyond any bound the update could mean; an endless loop meets a 404 here instead of hanging.
    constexpr int GIVE_UP_AFTER = 50;
    std::atomic<int> served{0};
    site.file_fault([&served](const Request&) -> std::optional<Reply> {
        if (served++ >= GIVE_UP_AFTER) return Reply::with(404, "enough");
        return Reply::with(416, "", {{"Content-Range", "bytes */" + std::to_string(FILE_BYTES)}});
    });
    {
        testing::FrozenFolder frozen(site.root() / "data");
        if (!frozen.refuses_removal()) GTEST_SKIP() << "no folder here refuses the removal of its files";
        site.run();
    }
    const std::vector<std::string> readies = site.readies(site.take_messages());
    ASSERT_FALSE(readies.empty());
    EXPECT_EQ(readies.back(), "TENTAR DE NOVO");

    std::vector<std::optional<std::string>> ranges;
    for (const Request& request : site.file_requests())
        ranges.push_back(request.header("Range"));
    // The first pass: the range and the whole file, then the second attempt's whole file; each of
    // the two retry passes: two attempts at the whole file.
    const std::vector<std::optional<std::string>> expected{
        range_from(2 * MIB), std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    EXPECT_EQ(ranges, expected);
    EXPECT_EQ(testing::read_file(site.root() / (REL + ".part")), "");
    EXPECT_FALSE(std::filesystem::exists(site.root() / REL));
}

}  // namespace
}  // namespace veyra::update
