// One client file from the update server: streamed into "<target>.part" while its CRC-32 and
// SHA-256 are computed, and moved over the target only when both match. A ".part" long enough to
// be worth it (left by a cut attempt of this run or by an earlier run) is continued with a range
// request instead of fetched again, when its record says it was started for the same CRC; its
// bytes are folded into both digests from disk first, so the checks still cover the whole file.
// The ".part" is held (platform::PartFile) from before the first request to the rename, so no
// other download reaches it under another name, and what is renamed is what was checked. A file
// with a signed chunk index and an old copy is first rebuilt from that copy and the chunks it lacks
// (update/delta_download.hpp), into the same held ".part" and through the same checks. Each
// download thread keeps one connection for its next files.
//
// Threads: download threads of a pass, several at once; each touches only its own connection,
// temporary file and target.
#include "update/download.hpp"

#include <curl/curl.h>
#include <libdeflate.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "base/thread_slot.hpp"
#include "net/curl_failure.hpp"
#include "net/curl_pace.hpp"
#include "net/failure.hpp"
#include "net/trust_fallback.hpp"
#include "platform/platform.hpp"
#include "update/crc_text.hpp"
#include "update/delta_download.hpp"
#include "update/file_request.hpp"
#include "update/held_part.hpp"
#include "update/local_path.hpp"
#include "update/part_record.hpp"
#include "update/resume.hpp"
#include "update/update_failure.hpp"
#include "update/worker.hpp"

namespace veyra::update {

namespace {

// The body is gathered in one buffer per download thread and goes to disk in pieces of this
// size, so a small file costs one write and a large one a write per piece instead of one per
// piece that libcurl hands over. The buffer is kept for the thread's next files: 32 threads
// taking a fresh one per file cost more in allocation and page faults than a small file costs to
// write.
constexpr std::size_t WRITE_PIECE_BYTES = 256U * 1024U;
// What libcurl hands over per call; larger pieces cost fewer calls on fast links.
constexpr long RECEIVE_BUFFER_BYTES = 256L * 1024L;

using CurlHandle = std::unique_ptr<CURL, void (*)(CURL*)>;

// A thread's connection, and the worker it was set up for (its TLS settings live there).
struct ConnectionSlot {
    CurlHandle handle{nullptr, curl_easy_cleanup};
    std::uint64_t owner = 0;
};
// The calling thread's connection, closed when the thread ends.
ConnectionSlot& thread_slot() {
    static ThreadSlot<ConnectionSlot>& slots = *new ThreadSlot<ConnectionSlot>();
    return slots.get();
}

// Fetched once: the implicit fetch behind EVP_sha256() costs a provider lookup per file.
const EVP_MD* sha256_method() {
    static EVP_MD* const method = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    return method;
}

// The calling thread's SHA-256 state, started afresh for each attempt.
struct DigestContext {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx{EVP_MD_CTX_new(), EVP_MD_CTX_free};
};
EVP_MD_CTX* fresh_thread_digest() {
    static ThreadSlot<DigestContext>& digests = *new ThreadSlot<DigestContext>();
    EVP_MD_CTX* ctx = digests.get().ctx.get();
    const EVP_MD* method = sha256_method();
    if (ctx == nullptr || method == nullptr || EVP_DigestInit_ex(ctx, method, nullptr) != 1) throw std::bad_alloc();
    return ctx;
}

std::string digest_hex(EVP_MD_CTX* ctx) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx, digest.data(), &length);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    text.reserve(length * 2U);
    for (unsigned int i = 0; i < length; ++i) {
        text += HEX[digest[i] >> 4U];
        text += HEX[digest[i] & 0xFU];
    }
    return text;
}

// The calling thread's write buffer; one attempt at a time uses it.
struct WriteBuffer {
    std::unique_ptr<char[]> bytes{new char[WRITE_PIECE_BYTES]};
};
char* thread_write_buffer() {
    static ThreadSlot<WriteBuffer>& buffers = *new ThreadSlot<WriteBuffer>();
    return buffers.get().bytes.get();
}

// The calling thread's bytes_fetched_by_last_download().
std::uint64_t& thread_fetched_bytes() {
    static ThreadSlot<std::uint64_t>& fetched = *new ThreadSlot<std::uint64_t>();
    return fetched.get();
}

// What one reply's body is for, decided once its head has arrived.
enum class BodyUse {
    undecided,
    whole,    // a 200: the file from its first byte
    rest,     // a 206 that starts where the kept bytes end
    restart,  // a range the server would not serve as asked (416, another start): the kept bytes go
    refused,  // any other status: the attempt fails with it
};

// Everything one request receives.
struct BodySink {
    CURL* handle = nullptr;
    HeldPart& part;
    bool write_failed = false;
    long status = 0;
    std::uint32_t crc = 0;
    EVP_MD_CTX* sha = fresh_thread_digest();
    char* buffer = thread_write_buffer();
    std::size_t buffered = 0;

    // Bytes of the ".part" this request continues (already in crc and sha); 0 for a whole file.
    std::uint64_t kept = 0;
    // Where the reply's Content-Range says its body starts.
    std::optional<std::uint64_t> range_start;
    BodyUse use = BodyUse::undecided;

    net::TransferPace pace;
    bool stalled = false;
    std::uint64_t received = 0;
    bool too_large = false;

    std::uint64_t max_bytes = 0;

    BodySink(const net::RequestOptions& options, std::uint64_t max_file_bytes, HeldPart& held)
        : part(held), pace(options), max_bytes(max_file_bytes) {}

    void start_digests_afresh() {
        crc = 0;
        sha = fresh_thread_digest();
    }

    // Runs inside libcurl's callbacks, so it must not throw.
    void decide() {
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
        if (status == 200) {
            // The server sends the whole file, whatever was asked: the kept bytes are overwritten.
            if (kept > 0) {
                crc = 0;
                if (EVP_DigestInit_ex(sha, sha256_method(), nullptr) != 1) write_failed = true;
                if (!empty_part()) write_failed = true;
            }
            kept = 0;
            use = BodyUse::whole;
        } else if (kept > 0 && status == 206 && range_start == kept) {
            use = BodyUse::rest;
        } else if (kept > 0 && (status == 206 || status == 416)) {
            use = BodyUse::restart;
        } else {
            use = BodyUse::refused;
        }
    }

    [[nodiscard]] bool keeps_body() const { return use == BodyUse::whole || use == BodyUse::rest; }

    bool empty_part() noexcept {
        try {
            part.file.empty();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    // Writes what is gathered.
    bool flush() noexcept {
        try {
            if (buffered > 0) part.append(buffer, buffered);
            buffered = 0;
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    bool keep(const char* data, std::size_t n) {
        while (n > 0) {
            const std::size_t take = std::min(n, WRITE_PIECE_BYTES - buffered);
            std::memcpy(buffer + buffered, data, take);
            buffered += take;
            data += take;
            n -= take;
            if (buffered == WRITE_PIECE_BYTES && !flush()) return false;
        }
        return true;
    }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::size_t n = size * count;
    if (sink->use == BodyUse::undecided) sink->decide();
    if (sink->write_failed) return 0;
    // A body not kept is read to its end and dropped, so the connection stays usable.
    if (!sink->keeps_body()) return n;
    if (n > sink->max_bytes - sink->kept - sink->received) {
        sink->too_large = true;
        return 0;
    }
    sink->received += n;
    if (!sink->keep(data, n)) {
        sink->write_failed = true;
        return 0;
    }
    sink->crc = libdeflate_crc32(sink->crc, data, n);
    EVP_DigestUpdate(sink->sha, data, n);
    return n;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const std::string_view line(data, size * count);
    // Each reply's head begins with its status line; an interim reply's head comes first.
    if (line.starts_with("HTTP/")) {
        sink->range_start.reset();
    } else if (const std::optional<std::string_view> value = header_value(line, "Content-Range")) {
        sink->range_start = content_range_start(*value);
    }
    return net::pace_on_header(data, size, count, &sink->pace);
}

// The time limit bounds each read; a trickle inside it is ended by the rate floor (net::TransferPace).
int on_progress(void* user, curl_off_t /*dltotal*/, curl_off_t dlnow, curl_off_t /*ultotal*/, curl_off_t ulnow) {
    auto* sink = static_cast<BodySink*>(user);
    if (sink->pace.keeps_going(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(ulnow))) return 0;
    sink->stalled = true;
    return 1;
}

CURL* thread_connection(std::uint64_t owner, const net::RequestOptions& options) {
    ConnectionSlot& conn = thread_slot();
    if (conn.handle && conn.owner == owner) return conn.handle.get();
    net::ensure_curl_ready();
    CurlHandle handle(curl_easy_init(), curl_easy_cleanup);
    if (!handle) throw net::ConnectionError("cannot start an HTTP exchange");
    CURL* h = handle.get();
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Straight to the update server: the system's proxy settings are not consulted.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(h, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.timeout.count()));
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, RECEIVE_BUFFER_BYTES);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    net::apply_tls(h, options.tls.get());
    conn.handle = std::move(handle);
    conn.owner = owner;
    return h;
}

void close_thread_connection() {
    ConnectionSlot& conn = thread_slot();
    conn.handle.reset();
    conn.owner = 0;
}

// Holds the ".part" for one attempt. Another download holding it (the same file under another
// name: a short name, a case or a link that no spelling rule folds) fails this attempt, and what
// it holds is left alone.
platform::PartFile hold_part(const std::filesystem::path& part, const std::string& rel) {
    try {
        return platform::PartFile(part);
    } catch (const platform::PartFileBusy&) {
        throw IOError("outro download grava o mesmo arquivo: " + rel);
    } catch (const std::system_error&) {
        throw IOError("nao foi possivel gravar " + platform::path_to_utf8(part));
    }
}

// What an attempt needs to try a delta first (update/delta_download.hpp).
struct DeltaChance {
    SignedIndex index;
    std::string_view base;
    std::function<void()> on_start;
    // Told why the delta gave way, before the whole-file download goes on.
    std::function<void(const DeltaUnavailable&)> on_fallback;
};

// One attempt at the file, which continues the ".part" when it holds enough to be worth it and
// its record says it was started for `want`. `from_before` is how much of the ".part" predates
// this download: set by the first attempt, and 0 once those bytes are dropped or overwritten.
// With `delta`, the file is first rebuilt from its old copy, and downloaded whole only when that
// gives way. `network_bytes` gains every body byte kept or checked. Returns the size of the file
// put in place.
std::uint64_t attempt(std::uint64_t owner, const net::RequestOptions& options, std::uint64_t max_file_bytes,
                      const FileRequest& request, const std::filesystem::path& target,
                      const std::filesystem::path& part_path, const std::string& rel, const std::string& want,
                      const SignedMap* signed_map, std::optional<std::uint64_t>& from_before,
                      const DeltaChance* delta, std::uint64_t& network_bytes) {
    CURL* h = thread_connection(owner, options);
    const std::string url = request.url();
    HeldPart part{hold_part(part_path, rel), part_record_path(part_path), want};
    const auto drop_part = [&part, &from_before] {
        part.discard();
        from_before = 0;
    };
    const auto cannot_write = [&part_path] {
        return IOError("nao foi possivel gravar " + platform::path_to_utf8(part_path));
    };

    std::uint64_t kept = 0;
    if (worth_continuing(part.file.size(), max_file_bytes)) {
        part.record_present = true;
        part.recorded = read_part_record(part.record) == want;
        if (part.recorded) kept = part.file.size();
    }
    const auto empty_unless_kept = [&] {
        if (kept > 0 || part.file.size() == 0) return;
        try {
            part.file.empty();
        } catch (const std::system_error&) {
            drop_part();
            throw cannot_write();
        }
    };
    empty_unless_kept();

    // Both ways of building the ".part" end here: nothing is renamed that fails either check.
    const auto check_and_publish = [&](std::uint32_t crc, EVP_MD_CTX* sha) {
        // A kept prefix of another version fails here, and the next attempt starts from nothing.
        if (!want.empty() && crc_text(crc) != want) {
            drop_part();
            throw IOError("crc diferente do manifesto em " + rel);
        }
        const std::string sha_hex = digest_hex(sha);
        const auto signed_entry = signed_map == nullptr ? SignedMap::const_iterator() : signed_map->find(rel);
        if (signed_map == nullptr || signed_entry == signed_map->end() || signed_entry->second != sha_hex) {
            drop_part();
            throw IOError("arquivo nao confere com a assinatura do release: " + rel);
        }
        part.publish(target);
    };

    if (delta != nullptr) {
        FileDigests digests{0, fresh_thread_digest()};
        const DeltaJob job{h,         &options,       delta->base,    rel,  want, delta->index,
                           target,    max_file_bytes, delta->on_start, &network_bytes};
        try {
            build_by_delta(job, part, kept, digests);
            const std::uint64_t size = part.file.size();
            check_and_publish(digests.crc, digests.sha);
            return size;
        } catch (const DeltaUnavailable& why) {
            if (delta->on_fallback) delta->on_fallback(why);
        }
        // Whatever the delta left in the ".part" matched the index chunk by chunk: continued whole.
        kept = worth_continuing(part.file.size(), max_file_bytes) && part.recorded ? part.file.size() : 0;
        empty_unless_kept();
    }

    // Two requests at most: a range the server would not serve empties the ".part" and the file
    // is asked for once more, whole, and an answer to a whole request is final.
    for (;;) {
        BodySink sink(options, max_file_bytes, part);
        sink.handle = h;
        if (kept > 0 && !fold_kept_bytes(part.file, kept, sink.crc, sink.sha, sink.buffer, WRITE_PIECE_BYTES)) {
            kept = 0;
            sink.start_digests_afresh();
            if (!sink.empty_part()) {
                drop_part();
                throw cannot_write();
            }
        }
        if (!from_before) from_before = kept;
        sink.kept = kept;
        const std::string range = kept > 0 ? std::to_string(kept) + "-" : std::string();
        std::array<char, CURL_ERROR_SIZE> error_text{};
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_RANGE, range.empty() ? nullptr : range.c_str());
        // A delta on this connection may have left its own callbacks.
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data());
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink);
        net::pace_connection_setup(h, &sink.pace);
        // A refused chain ends before any byte of the reply: only the pace starts again.
        const CURLcode code = net::perform_with_trust_fallback(h, options.tls.get(), options.fallback.get(), url,
                                                               [&sink] { sink.pace.restart(); });
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
        network_bytes += sink.received;
        // A reply without a body byte is decided here.
        if (sink.use == BodyUse::undecided) sink.decide();
        if (sink.use == BodyUse::whole) from_before = 0;

        if (code != CURLE_OK || sink.use == BodyUse::refused) {
            // What reached the ".part" stays when it is enough to continue from: the checks cover
            // those bytes with the rest, before any rename. Anything shorter goes, an older
            // ".part" of this name too, so that no small leftover waits under the name a later
            // rename moves into place.
            const bool sound = !sink.write_failed && !sink.too_large;
            const bool continuable = sound && sink.keeps_body() && sink.kept + sink.received >= RESUME_MIN_BYTES;
            const bool flushed = continuable && sink.flush();
            const bool kept_untouched = sound && sink.received == 0 && sink.kept > 0;
            if (!flushed && !kept_untouched) drop_part();
        }
        if (code != CURLE_OK) {
            if (sink.write_failed) throw cannot_write();
            net::raise_transfer_failure(code, net::TransferOutcome{sink.stalled, sink.too_large, max_file_bytes},
                                        error_text.data());
        }
        if (sink.use == BodyUse::refused) throw IOError("HTTP " + std::to_string(sink.status) + " em " + rel);
        if (sink.use == BodyUse::restart) {
            // Emptied through the handle rather than removed: a ".part" that cannot be removed
            // would otherwise be asked for by the same range again and again.
            if (!sink.empty_part()) {
                drop_part();
                throw cannot_write();
            }
            kept = 0;
            from_before = 0;
            continue;
        }
        if (sink.write_failed || !sink.flush()) {
            drop_part();
            throw cannot_write();
        }

        check_and_publish(sink.crc, sink.sha);
        return sink.kept + sink.received;
    }
}

}  // namespace

void UpdateWorker::_download_one(const std::string& base, const std::string& rel, const std::string& want) {
    const std::filesystem::path target = rel_to_local(settings_.root, rel, settings_.name_rule);
    platform::create_folders(target.parent_path());
    std::filesystem::path part = target;
    part += ".part";
    const std::shared_ptr<const SignedMap> signed_map = _assinados;
    const std::shared_ptr<const SignedIndexMap> indices = _indices;
    std::optional<std::uint64_t> from_before;
    // Taken before any request: once the file is in place, nothing may fail.
    std::uint64_t& fetched = thread_fetched_bytes();
    std::uint64_t network_bytes = 0;
    bool delta_tried = false;

    // Whether the file is rebuilt from its old copy: only with a signed index and an old copy to
    // cut. A release that publishes indexes is told, in the log, why a large file goes whole.
    const auto delta_chance = [&](const std::string& address) -> std::optional<DeltaChance> {
        if (indices == nullptr) return std::nullopt;
        const auto log_fallback = [this, address](const std::exception& why) {
            if (settings_.log) settings_.log("delta indisponivel", &why, address);
        };
        const std::optional<platform::FileStatus> old = platform::file_status(target);
        const auto entry = indices->find(rel);
        if (entry == indices->end()) {
            if (old && old->size >= INDEX_MIN_FILE_BYTES) log_fallback(IOError("o manifesto nao traz indice de " + rel));
            return std::nullopt;
        }
        // A first install has no old copy: the normal case, not worth a line.
        if (!old) return std::nullopt;
        const std::string name = rel.substr(rel.find_last_of('/') + 1);
        return DeltaChance{entry->second, base,
                           [this, name] { queue_->post(StatusText{"Atualizando " + name + " a partir da copia local..."}); },
                           log_fallback};
    };

    std::exception_ptr last;
    std::string logged_address = base;
    for (int attempt_number = 0; attempt_number < 2; ++attempt_number) {
        try {
            const FileRequest request = file_request(base, rel, want);
            logged_address = request.logged_address;
            // Only the first attempt tries a delta: one that fails after it is fetched whole.
            std::optional<DeltaChance> delta;
            if (attempt_number == 0) delta = delta_chance(logged_address);
            delta_tried = delta_tried || delta.has_value();
            const std::uint64_t size =
                attempt(instance_, settings_.options, settings_.max_file_bytes, request, target, part, rel, want,
                        signed_map.get(), from_before, delta ? &*delta : nullptr, network_bytes);
            // A delta's bytes are what it fetched; a whole download's, what it did not find kept.
            fetched = delta_tried ? network_bytes : size - from_before.value_or(0);
            return;
        } catch (...) {
            last = std::current_exception();
            close_thread_connection();
        }
    }
    try {
        std::rethrow_exception(last);
    } catch (const std::exception& failure) {
        if (settings_.log) settings_.log("baixar arquivo", &failure, logged_address);
        throw;
    } catch (...) {
        if (settings_.log) settings_.log("baixar arquivo", nullptr, logged_address);
        throw;
    }
}

std::uint64_t bytes_fetched_by_last_download() {
    return thread_fetched_bytes();
}

}  // namespace veyra::update
