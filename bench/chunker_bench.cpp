// The chunker: how fast it finds boundaries on one core (alone and with each chunk's hash), and,
// for each candidate set of chunking parameters, what a player with the old copy of a large file
// fetches (index included) after each kind of change the delta benchmark makes.
//
//   build/release/bench/chunker_bench                               # 1 GiB files
//   VEYRA2_CHUNK_BENCH_MIB=256 build/release/bench/chunker_bench    # smaller files
//   build/release/bench/chunker_bench --benchmark_filter=Throughput
//
// The delta figures are counters of one iteration each (bytes, requests, index bytes); their
// timing is that of resolving the index and planning, not of any download.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "update/chunk_index.hpp"
#include "update/chunking.hpp"
#include "update/delta_plan.hpp"

namespace {

using namespace veyra::update;

// Reads the file size in MiB and returns it in bytes: 256 gives 268,435,456. An unset variable,
// text without leading digits, zero and negative numbers fall back to 1024.
std::size_t file_bytes() {
    const char* mib = std::getenv("VEYRA2_CHUNK_BENCH_MIB");
    const long value = mib != nullptr ? std::strtol(mib, nullptr, 10) : 1024;
    return static_cast<std::size_t>(value > 0 ? value : 1024) << 20U;
}

// The same seed gives the same bytes on every run, so boundaries and counters can be compared
// between runs.
std::string random_bytes(std::size_t n, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::string bytes(n, '\0');
    // Writes whole 8-byte words, so the last n % 8 bytes stay zero; the sizes asked for here are
    // multiples of 8.
    for (std::size_t i = 0; i + 8 <= n; i += 8) {
        const std::uint64_t word = rng();
        std::memcpy(bytes.data() + i, &word, 8);
    }
    return bytes;
}

// Built on the first call and then shared by reference. Callers that change it must work on a
// copy, as changed() does.
const std::string& old_file() {
    static const std::string bytes = random_bytes(file_bytes(), 1);
    return bytes;
}

// The changes of the delta benchmark, made in memory.
enum class Change { one_byte, insert_1000, fifty_places, move_64mib, different };

std::string changed(Change change) {
    const std::string& old = old_file();
    const std::size_t n = old.size();
    switch (change) {
        case Change::one_byte: {
            std::string out = old;
            // XOR with a nonzero value always yields a different byte, whatever was there.
            out[n / 2] = static_cast<char>(out[n / 2] ^ 0x5A);
            return out;
        }
        case Change::insert_1000: {
            std::string out = old;
            out.insert(n / 2, random_bytes(1000, 2));
            return out;
        }
        case Change::fifty_places: {
            std::string out = old;
            const std::string fresh = random_bytes(50 * 100'000, 3);
            // Each write starts halfway into its fiftieth of the file. At 1 GiB a fiftieth is
            // 21,474,836 bytes, so the first two start at 10,737,418 and 32,212,254. Equal lengths
            // leave the bytes between them at their offsets.
            for (std::size_t i = 0; i < 50; ++i) out.replace(n / 50 * i + n / 100, 100'000, fresh, i * 100'000, 100'000);
            return out;
        }
        case Change::move_64mib: {
            // Files under 256 MiB move a quarter of their size instead, so the block fits between
            // the two cut points.
            const std::size_t block = std::min<std::size_t>(64U << 20U, n / 4);
            const std::size_t from = n / 4;
            std::string out = old.substr(0, from) + old.substr(from + block);
            // The position is counted in the file already shortened by the block. At 1 GiB, the
            // block leaves 256 MiB and goes in at 704 MiB, ending at 768 MiB; from there on, each
            // byte is back at its old offset.
            out.insert(n * 3 / 4 - block, old, from, block);
            return out;
        }
        case Change::different:
            return random_bytes(n, 4);
    }
    return old;
}

// Feeds the stream 1 MiB at a time, the last piece possibly shorter, and passes finish() the same
// callback, so the result holds what both hand over, in order.
std::vector<Chunk> cut(const std::string& bytes, const ChunkParams& params, bool hash) {
    ChunkStream stream(params, hash);
    std::vector<Chunk> chunks;
    const auto keep = [&chunks](const Chunk& c) { chunks.push_back(c); };
    constexpr std::size_t PIECE = 1U << 20U;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = 0; at < bytes.size(); at += PIECE) stream.feed(data + at, std::min(PIECE, bytes.size() - at), keep);
    stream.finish(keep);
    return chunks;
}

void Throughput(benchmark::State& state) {
    const bool hash = state.range(0) != 0;
    // Fetched before the loop, so making the file is not timed.
    const std::string& bytes = old_file();
    std::size_t chunks = 0;
    for (auto _ : state) {
        chunks = cut(bytes, CHUNK_PARAMS, hash).size();
        benchmark::DoNotOptimize(chunks);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["chunks"] = static_cast<double>(chunks);
    state.SetLabel(hash ? "boundaries and chunk hashes" : "boundaries only");
}
// Rates use wall time, while the CPU column covers the whole process.
BENCHMARK(Throughput)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// Minimum, average and maximum size, each four times the one before; each row doubles the last.
// The first argument of DeltaBytes indexes this table, so a new row also needs its number in
// ArgsProduct.
const ChunkParams CANDIDATES[] = {
    {1U << 10U, 4U << 10U, 16U << 10U},
    {2U << 10U, 8U << 10U, 32U << 10U},
    {4U << 10U, 16U << 10U, 64U << 10U},
    {8U << 10U, 32U << 10U, 128U << 10U},
    {16U << 10U, 64U << 10U, 256U << 10U},
};

void DeltaBytes(benchmark::State& state) {
    const ChunkParams& params = CANDIDATES[state.range(0)];
    const auto change = static_cast<Change>(state.range(1));
    // Old and new file are cut with the same parameters and with hashes, outside the timed loop.
    const std::vector<Chunk> old_chunks = cut(old_file(), params, true);
    const std::string next = changed(change);
    const EncodedIndex encoded = encode_chunk_index(ChunkIndex{params, next.size(), cut(next, params, true)});
    const IndexTop top = *parse_index_top(encoded.top);
    // Serves list ranges from memory in place of a server. It holds encoded by reference, so
    // encoded must outlive the loop.
    const ChunkListFetch from_list = [&encoded](const ListRange& range) -> std::optional<std::string> {
        return encoded.list.substr(range.offset, range.length);
    };
    // Declared outside the loop because the counters below read the last pass's results.
    std::optional<ResolvedIndex> resolved;
    DeltaPlan plan;
    for (auto _ : state) {
        resolved = resolve_chunk_index(top, old_chunks, from_list);
        plan = plan_delta(resolved->index, LocalChunks(old_chunks), params.avg_bytes);
        benchmark::DoNotOptimize(plan.fetch_bytes);
    }
    // Counts the index top and just the parts of the list that were asked for, not the whole list.
    const std::uint64_t index_bytes = encoded.top.size() + resolved->list_bytes_fetched;
    state.counters["fetched_MB"] = static_cast<double>(plan.fetch_bytes + index_bytes) / 1e6;
    state.counters["index_KB"] = static_cast<double>(index_bytes) / 1e3;
    state.counters["top_KB"] = static_cast<double>(encoded.top.size()) / 1e3;
    // The extra one is the request for the index top.
    state.counters["requests"] = static_cast<double>(plan.requests + resolved->list_requests + 1);
    // Indexed by the second argument, so the order must follow the enumerators of Change.
    static const char* const NAMES[] = {"one byte", "1000 bytes inserted", "5 MB in 50 places", "64 MiB moved",
                                        "wholly different"};
    state.SetLabel(std::to_string(params.min_bytes >> 10U) + "/" + std::to_string(params.avg_bytes >> 10U) + "/" +
                   std::to_string(params.max_bytes >> 10U) + " KiB, " + NAMES[state.range(1)]);
}
BENCHMARK(DeltaBytes)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3, 4}})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
