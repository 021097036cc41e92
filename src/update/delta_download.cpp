// The delta's requests go through the download thread's own connection, one at a time: the index's
// top (a whole GET under the file's address scheme with its signed SHA-256 as the version query),
// the ranges of the chunk list the old copy does not give (resolve_chunk_index), and one
// single-range GET per fetched run on the file's own address. Chunks are taken from a reply
// into one chunk-sized buffer and reach the ".part" only when their hash matches, so the ".part"
// never holds a byte the index did not vouch for, whatever stops the build; the memory it costs is
// that buffer, the index and the plan.
#include "update/delta_download.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <semaphore>
#include <string>
#include <system_error>
#include <vector>

#include "net/curl_failure.hpp"
#include "net/curl_pace.hpp"
#include "net/trust_fallback.hpp"
#include "platform/platform.hpp"
#include "update/chunking.hpp"
#include "update/delta_plan.hpp"
#include "update/file_request.hpp"
#include "update/resume.hpp"
#include "update/update_failure.hpp"

namespace veyra::update {

namespace {

// The old copy is cut through a buffer of this size.
constexpr std::size_t OLD_READ_BYTES = 1U << 20U;
// What the build reads from the old copy and writes to the ".part" at once, at least.
constexpr std::size_t BLOCK_BYTES = 1U << 20U;
// Deltas built at once. Each holds the old copy's chunks and the new file's index (about 6 MB each
// for 4 GiB) and reads its old copy from end to end: two keep a pass of many large files within
// the memory budget, and the disk no busier than it can serve, while the other download threads
// go on with other files.
constexpr std::ptrdiff_t DELTAS_AT_ONCE = 2;

// Held while a delta cuts its old copy and builds its file.
class DeltaSlot {
public:
    DeltaSlot() { slots().acquire(); }
    ~DeltaSlot() { slots().release(); }
    DeltaSlot(const DeltaSlot&) = delete;
    DeltaSlot& operator=(const DeltaSlot&) = delete;

private:
    static std::counting_semaphore<DELTAS_AT_ONCE>& slots() {
        // Never destroyed: a download thread may still hold a slot while the process ends.
        static auto& shared = *new std::counting_semaphore<DELTAS_AT_ONCE>(DELTAS_AT_ONCE);
        return shared;
    }
};

std::string sha256_hex(const std::string& bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[digest[i] >> 4U];
        text += HEX[digest[i] & 0xFU];
    }
    return text;
}

// What every request of the delta keeps track of.
struct Exchange {
    net::TransferPace pace;
    std::uint64_t* network = nullptr;
    std::optional<std::uint64_t> range_start;  // from the reply's Content-Range
    bool stalled = false;
    std::array<char, CURL_ERROR_SIZE> error_text{};

    explicit Exchange(const DeltaJob& job) : pace(*job.options), network(job.network_bytes) {}
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        exchange->range_start.reset();
    } else if (const std::optional<std::string_view> value = header_value(line, "Content-Range")) {
        exchange->range_start = content_range_start(*value);
    }
    return net::pace_on_header(data, size, count, &exchange->pace);
}

int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
    auto* exchange = static_cast<Exchange*>(user);
    if (exchange->pace.keeps_going(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(ulnow))) return 0;
    exchange->stalled = true;
    return 1;
}

using BodyFunction = std::size_t (*)(char*, std::size_t, std::size_t, void*);

// One GET of `url` (with `range` when not null); the reply's status goes to `status`.
CURLcode perform(const DeltaJob& job, Exchange& exchange, void* body_data, BodyFunction on_body,
                 const std::string& url, const char* range, long& status) {
    CURL* h = job.handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_RANGE, range);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, exchange.error_text.data());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, body_data);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &exchange);
    net::pace_connection_setup(h, &exchange.pace);
    // A refused chain ends before any byte of the reply: only the pace starts again.
    const CURLcode code = net::perform_with_trust_fallback(h, job.options->tls.get(), job.options->fallback.get(), url,
                                                           [&exchange] { exchange.pace.restart(); });
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(h, CURLOPT_RANGE, nullptr);
    status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    return code;
}

// ---- the index ----

// A body taken whole into memory, up to a limit.
struct SmallBody {
    Exchange& exchange;
    std::uint64_t limit = 0;
    std::string bytes;
    bool too_large = false;
};

std::size_t on_small_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<SmallBody*>(user);
    const std::size_t n = size * count;
    *body->exchange.network += n;
    if (n > body->limit - body->bytes.size()) {
        body->too_large = true;
        return 0;
    }
    body->bytes.append(data, n);
    return n;
}

std::string failure_text(const Exchange& exchange, CURLcode code) {
    return exchange.error_text[0] != '\0' ? std::string(exchange.error_text.data()) : curl_easy_strerror(code);
}

// The index's top, checked against its signed SHA-256 and size.
IndexTop fetch_index_top(const DeltaJob& job) {
    if (job.index.size > MAX_INDEX_TOP_BYTES) throw DeltaUnavailable("indice assinado grande demais");
    const FileRequest request =
        file_request(job.base, std::string(job.rel) + std::string(INDEX_SUFFIX), job.index.sha256_hex);
    Exchange exchange(job);
    SmallBody body{exchange, job.index.size, {}, false};
    long status = 0;
    const CURLcode code = perform(job, exchange, &body, on_small_body, request.url(), nullptr, status);
    if (body.too_large) throw DeltaUnavailable("indice maior que o assinado");
    if (code != CURLE_OK) throw DeltaUnavailable("indice nao baixou: " + failure_text(exchange, code));
    if (status != 200) throw DeltaUnavailable("indice respondeu HTTP " + std::to_string(status));
    if (body.bytes.size() != job.index.size) throw DeltaUnavailable("indice de outro tamanho que o assinado");
    if (sha256_hex(body.bytes) != job.index.sha256_hex) throw DeltaUnavailable("indice nao confere com a assinatura");
    std::optional<IndexTop> top = parse_index_top(body.bytes);
    if (!top) throw DeltaUnavailable("indice ilegivel");
    if (top->file_size > job.max_file_bytes) throw DeltaUnavailable("indice descreve um arquivo grande demais");
    return std::move(*top);
}

// One range of the chunk list, exactly; nullopt for anything else (resolve_chunk_index then gives
// the delta up).
std::optional<std::string> fetch_list_range(const DeltaJob& job, const std::string& url, const ListRange& range) {
    if (range.length == 0) return std::string();
    const std::string asked = std::to_string(range.offset) + "-" + std::to_string(range.offset + range.length - 1);
    Exchange exchange(job);
    SmallBody body{exchange, range.length, {}, false};
    long status = 0;
    const CURLcode code = perform(job, exchange, &body, on_small_body, url, asked.c_str(), status);
    if (code != CURLE_OK || status != 206 || exchange.range_start != range.offset || body.bytes.size() != range.length) {
        return std::nullopt;
    }
    return std::move(body.bytes);
}

// ---- the build ----

struct Builder {
    const DeltaJob& job;
    HeldPart& part;
    const ChunkIndex& index;
    FileDigests& digests;
    // One chunk: at most the index's largest.
    std::unique_ptr<unsigned char[]> buffer{new unsigned char[index.params.max_bytes]};
    // Chunks of the old copy are read a block at a time, and checked chunks reach the ".part" a
    // block at a time: a system call per chunk of a few KiB would cost more than the hashing.
    const std::size_t block_bytes = std::max<std::size_t>(BLOCK_BYTES, index.params.max_bytes);
    std::unique_ptr<unsigned char[]> block{new unsigned char[block_bytes]};
    std::unique_ptr<char[]> pending{new char[block_bytes]};
    std::size_t pending_bytes = 0;  // checked, not yet written
    std::size_t next = 0;           // the first chunk not yet landed

    // Takes chunk `next`, whose hash matched, towards the ".part" and folds it into the digests.
    // False when the ".part" cannot be written. Never throws: it runs inside libcurl's callbacks too.
    bool land(const unsigned char* data, std::size_t n) noexcept {
        if (pending_bytes + n > block_bytes && !flush()) return false;
        std::memcpy(pending.get() + pending_bytes, data, n);
        pending_bytes += n;
        fold(data, n);
        ++next;
        return true;
    }

    // Writes the chunks landed so far; whatever stops the build, the ".part" then holds every
    // chunk that matched, for the whole-file download or the next run to continue.
    bool flush() noexcept {
        try {
            if (pending_bytes > 0) part.append(pending.get(), pending_bytes);
            pending_bytes = 0;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    void fold(const unsigned char* data, std::size_t n) {
        digests.crc = libdeflate_crc32(digests.crc, data, n);
        EVP_DigestUpdate(digests.sha, data, n);
    }

    [[noreturn]] void cannot_write() {
        pending_bytes = 0;
        part.discard();
        throw IOError("nao foi possivel gravar " + std::string(job.rel) + ".part");
    }

};

// Reads `n` bytes from `offset` through `read_at` into `into`; false when they cannot all be read.
template <typename ReadAt>
bool read_exactly(ReadAt&& read_at, std::uint64_t offset, char* into, std::size_t n) {
    std::size_t got = 0;
    while (got < n) {
        const std::optional<std::size_t> piece = read_at(offset + got, into + got, n - got);
        if (!piece || *piece == 0) return false;
        got += *piece;
    }
    return true;
}

// Keeps the chunks of a ".part" from before that match the index, in order, up to the first that
// does not or is cut short; the ".part" is cut there, and the build goes on from that chunk.
void keep_checked_prefix(Builder& b, std::uint64_t kept) {
    const auto read_part = [&b](std::uint64_t offset, char* into, std::size_t n) -> std::optional<std::size_t> {
        try {
            return b.part.file.read_at(offset, into, n);
        } catch (const std::system_error&) {
            return std::nullopt;
        }
    };
    std::uint64_t checked = 0;
    while (b.next < b.index.chunks.size()) {
        const Chunk& chunk = b.index.chunks[b.next];
        if (chunk.offset + chunk.length > kept) break;
        if (!read_exactly(read_part, chunk.offset, reinterpret_cast<char*>(b.buffer.get()), chunk.length) ||
            chunk_hash(b.buffer.get(), chunk.length) != chunk.hash) {
            break;
        }
        b.fold(b.buffer.get(), chunk.length);
        ++b.next;
        checked += chunk.length;
    }
    try {
        b.part.file.cut_to(checked);
    } catch (const std::system_error&) {
        b.cannot_write();
    }
}

// The body of one range request: chunks checked as they complete.
struct RangeBody {
    Exchange& exchange;
    Builder& builder;
    std::size_t end = 0;         // one past the run's last chunk
    std::uint64_t start = 0;     // the first byte asked
    std::size_t filled = 0;      // bytes of chunk builder.next in the buffer
    bool decided = false;
    bool ranged = false;         // a 206 from the first byte asked
    bool unwritable = false;
    bool bad_chunk = false;
    CURL* handle = nullptr;

    void decide() {
        decided = true;
        long status = 0;
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        ranged = status == 206 && exchange.range_start == start;
    }
};

std::size_t on_range_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* body = static_cast<RangeBody*>(user);
    std::size_t n = size * count;
    *body->exchange.network += n;
    if (!body->decided) body->decide();
    if (!body->ranged) return 0;
    Builder& b = body->builder;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    while (n > 0) {
        // More than was asked: everything asked has landed, the rest is not needed.
        if (b.next >= body->end) return 0;
        const Chunk& chunk = b.index.chunks[b.next];
        const std::size_t take = std::min<std::size_t>(n, chunk.length - body->filled);
        std::memcpy(b.buffer.get() + body->filled, bytes, take);
        body->filled += take;
        bytes += take;
        n -= take;
        if (body->filled < chunk.length) break;
        body->filled = 0;
        if (chunk_hash(b.buffer.get(), chunk.length) != chunk.hash) {
            body->bad_chunk = true;
            return 0;
        }
        if (!b.land(b.buffer.get(), chunk.length)) {
            body->unwritable = true;
            return 0;
        }
    }
    // Fetched chunks go to disk as they come: a run killed now must not fetch them again.
    if (!b.flush()) {
        body->unwritable = true;
        return 0;
    }
    return size * count;
}

// Fetches the chunks from `b.next` to `end` with one range request; a chunk that fails its hash has
// the rest of the run asked for once more, and a second failure gives the delta up.
void fetch_chunks(Builder& b, std::size_t end) {
    const FileRequest request = file_request(b.job.base, b.job.rel, b.job.want);
    const std::string url = request.url();
    int failures = 0;
    while (b.next < end) {
        const std::uint64_t from = b.index.chunks[b.next].offset;
        const Chunk& last = b.index.chunks[end - 1];
        const std::string range = std::to_string(from) + "-" + std::to_string(last.offset + last.length - 1);
        Exchange exchange(b.job);
        RangeBody body{exchange, b, end, from};
        body.handle = b.job.handle;
        long status = 0;
        const CURLcode code = perform(b.job, exchange, &body, on_range_body, url, range.c_str(), status);
        if (!body.decided) body.decide();
        if (body.unwritable) b.cannot_write();
        if (!body.ranged) {
            throw DeltaUnavailable(status == 200 ? std::string("o servidor ignorou o pedido de trecho (HTTP 200)")
                                                 : "pedido de trecho respondeu HTTP " + std::to_string(status));
        }
        if (b.next >= end) return;
        if (body.bad_chunk || code == CURLE_OK) {
            // A chunk that does not match, or a reply that ended before the run did.
            if (++failures >= 2) throw DeltaUnavailable("trecho nao confere com o indice duas vezes");
            continue;
        }
        net::raise_transfer_failure(code, net::TransferOutcome{exchange.stalled, false, 0}, exchange.error_text.data());
    }
}

// Copies the run's chunks from `b.next` on out of the old copy, each checked against the index;
// from the first that does not match (the old copy changed since it was cut) the rest is fetched.
void copy_chunks(Builder& b, platform::FileReader& old, const DeltaRun& run) {
    const std::size_t end = run.first_chunk + run.chunk_count;
    const auto read_old = [&old](std::uint64_t offset, char* into, std::size_t n) { return old.read_at(offset, into, n); };
    const std::vector<Chunk>& chunks = b.index.chunks;
    while (b.next < end) {
        // As many whole chunks as the block holds, read at once (it holds the largest chunk).
        const std::size_t first = b.next;
        std::size_t last = first;
        std::size_t bytes = 0;
        while (last < end && bytes + chunks[last].length <= b.block_bytes) bytes += chunks[last++].length;
        const std::uint64_t source = run.source_offset + (chunks[first].offset - run.offset);
        if (!read_exactly(read_old, source, reinterpret_cast<char*>(b.block.get()), bytes)) {
            fetch_chunks(b, end);
            return;
        }
        for (std::size_t i = first; i < last; ++i) {
            const unsigned char* data = b.block.get() + (chunks[i].offset - chunks[first].offset);
            if (chunk_hash(data, chunks[i].length) != chunks[i].hash) {
                fetch_chunks(b, end);
                return;
            }
            if (!b.land(data, chunks[i].length)) b.cannot_write();
        }
    }
}

}  // namespace

void build_by_delta(const DeltaJob& job, HeldPart& part, std::uint64_t kept, FileDigests& digests) {
    const IndexTop top = fetch_index_top(job);
    const DeltaSlot slot;
    std::optional<std::vector<Chunk>> old_chunks;
    {
        const std::unique_ptr<unsigned char[]> buffer(new unsigned char[OLD_READ_BYTES]);
        old_chunks = chunk_local_file(job.old_copy, top.params, buffer.get(), OLD_READ_BYTES);
    }
    if (!old_chunks) throw DeltaUnavailable("copia local ilegivel");
    // Only the groups of the chunk list the old copy lacks are fetched, each checked by the top.
    const std::string list_url =
        file_request(job.base, std::string(job.rel) + std::string(CHUNK_LIST_SUFFIX), job.index.sha256_hex).url();
    std::size_t list_fetches = 0;
    bool list_failed = false;
    std::optional<ResolvedIndex> resolved =
        resolve_chunk_index(top, *old_chunks, [&](const ListRange& range) {
            ++list_fetches;
            std::optional<std::string> bytes = fetch_list_range(job, list_url, range);
            list_failed = list_failed || !bytes;
            return bytes;
        });
    if (!resolved) {
        // Given up before any fetch: none of the new file's groups is in the old copy.
        if (list_fetches == 0) throw DeltaUnavailable("nada da copia local serve ao arquivo novo");
        throw DeltaUnavailable(list_failed ? "lista de trechos do indice nao baixou"
                                           : "lista de trechos do indice nao confere com o topo");
    }
    const ChunkIndex& index = resolved->index;
    // Runs of local chunks shorter than about one chunk between two fetches cost a request each.
    const DeltaPlan plan = plan_delta(index, LocalChunks(std::move(*old_chunks)), index.params.avg_bytes);
    old_chunks.reset();
    if (plan.local_bytes == 0) throw DeltaUnavailable("nada da copia local serve ao arquivo novo");
    platform::FileReader old(job.old_copy);
    if (!old.is_open()) throw DeltaUnavailable("copia local ilegivel");
    if (job.on_start) job.on_start();

    Builder b{job, part, index, digests};
    keep_checked_prefix(b, kept);
    // Runs in order, each from the first of its chunks not yet in the ".part".
    try {
        for (const DeltaRun& run : plan.runs) {
            const std::size_t end = run.first_chunk + run.chunk_count;
            if (end <= b.next) continue;
            if (run.local) {
                copy_chunks(b, old, run);
            } else {
                fetch_chunks(b, end);
            }
        }
    } catch (...) {
        b.flush();
        throw;
    }
    if (!b.flush()) b.cannot_write();
    if (b.next != index.chunks.size() || part.file.size() != index.file_size) {
        throw DeltaUnavailable("o arquivo refeito nao ficou completo");
    }
}

}  // namespace veyra::update
