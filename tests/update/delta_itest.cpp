// Delta updates through the whole worker against the local HTTPS server: a changed file with a
// signed chunk index and an old copy is rebuilt from that copy and the ranges it lacks, and every
// way the delta can give way ends with the right file downloaded whole. Each case checks what was
// asked (the Range of each request) and sent, the file byte for byte, and that nothing is left
// beside it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_ca.hpp"
#include "support/update_site.hpp"
#include "update/chunk_index.hpp"
#include "update/delta_plan.hpp"
#include "update/download.hpp"
#include "update/part_record.hpp"
#include "update/worker.hpp"

namespace veyra::update {
namespace {

using testing::Reply;
using testing::Request;
using testing::UpdateSite;

constexpr std::size_t KIB = 1024;
constexpr std::size_t MIB = 1024 * KIB;
constexpr std::size_t FILE_BYTES = 8 * MIB;
const std::string REL = "data/arquivo.pak";
const std::string REBUILD_STATUS = "Atualizando arquivo.pak a partir da copia local...";
constexpr std::string_view FALLBACK_LOG = "delta indisponivel";

// Incompressible bytes, as game archives are.
std::string random_bytes(std::size_t size, std::uint64_t seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; i += 8) {
        seed += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
        z ^= z >> 31U;
        std::memcpy(bytes.data() + i, &z, std::min<std::size_t>(8, size - i));
    }
    return bytes;
}

const std::string& old_version() {
    static const std::string bytes = random_bytes(FILE_BYTES, 1);
    return bytes;
}

std::string one_byte_changed() {
    std::string bytes = old_version();
    bytes[3 * MIB + 12'345] = static_cast<char>(bytes[3 * MIB + 12'345] ^ 0x5A);
    return bytes;
}

std::string thousand_bytes_inserted() {
    std::string bytes = old_version();
    bytes.insert(FILE_BYTES / 2, random_bytes(1000, 2));
    return bytes;
}

std::string five_regions_changed() {
    std::string bytes = old_version();
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t at = MIB / 2 + k * (FILE_BYTES / 5);
        bytes.replace(at, 5000, random_bytes(5000, 10 + k));
    }
    return bytes;
}

std::string block_moved() {
    std::string bytes = old_version();
    const std::string block = bytes.substr(MIB, MIB);
    bytes.erase(MIB, MIB);
    bytes.insert(5 * MIB, block);
    return bytes;
}

// Two MiB in the middle rewritten: one long fetched run between two copied stretches.
std::string middle_rewritten() {
    std::string bytes = old_version();
    bytes.replace(3 * MIB, 2 * MIB, random_bytes(2 * MIB, 4));
    return bytes;
}

std::string wholly_different() { return random_bytes(FILE_BYTES, 3); }

// ---- what the server was asked and sent ----

struct Served {
    std::string what;   // "top", "list" or "file"
    std::string range;  // the Range header, empty when none
    std::size_t sent = 0;
};

std::vector<Served> served_since(const UpdateSite& site, std::size_t first) {
    std::vector<Served> out;
    const std::vector<Request> requests = site.file_requests();
    for (std::size_t i = first; i < requests.size(); ++i) {
        const std::string path = requests[i].path();
        const std::string what = path.ends_with(INDEX_SUFFIX)        ? "top"
                                 : path.ends_with(CHUNK_LIST_SUFFIX) ? "list"
                                                                     : "file";
        out.push_back({what, requests[i].header("Range").value_or(""), requests[i].body_bytes_sent});
    }
    return out;
}

// The first and last byte of a closed "bytes=a-b" range.
std::optional<std::pair<std::size_t, std::size_t>> closed_range(const std::string& range) {
    const std::size_t dash = range.find('-');
    if (!range.starts_with("bytes=") || dash == std::string::npos || dash + 1 == range.size()) return std::nullopt;
    if (range.find(',') != std::string::npos) return std::nullopt;
    return std::pair{std::stoull(range.substr(6, dash - 6)), std::stoull(range.substr(dash + 1))};
}

std::size_t total_sent(const std::vector<Served>& served) {
    std::size_t total = 0;
    for (const Served& s : served) total += s.sent;
    return total;
}

// The requests for the file only, as "whole", "bytes=a-b" or "bytes=N-".
std::vector<std::string> file_ranges(const std::vector<Served>& served) {
    std::vector<std::string> out;
    for (const Served& s : served) {
        if (s.what == "file") out.push_back(s.range.empty() ? "whole" : s.range);
    }
    return out;
}

// Every request of the chunk list asks for one closed range (and, from a server that honours it,
// gets exactly it).
void expect_list_ranges(const std::vector<Served>& served, bool honoured) {
    for (const Served& s : served) {
        if (s.what != "list") continue;
        const auto range = closed_range(s.range);
        ASSERT_TRUE(range) << s.range;
        if (honoured) {
            EXPECT_EQ(s.sent, range->second - range->first + 1) << s.range;
        }
    }
}

// ---- what the client should ask for ----

ChunkIndex index_of(const std::string& content) {
    const EncodedIndex encoded = testing::chunk_index_of(content);
    std::optional<ChunkIndex> index = parse_chunk_index(encoded.top, encoded.list);
    EXPECT_TRUE(index);
    return index.value_or(ChunkIndex{});
}

std::vector<Chunk> chunks_of(const std::string& content, const ChunkParams& params) {
    std::vector<Chunk> chunks;
    ChunkStream stream(params, true);
    const auto keep = [&chunks](const Chunk& chunk) { chunks.push_back(chunk); };
    stream.feed(reinterpret_cast<const unsigned char*>(content.data()), content.size(), keep);
    stream.finish(keep);
    return chunks;
}

// The ranges of the file a delta from `old` to `now` fetches, from chunk `from` of the new file on
// (the chunks before it already in the ".part").
std::vector<std::string> planned_ranges(const std::string& old, const std::string& now, std::size_t from = 0) {
    const ChunkIndex index = index_of(now);
    const DeltaPlan plan = plan_delta(index, LocalChunks(chunks_of(old, index.params)), index.params.avg_bytes);
    std::vector<std::string> out;
    for (const DeltaRun& run : plan.runs) {
        const std::size_t end = run.first_chunk + run.chunk_count;
        if (run.local || end <= from) continue;
        const std::size_t first = std::max(run.first_chunk, from);
        out.push_back("bytes=" + std::to_string(index.chunks[first].offset) + "-" +
                      std::to_string(run.offset + run.length - 1));
    }
    return out;
}

// The first chunk of `now` that `part` does not hold whole and right.
std::size_t first_chunk_missing(const std::string& now, const std::string& part) {
    const ChunkIndex index = index_of(now);
    std::size_t k = 0;
    while (k < index.chunks.size()) {
        const Chunk& chunk = index.chunks[k];
        if (chunk.offset + chunk.length > part.size()) break;
        if (part.compare(chunk.offset, chunk.length, now, chunk.offset, chunk.length) != 0) break;
        ++k;
    }
    return k;
}

// ---- the outcome ----

std::filesystem::path part_path(const UpdateSite& site) {
    std::filesystem::path part = site.root() / REL;
    part += ".part";
    return part;
}

void expect_file_in_place(const UpdateSite& site, const std::string& content) {
    EXPECT_TRUE(testing::read_file(site.root() / REL) == content) << "the file is not the new version";
    EXPECT_FALSE(std::filesystem::exists(part_path(site)));
    EXPECT_FALSE(std::filesystem::exists(part_record_path(part_path(site))));
}

std::vector<std::string> fallback_lines(const UpdateSite& site) {
    std::vector<std::string> out;
    for (const testing::LoggedLine& line : site.log) {
        if (line.contexto == FALLBACK_LOG) out.push_back(line.failure);
    }
    return out;
}

bool has_status(const UpdateSite& site, const std::vector<Message>& messages, const std::string& status) {
    const std::vector<std::string> statuses = site.statuses(messages);
    return std::find(statuses.begin(), statuses.end(), status) != statuses.end();
}

// A site offering `now` with its index, and a client folder holding `old` (when given).
void offer(UpdateSite& site, const std::string& now, const std::optional<std::string>& old, bool indexed = true) {
    site.publish(REL, now);
    if (indexed) site.publish_index(REL);
    if (old) site.write_local(REL, *old);
}

struct EditCase {
    const char* name;
    std::string (*make)();
    std::size_t max_file_bytes_fetched;  // of the file itself, the index aside
};

TEST(DeltaUpdate, EachEditFetchesOnlyTheRangesTheOldCopyLacks) {
    const EditCase cases[] = {
        {"one byte changed", one_byte_changed, 128 * KIB},
        {"1000 bytes inserted in the middle", thousand_bytes_inserted, 192 * KIB},
        {"five regions changed", five_regions_changed, 5 * 192 * KIB},
        {"1 MiB moved elsewhere", block_moved, 384 * KIB},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string now = c.make();
        UpdateSite site;
        offer(site, now, old_version());
        site.run();
        const std::vector<Message> messages = site.take_messages();
        EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
        EXPECT_TRUE(has_status(site, messages, REBUILD_STATUS));
        EXPECT_EQ(fallback_lines(site), std::vector<std::string>{});
        expect_file_in_place(site, now);

        const std::vector<Served> served = served_since(site, 0);
        ASSERT_FALSE(served.empty());
        EXPECT_EQ(served.front().what, "top");
        EXPECT_EQ(served.front().range, "");
        EXPECT_EQ(served.front().sent, site.index_of(REL).top.size());
        expect_list_ranges(served, true);
        // One single-range request per fetched run, on the file's own address, each sent exactly.
        EXPECT_EQ(file_ranges(served), planned_ranges(old_version(), now));
        std::size_t file_bytes = 0;
        for (const Served& s : served) {
            if (s.what != "file") continue;
            const auto range = closed_range(s.range);
            ASSERT_TRUE(range) << s.range;
            EXPECT_EQ(s.sent, range->second - range->first + 1);
            file_bytes += s.sent;
        }
        EXPECT_GT(file_bytes, 0U);
        EXPECT_LE(file_bytes, c.max_file_bytes_fetched);
        EXPECT_LT(total_sent(served), FILE_BYTES / 8);
    }
}

struct FallbackCase {
    const char* name;
    std::string (*make)() = one_byte_changed;
    bool indexed = true;
    bool old_copy = true;
    // Faults set on the site once the new version is offered.
    std::function<void(UpdateSite&, const std::string& now)> arrange{};
    // The file's requests: "whole", "range" (one closed range) or "rest" (from a byte to the end).
    std::vector<std::string> file_requests{};
    // What the one "delta indisponivel" line says; nullptr when none is written.
    const char* logged = nullptr;
};

std::string flipped(std::string bytes, std::size_t at) {
    bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
    return bytes;
}

// The file answers a closed range with `reply(request, now)`; everything else as usual.
std::function<void(UpdateSite&, const std::string&)> file_ranges_answered(
    std::function<Reply(const Request&, const std::string&)> reply) {
    return [reply](UpdateSite& site, const std::string& now) {
        site.file_fault([reply, now](const Request& request) -> std::optional<Reply> {
            const bool file = request.path() == "/cliente/" + REL;
            if (!file || !closed_range(request.header("Range").value_or(""))) return std::nullopt;
            return reply(request, now);
        });
    };
}

TEST(DeltaUpdate, EachFallbackEndsWithTheRightFileAndSaysWhyInOneLogLine) {
    const std::vector<FallbackCase> cases = {
        // A release published without indexes is downloaded as always, with nothing logged.
        {.name = "no index in the manifest", .indexed = false, .file_requests = {"whole"}},
        // A release with indexes that has none for this large file says so.
        {.name = "no index for this file among others",
         .indexed = false,
         .arrange =
             [](UpdateSite& site, const std::string&) {
                 site.publish("data/outro.bin", "in place already");
                 site.publish_index("data/outro.bin");
                 site.write_local("data/outro.bin", "in place already");
             },
         .file_requests = {"whole"},
         .logged = "o manifesto nao traz indice"},
        // A first install, with nothing to say.
        {.name = "no old copy", .old_copy = false, .file_requests = {"whole"}},
        {.name = "an index whose signed SHA-256 is another's",
         .arrange = [](UpdateSite& site,
                       const std::string&) { site.sign_index(REL, SignedIndex{std::string(64, 'a'), site.index_of(REL).top.size()}); },
         .file_requests = {"whole"},
         .logged = "indice nao confere com a assinatura"},
        {.name = "a tampered index under its signed hash",
         .arrange =
             [](UpdateSite& site, const std::string&) {
                 const std::string top = site.index_of(REL).top;
                 site.serve_index_top(REL, flipped(top, top.size() / 2));
             },
         .file_requests = {"whole"},
         .logged = "indice nao confere com a assinatura"},
        {.name = "an index shorter than signed",
         .arrange =
             [](UpdateSite& site, const std::string&) {
                 const std::string top = site.index_of(REL).top;
                 site.sign_index(REL, SignedIndex{testing::sha256_hex_of(top), top.size() + 1});
             },
         .file_requests = {"whole"},
         .logged = "indice de outro tamanho"},
        {.name = "an index longer than signed",
         .arrange =
             [](UpdateSite& site, const std::string&) {
                 const std::string top = site.index_of(REL).top;
                 site.sign_index(REL, SignedIndex{testing::sha256_hex_of(top), top.size() - 1});
             },
         .file_requests = {"whole"},
         .logged = "indice maior que o assinado"},
        {.name = "a tampered chunk list",
         .arrange =
             [](UpdateSite& site, const std::string&) {
                 std::string list = site.index_of(REL).list;
                 for (char& byte : list) byte = static_cast<char>(byte ^ 0x01);
                 site.serve_chunk_list(REL, list);
             },
         .file_requests = {"whole"},
         .logged = "lista de trechos"},
        // What the delta copied before the first range stays, and the whole download continues it.
        {.name = "a server answering the file's range with 200",
         .arrange = file_ranges_answered([](const Request&, const std::string& now) { return Reply::with(200, now); }),
         .file_requests = {"range", "rest"},
         .logged = "ignorou o pedido de trecho"},
        {.name = "a server ignoring every Range",
         .arrange =
             [](UpdateSite& site, const std::string& now) {
                 const std::string list = site.index_of(REL).list;
                 site.file_fault([now, list](const Request& request) -> std::optional<Reply> {
                     if (!request.header("Range")) return std::nullopt;
                     return Reply::with(200, request.path().ends_with(CHUNK_LIST_SUFFIX) ? list : now);
                 });
             },
         .file_requests = {"whole"},
         .logged = "lista de trechos"},
        // Asked again once, then the whole download continues after the chunks that matched.
        {.name = "a chunk sent wrong twice",
         .arrange = file_ranges_answered([](const Request& request, const std::string& now) {
             Reply reply = testing::ranged_reply(request, now);
             reply.body = flipped(reply.body, reply.body.size() / 2);
             return reply;
         }),
         .file_requests = {"range", "range", "rest"},
         .logged = "duas vezes"},
        {.name = "a wholly different file", .make = wholly_different, .file_requests = {"whole"},
         .logged = "nada da copia local"},
    };
    for (const FallbackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string now = c.make();
        UpdateSite site;
        offer(site, now, c.old_copy ? std::optional(old_version()) : std::nullopt, c.indexed);
        if (c.arrange) c.arrange(site, now);
        site.run();
        const std::vector<Message> messages = site.take_messages();
        EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
        expect_file_in_place(site, now);

        const std::vector<std::string> lines = fallback_lines(site);
        if (c.logged == nullptr) {
            EXPECT_EQ(lines, std::vector<std::string>{});
        } else {
            ASSERT_EQ(lines.size(), 1U);
            EXPECT_NE(lines[0].find(c.logged), std::string::npos) << lines[0];
        }

        const std::vector<Served> served = served_since(site, 0);
        expect_list_ranges(served, false);
        const std::vector<std::string> asked = file_ranges(served);
        std::vector<std::string> shape;
        for (const std::string& range : asked) {
            shape.push_back(range == "whole" ? "whole" : closed_range(range) ? "range" : "rest");
        }
        EXPECT_EQ(shape, c.file_requests);
        // The same run asked again; the rest from where the run began, all before it kept.
        if (shape.size() >= 2 && shape.back() == "rest") {
            const auto first = closed_range(asked.front());
            ASSERT_TRUE(first);
            EXPECT_EQ(asked.back(), "bytes=" + std::to_string(first->first) + "-");
            EXPECT_EQ(asked.front(), planned_ranges(old_version(), now).front());
            if (shape.size() == 3) {
                EXPECT_EQ(asked[0], asked[1]);
            }
        }
    }
}

// The footer's speed counts what came over the network: the index and the ranges of a delta, the
// index and the whole file when the delta gave way.
TEST(DeltaUpdate, TheBytesFetchedAreThoseThatCameOverTheNetwork) {
    for (const bool tampered : {false, true}) {
        SCOPED_TRACE(tampered ? "fallback" : "delta");
        const std::string now = one_byte_changed();
        UpdateSite site;
        offer(site, now, old_version());
        const EncodedIndex index = site.index_of(REL);
        if (tampered) site.serve_index_top(REL, flipped(index.top, 10));
        UpdateWorker worker(site.settings(), site.queue);
        worker._assinados = std::make_shared<SignedMap>(SignedMap{{REL, testing::sha256_hex_of(now)}});
        worker._indices = std::make_shared<SignedIndexMap>(
            SignedIndexMap{{REL, SignedIndex{testing::sha256_hex_of(index.top), index.top.size()}}});
        worker._download_one(site.server.base_url() + "/cliente/", REL, testing::crc_text_of(now));
        expect_file_in_place(site, now);
        const std::size_t sent = total_sent(served_since(site, 0));
        EXPECT_EQ(bytes_fetched_by_last_download(), sent);
        if (tampered) {
            EXPECT_EQ(sent, index.top.size() + FILE_BYTES);
        } else {
            EXPECT_LT(sent, FILE_BYTES / 8);
        }
    }
}

struct ResumeCase {
    const char* name;
    std::size_t part_bytes;
    std::optional<std::size_t> wrong_byte_at;
};

// A ".part" left by an interrupted delta (its record naming the same CRC) is checked chunk by chunk
// and continued after the last chunk that matches: what it holds right is not fetched again.
TEST(DeltaUpdate, AnInterruptedDeltaContinuesAfterTheChunksItVerified) {
    const ResumeCase cases[] = {
        {"cut inside the fetched run", 4 * MIB + 777, std::nullopt},
        {"cut in the copied stretch after it", 6 * MIB + 5, std::nullopt},
        {"a wrong byte in the copied stretch before it", 4 * MIB + 777, MIB + MIB / 2},
    };
    const std::string now = middle_rewritten();
    for (const ResumeCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateSite site;
        offer(site, now, old_version());
        std::string part = now.substr(0, c.part_bytes);
        if (c.wrong_byte_at) part = flipped(part, *c.wrong_byte_at);
        site.write_local(REL + ".part", part);
        ASSERT_TRUE(write_part_record(part_record_path(part_path(site)), testing::crc_text_of(now)));

        site.run();
        const std::vector<Message> messages = site.take_messages();
        EXPECT_EQ(site.readies(messages), std::vector<std::string>{"ABRIR JOGO"});
        EXPECT_EQ(fallback_lines(site), std::vector<std::string>{});
        expect_file_in_place(site, now);
        const std::vector<Served> served = served_since(site, 0);
        EXPECT_EQ(file_ranges(served), planned_ranges(old_version(), now, first_chunk_missing(now, part)));
    }
}

// ---- a kill in the middle of a delta ----

pid_t start_probe(UpdateSite& site) {
    const std::string root = site.root().string();
    const std::string base = site.server.base_url();
    const std::string key = site.key.public_key_hex();
    const std::string ca = testing::test_ca().ca_certificate.string();
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, STDOUT_FILENO);
        execl(VEYRA2_UPDATE_PROBE, VEYRA2_UPDATE_PROBE, root.c_str(), base.c_str(), key.c_str(), ca.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

std::uintmax_t size_or_zero(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

int wait_exit_code(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

TEST(DeltaUpdate, AKillDuringADeltaCostsTheNextRunOnlyWhatWasNotVerified) {
    const std::string now = middle_rewritten();
    UpdateSite site;
    offer(site, now, old_version());
    // The first range of the file stops after 1 MiB of its 2 MiB, long enough to be killed there.
    std::atomic<bool> paused{false};
    site.file_fault([&paused, &now](const Request& request) -> std::optional<Reply> {
        if (request.path() != "/cliente/" + REL || !request.header("Range") || paused.exchange(true)) return std::nullopt;
        Reply reply = testing::ranged_reply(request, now);
        reply.pause = testing::BodyPause{MIB, std::chrono::milliseconds(60'000)};
        return reply;
    });

    const pid_t first = start_probe(site);
    ASSERT_GT(first, 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (size_or_zero(part_path(site)) < 3 * MIB + MIB / 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What arrived before the pause reaches the ".part"; the run then waits on the server.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    kill(first, SIGKILL);
    EXPECT_EQ(wait_exit_code(first), -SIGKILL);
    const std::string part = testing::read_file(part_path(site));
    ASSERT_GE(part.size(), 3 * MIB + MIB / 2) << "the delta never got into its fetched run";
    EXPECT_TRUE(testing::read_file(site.root() / REL) == old_version());
    const std::vector<Served> killed = served_since(site, 0);
    ASSERT_EQ(file_ranges(killed), planned_ranges(old_version(), now));

    const std::size_t before = site.file_requests().size();
    site.run();
    EXPECT_EQ(site.readies(site.take_messages()), std::vector<std::string>{"ABRIR JOGO"});
    expect_file_in_place(site, now);
    // The run asks for the rest of the fetched run only, from the first chunk the ".part" lacked.
    const std::vector<Served> next = served_since(site, before);
    const std::size_t missing = first_chunk_missing(now, part);
    const std::vector<std::string> expected = planned_ranges(old_version(), now, missing);
    EXPECT_EQ(file_ranges(next), expected);
    ASSERT_EQ(expected.size(), 1U);
    const auto rest = closed_range(expected.front());
    ASSERT_TRUE(rest);
    EXPECT_GE(rest->first + 64 * KIB, part.size()) << "more than one chunk of the kept part was fetched again";
    std::size_t file_bytes = 0;
    for (const Served& s : next) file_bytes += s.what == "file" ? s.sent : 0;
    EXPECT_EQ(file_bytes, rest->second - rest->first + 1);
}

}  // namespace
}  // namespace veyra::update
