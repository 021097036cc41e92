/*
 * Turns a new file's chunk index and an old copy's chunks into the ordered runs that rebuild the
 * new file. The old copy is read and cut first, its chunks are then sorted for binary search, and
 * each target chunk is looked up among them. The resulting runs are joined in two passes, the
 * second absorbing short copies between fetches, and totals are counted last.
 */
#include "update/delta_plan.hpp"

#include <algorithm>

#include "platform/platform.hpp"

namespace veyra::update {

namespace {

// Offset breaks ties, so equal chunks sit together with the earliest one first; find relies on
// this order.
bool before(const Chunk& a, const Chunk& b) {
    if (a.hash != b.hash) return a.hash < b.hash;
    if (a.length != b.length) return a.length < b.length;
    return a.offset < b.offset;
}

// Appends `run`, joined with the last run when both are fetches, or both copies from consecutive
// places of the old copy.
void append_run(std::vector<DeltaRun>& runs, const DeltaRun& run) {
    DeltaRun* last = runs.empty() ? nullptr : &runs.back();
    // Source offsets matter only for copies: 100 bytes from 400 join a run copied from 500, but
    // not one from 600. A joined run keeps its first chunk's index.
    const bool joins = last != nullptr && last->local == run.local &&
                       (!run.local || last->source_offset + last->length == run.source_offset);
    if (!joins) {
        runs.push_back(run);
        return;
    }
    last->length += run.length;
    last->chunk_count += run.chunk_count;
}

}  // namespace

LocalChunks::LocalChunks(std::vector<Chunk> chunks) : by_hash_(std::move(chunks)) {
    std::sort(by_hash_.begin(), by_hash_.end(), before);
}

const Chunk* LocalChunks::find(const Chunk& wanted) const {
    Chunk probe = wanted;
    // Offset 0 sorts no later than any equal chunk, so the search lands on the earliest duplicate.
    probe.offset = 0;
    const auto found = std::lower_bound(by_hash_.begin(), by_hash_.end(), probe, before);
    if (found == by_hash_.end() || found->hash != wanted.hash || found->length != wanted.length) return nullptr;
    return &*found;
}

std::optional<std::vector<Chunk>> chunk_local_file(const std::filesystem::path& path, const ChunkParams& params,
                                            unsigned char* buffer, std::size_t buffer_bytes) {
    platform::FileReader reader(path);
    if (!reader.is_open()) return std::nullopt;
    ChunkStream stream(params, true);
    std::vector<Chunk> chunks;
    const auto keep = [&chunks](const Chunk& chunk) { chunks.push_back(chunk); };
    for (;;) {
        const std::optional<std::size_t> got = reader.read(reinterpret_cast<char*>(buffer), buffer_bytes);
        if (!got) return std::nullopt;
        if (*got == 0) break;
        stream.feed(buffer, *got, keep);
    }
    stream.finish(keep);
    return chunks;
}

DeltaPlan plan_delta(const ChunkIndex& target, const LocalChunks& local, std::uint64_t merge_gap) {
    // Runs are joined as the chunks come: a plan holds a few entries per change, not one per chunk.
    std::vector<DeltaRun> found;
    for (std::size_t i = 0; i < target.chunks.size(); ++i) {
        const Chunk& chunk = target.chunks[i];
        const Chunk* old = local.find(chunk);
        append_run(found, DeltaRun{old != nullptr, chunk.offset, chunk.length, old != nullptr ? old->offset : chunk.offset, i, 1});
    }
    // A short local stretch (copies in a row) between two fetches is fetched with them.
    DeltaPlan plan;
    for (std::size_t i = 0; i < found.size();) {
        if (!found[i].local) {
            append_run(plan.runs, found[i++]);
            continue;
        }
        std::size_t end = i;
        std::uint64_t stretch = 0;
        while (end < found.size() && found[end].local) stretch += found[end++].length;
        // A stretch at either end of the file stays local, having a fetch on one side at most.
        // With a gap of 100, fetch 50, copies 30 and 40, fetch 20 become one fetch of 140; a
        // stretch of exactly 100 stays local.
        const bool fetched = i > 0 && end < found.size() && stretch < merge_gap;
        for (; i < end; ++i) {
            DeltaRun run = found[i];
            if (fetched) {
                run.local = false;
                run.source_offset = run.offset;
            }
            append_run(plan.runs, run);
        }
    }
    // Counted after merging, so absorbed copies count as fetched bytes.
    for (const DeltaRun& run : plan.runs) {
        if (run.local) {
            plan.local_bytes += run.length;
        } else {
            plan.fetch_bytes += run.length;
            ++plan.requests;
        }
    }
    return plan;
}

}  // namespace veyra::update
