// Content-defined chunks, their index and the plan of a delta: cuts that do not depend on how the
// bytes were fed, boundaries that survive an insertion, an index that reads back exactly and
// refuses anything malformed, and plans that fetch only what the old copy lacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "update/chunk_index.hpp"
#include "update/chunking.hpp"
#include "update/delta_plan.hpp"

namespace veyra::update {
namespace {

std::string random_bytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string bytes(n, '\0');
    for (std::size_t i = 0; i < n; i += 8) {
        const std::uint64_t word = rng();
        for (std::size_t k = 0; k < 8 && i + k < n; ++k) bytes[i + k] = static_cast<char>(word >> (8U * k));
    }
    return bytes;
}

const unsigned char* bytes_of(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

std::vector<Chunk> chunks_fed_by(const std::string& data, std::size_t piece) {
    ChunkStream stream(CHUNK_PARAMS, true);
    std::vector<Chunk> chunks;
    const auto keep = [&chunks](const Chunk& c) { chunks.push_back(c); };
    for (std::size_t at = 0; at < data.size(); at += piece)
        stream.feed(bytes_of(data) + at, std::min(piece, data.size() - at), keep);
    stream.finish(keep);
    return chunks;
}

ChunkIndex index_of(const std::string& data) {
    return ChunkIndex{CHUNK_PARAMS, data.size(), chunks_fed_by(data, 1U << 20U)};
}

TEST(Chunking, CutsDependOnTheBytesOnlyAndKeepEveryChunkInBounds) {
    const std::string data = random_bytes(3U << 20U, 1);
    // The cuts of the whole buffer, one next_cut after another.
    std::vector<std::uint32_t> expected;
    for (std::size_t at = 0; at < data.size();) {
        const std::size_t n = next_cut(CHUNK_PARAMS, bytes_of(data) + at, data.size() - at, true);
        ASSERT_GT(n, 0U);
        expected.push_back(static_cast<std::uint32_t>(n));
        at += n;
    }
    for (const std::size_t piece : {std::size_t{1} << 20U, std::size_t{4093}, std::size_t{64}, std::size_t{1}}) {
        if (piece == 1 && data.size() > (1U << 20U)) continue;  // byte by byte only on a prefix below
        const std::vector<Chunk> chunks = chunks_fed_by(data, piece);
        ASSERT_EQ(chunks.size(), expected.size()) << "piece " << piece;
        std::uint64_t offset = 0;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].length, expected[i]) << "piece " << piece << " chunk " << i;
            EXPECT_EQ(chunks[i].offset, offset);
            EXPECT_EQ(chunks[i].hash, chunk_hash(bytes_of(data) + offset, chunks[i].length));
            EXPECT_LE(chunks[i].length, CHUNK_PARAMS.max_bytes);
            if (i + 1 < chunks.size()) {
                EXPECT_GE(chunks[i].length, CHUNK_PARAMS.min_bytes);
            }
            offset += chunks[i].length;
        }
        EXPECT_EQ(offset, data.size());
    }
    const std::string prefix = data.substr(0, 200'000);
    const std::vector<Chunk> whole = chunks_fed_by(prefix, prefix.size());
    const std::vector<Chunk> single = chunks_fed_by(prefix, 1);
    ASSERT_EQ(whole.size(), single.size());
    for (std::size_t i = 0; i < whole.size(); ++i) EXPECT_EQ(whole[i].length, single[i].length);
    // Lengths gather around the average: a broken mask would give all-min or all-max chunks.
    const double mean = static_cast<double>(data.size()) / static_cast<double>(expected.size());
    EXPECT_GT(mean, CHUNK_PARAMS.avg_bytes * 0.6);
    EXPECT_LT(mean, CHUNK_PARAMS.avg_bytes * 1.6);
}

TEST(Chunking, ARepeatedByteCutsAtOneBoundLengthAndAnEmptyFileHasNoChunk) {
    // The hash of a repeated byte is the same at every place: it cuts at the smallest length or
    // never, and then the largest length ends every chunk.
    const std::string zeros(1U << 20U, '\0');
    const std::vector<Chunk> chunks = chunks_fed_by(zeros, 65536);
    ASSERT_GT(chunks.size(), 2U);
    const std::uint32_t first = chunks[0].length;
    EXPECT_TRUE(first == CHUNK_PARAMS.min_bytes || first == CHUNK_PARAMS.max_bytes) << first;
    for (std::size_t i = 0; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].length, first);
    EXPECT_TRUE(chunks_fed_by(std::string(), 1).empty());
    const std::vector<Chunk> tiny = chunks_fed_by("abc", 1);
    ASSERT_EQ(tiny.size(), 1U);
    EXPECT_EQ(tiny[0].length, 3U);
}

// What a player with the old copy fetches after each kind of change.
TEST(DeltaPlan, FetchesOnlyAroundWhatChanged) {
    const std::string old_file = random_bytes(8U << 20U, 2);
    std::vector<unsigned char> buffer(1U << 16U);
    const LocalChunks local(chunks_fed_by(old_file, 1U << 20U));

    std::string one_byte = old_file;
    one_byte[5'000'000] = static_cast<char>(one_byte[5'000'000] ^ 1);
    std::string inserted = old_file;
    inserted.insert(4U << 20U, random_bytes(1000, 3));
    std::string moved = old_file;  // the first MiB moved to the end
    moved = moved.substr(1U << 20U) + moved.substr(0, 1U << 20U);
    const std::string other = random_bytes(8U << 20U, 4);
    const std::uint64_t max = CHUNK_PARAMS.max_bytes;
    const struct {
        const char* name;
        const std::string& data;
        std::uint64_t most_fetched;
        std::size_t most_requests;
    } cases[] = {
        {"one byte", one_byte, 2 * max, 1},
        {"1000 bytes inserted", inserted, 2 * max + 1000, 1},
        {"a block moved", moved, 4 * max, 3},  // the new start, the join, the new end
        {"wholly different", other, other.size(), 1},
    };
    for (const auto& c : cases) {
        const ChunkIndex target = index_of(c.data);
        const DeltaPlan plan = plan_delta(target, local, CHUNK_PARAMS.avg_bytes);
        EXPECT_LE(plan.fetch_bytes, c.most_fetched) << c.name;
        EXPECT_LE(plan.requests, c.most_requests) << c.name;
        EXPECT_EQ(plan.fetch_bytes + plan.local_bytes, c.data.size()) << c.name;
        // The runs lay the new file out exactly, and a copied run holds those very bytes.
        std::uint64_t offset = 0;
        for (const DeltaRun& run : plan.runs) {
            EXPECT_EQ(run.offset, offset) << c.name;
            if (run.local) {
                EXPECT_EQ(old_file.compare(run.source_offset, run.length, c.data, run.offset, run.length), 0) << c.name;
            }
            offset += run.length;
        }
        EXPECT_EQ(offset, c.data.size()) << c.name;
    }
    EXPECT_GE(plan_delta(index_of(old_file), local, CHUNK_PARAMS.avg_bytes).local_bytes, old_file.size());
}

TEST(DeltaPlan, AShortLocalStretchBetweenTwoFetchesIsFetchedWithThem) {
    ChunkIndex target{CHUNK_PARAMS, 0, {}};
    std::vector<Chunk> held;
    // Chunks 0..5 of 10 KiB: 1 and 4 are held locally, 2 and 3 are not.
    for (std::uint32_t i = 0; i < 6; ++i) {
        Chunk c{i * 10240ULL, 10240, {}};
        c.hash[0] = static_cast<unsigned char>(i + 1);
        target.chunks.push_back(c);
        target.file_size += c.length;
        if (i == 0 || i == 1 || i == 4) held.push_back(Chunk{100000ULL + i * 10240ULL, 10240, c.hash});
    }
    const LocalChunks local(held);
    const DeltaPlan separate = plan_delta(target, local, 10240);  // a 10 KiB stretch is not shorter
    const DeltaPlan merged = plan_delta(target, local, 10241);
    EXPECT_EQ(separate.requests, 2U);
    EXPECT_EQ(separate.fetch_bytes, 3U * 10240U);
    EXPECT_EQ(merged.requests, 1U);
    EXPECT_EQ(merged.fetch_bytes, 4U * 10240U);
    // Chunks 0 and 1 held at consecutive old offsets: one copy.
    ASSERT_FALSE(merged.runs.empty());
    EXPECT_TRUE(merged.runs[0].local);
    EXPECT_EQ(merged.runs[0].length, 2U * 10240U);
}

void expect_same_chunks(const std::vector<Chunk>& got, const std::vector<Chunk>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].offset, want[i].offset) << name << " chunk " << i;
        EXPECT_EQ(got[i].length, want[i].length) << name << " chunk " << i;
        EXPECT_EQ(got[i].hash, want[i].hash) << name << " chunk " << i;
    }
}

TEST(ChunkIndex, ReadsBackExactlyAndRefusesWhatIsMalformed) {
    const std::string data = random_bytes(6U << 20U, 5);
    const ChunkIndex index = index_of(data);
    const EncodedIndex encoded = encode_chunk_index(index);
    const std::optional<ChunkIndex> back = parse_chunk_index(encoded.top, encoded.list);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->params, CHUNK_PARAMS);
    EXPECT_EQ(back->file_size, data.size());
    expect_same_chunks(back->chunks, index.chunks, "read back");
    const std::optional<IndexTop> top = parse_index_top(encoded.top);
    ASSERT_TRUE(top);
    // Groups of about 64 chunks: the top is a small fraction of the list, itself ~10 bytes a chunk.
    EXPECT_GT(top->groups.size(), index.chunks.size() / 256);
    EXPECT_LT(top->groups.size(), index.chunks.size() / 16);
    EXPECT_LT(encoded.list.size(), index.chunks.size() * (CHUNK_HASH_BYTES + 3));

    const auto changed = [&encoded](std::size_t at, std::string with) {
        std::string bytes = encoded.top;
        bytes.replace(at, with.size(), with);
        return bytes;
    };
    const auto u32 = [](std::uint64_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8U), static_cast<char>(v >> 16U),
                           static_cast<char>(v >> 24U)};
    };
    const struct {
        const char* name;
        std::string bytes;
    } refused[] = {
        {"empty", ""},
        {"another magic", changed(0, "V2IY")},
        {"another version", changed(4, "\x02")},
        {"another hash size", changed(5, "\x10")},
        {"reserved bits set", changed(6, "\x01")},
        {"min above avg", changed(8, u32(32768))},
        {"avg not a power of two", changed(12, u32(20000))},
        {"max past the ceiling", changed(16, u32(8U << 20U))},
        {"a larger file size", changed(20, u32(data.size() + 1))},
        {"a smaller list size", changed(28, u32(encoded.list.size() - 1))},
        {"one group more", changed(36, u32(top->groups.size() + 1))},
        {"a huge count", changed(36, u32(0xFFFFFFFFU))},
        {"a group of no chunks", changed(40, std::string(1, '\0'))},
        {"cut short", encoded.top.substr(0, encoded.top.size() - 1)},
        {"a byte left over", encoded.top + "x"},
    };
    for (const auto& c : refused) EXPECT_FALSE(parse_index_top(c.bytes)) << c.name;

    std::string list = encoded.list;
    list[list.size() / 2] = static_cast<char>(list[list.size() / 2] ^ 1);
    EXPECT_FALSE(parse_chunk_index(encoded.top, list)) << "a list byte changed";
    EXPECT_FALSE(parse_chunk_index(encoded.top, encoded.list + "x")) << "a longer list";

    const EncodedIndex none = encode_chunk_index(ChunkIndex{CHUNK_PARAMS, 0, {}});
    const std::optional<ChunkIndex> empty = parse_chunk_index(none.top, none.list);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->chunks.empty());
}

// A launcher fetches only the lists of the groups its old copy lacks, and trusts none unchecked.
TEST(ChunkIndex, ResolvingFetchesOnlyTheGroupsTheOldCopyLacks) {
    const std::string old_file = random_bytes(8U << 20U, 6);
    std::string next = old_file;
    next[3'000'000] = static_cast<char>(next[3'000'000] ^ 1);
    const ChunkIndex want = index_of(next);
    const EncodedIndex encoded = encode_chunk_index(want);
    const IndexTop top = *parse_index_top(encoded.top);
    const std::vector<Chunk> old_chunks = chunks_fed_by(old_file, 1U << 20U);

    std::vector<ListRange> asked;
    std::string served = encoded.list;
    bool fail = false;
    const ChunkListFetch fetch = [&](const ListRange& range) -> std::optional<std::string> {
        asked.push_back(range);
        if (fail) return std::nullopt;
        return served.substr(range.offset, range.length);
    };
    const std::optional<ResolvedIndex> resolved = resolve_chunk_index(top, old_chunks, fetch);
    ASSERT_TRUE(resolved);
    expect_same_chunks(resolved->index.chunks, want.chunks, "one byte changed");
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(resolved->list_requests, 1U);
    EXPECT_LE(asked[0].length, 2U * CHUNK_GROUP_MAX * (CHUNK_HASH_BYTES + 3));
    EXPECT_LT(asked[0].length, encoded.list.size() / 4);  // about 14 groups in all

    // No old copy: the whole list, in pieces of at most a MiB.
    asked.clear();
    const std::optional<ResolvedIndex> whole = resolve_chunk_index(top, {}, fetch);
    ASSERT_TRUE(whole);
    expect_same_chunks(whole->index.chunks, want.chunks, "no old copy");
    EXPECT_EQ(whole->list_bytes_fetched, encoded.list.size());

    // A changed list byte, a failed fetch, a short answer: nothing is resolved.
    asked.clear();
    ASSERT_TRUE(resolve_chunk_index(top, old_chunks, fetch));
    const ListRange needed = asked.at(0);
    served[needed.offset + needed.length / 2] = static_cast<char>(served[needed.offset + needed.length / 2] ^ 1);
    EXPECT_FALSE(resolve_chunk_index(top, old_chunks, fetch)) << "a changed list byte";
    served = encoded.list;
    fail = true;
    EXPECT_FALSE(resolve_chunk_index(top, old_chunks, fetch)) << "a failed fetch";
    fail = false;
    const ChunkListFetch short_answer = [&](const ListRange& range) -> std::optional<std::string> {
        return served.substr(range.offset, range.length - 1);
    };
    EXPECT_FALSE(resolve_chunk_index(top, old_chunks, short_answer)) << "a short answer";
    // An old copy that shares no group with the new file: no list is fetched at all.
    asked.clear();
    EXPECT_FALSE(resolve_chunk_index(top, chunks_fed_by(random_bytes(8U << 20U, 7), 1U << 20U), fetch));
    EXPECT_TRUE(asked.empty());
}

TEST(ChunkIndex, TheSignedMemberKeepsOnlyWellFormedEntries) {
    const std::string sha(64, 'a');
    const json::Value manifest = json::parse(R"({"cliente": {}, "indices": {
        "good.pak": {"sha256": ")" + sha + R"(", "tamanho": 1234},
        "upper.pak": {"sha256": ")" + std::string(64, 'A') + R"(", "tamanho": 1},
        "short.pak": {"sha256": "abc", "tamanho": 1},
        "negative.pak": {"sha256": ")" + sha + R"(", "tamanho": -1},
        "fraction.pak": {"sha256": ")" + sha + R"(", "tamanho": 1.5},
        "text size.pak": {"sha256": ")" + sha + R"(", "tamanho": "1"},
        "not an object.pak": 7}})");
    const SignedIndexMap map = signed_indexes_of(manifest);
    ASSERT_EQ(map.size(), 1U);
    EXPECT_EQ(map.at("good.pak").sha256_hex, sha);
    EXPECT_EQ(map.at("good.pak").size, 1234U);
    EXPECT_TRUE(signed_indexes_of(json::parse(R"({"cliente": {}, "indices": []})")).empty());
    EXPECT_TRUE(signed_indexes_of(json::parse(R"({"cliente": {}})")).empty());
}

}  // namespace
}  // namespace veyra::update
