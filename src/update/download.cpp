// One client file from the update server: streamed into "<target>.part" while its CRC-32 and
// SHA-256 are computed, and moved over the target only when both match. Each download thread
// keeps one connection for its next files.
//
// Threads: download threads of a pass, several at once; each touches only its own connection,
// temporary file and target.
#include <curl/curl.h>
#include <libdeflate.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "base/thread_slot.hpp"
#include "net/curl_failure.hpp"
#include "net/curl_pace.hpp"
#include "net/failure.hpp"
#include "platform/platform.hpp"
#include "update/crc_text.hpp"
#include "update/file_request.hpp"
#include "update/local_path.hpp"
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

// Everything one attempt receives.
struct BodySink {
    CURL* handle = nullptr;
    std::filesystem::path part;
    std::ofstream out;
    bool opened = false;
    bool write_failed = false;
    long status = 0;
    std::uint32_t crc = 0;
    EVP_MD_CTX* sha = fresh_thread_digest();
    char* buffer = thread_write_buffer();
    std::size_t buffered = 0;

    net::TransferPace pace;
    bool stalled = false;
    std::uint64_t received = 0;
    bool too_large = false;

    std::uint64_t max_bytes = 0;

    BodySink(const net::RequestOptions& options, std::uint64_t max_file_bytes)
        : pace(options), max_bytes(max_file_bytes) {}

    bool open() {
        // Unbuffered: the pieces are gathered in `buffer` already.
        out.rdbuf()->pubsetbuf(nullptr, 0);
        out.open(part, std::ios::binary | std::ios::trunc);
        opened = true;
        return static_cast<bool>(out);
    }

    // Writes what is gathered, opening the file first when nothing has been written yet.
    bool flush() {
        if (!opened && !open()) return false;
        if (buffered > 0) out.write(buffer, static_cast<std::streamsize>(buffered));
        buffered = 0;
        return static_cast<bool>(out);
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
    if (sink->status == 0) curl_easy_getinfo(sink->handle, CURLINFO_RESPONSE_CODE, &sink->status);
    // Another status: the body is read to its end and dropped, so the connection stays usable.
    if (sink->status != 200) return n;
    if (n > sink->max_bytes - sink->received) {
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
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, net::pace_on_header);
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

void remove_quietly(const std::filesystem::path& path) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void attempt(std::uint64_t owner, const net::RequestOptions& options, std::uint64_t max_file_bytes,
             const FileRequest& request, const std::filesystem::path& target, const std::filesystem::path& part,
             const std::string& rel, const std::string& want, const SignedMap* signed_map) {
    CURL* h = thread_connection(owner, options);
    BodySink sink(options, max_file_bytes);
    sink.handle = h;
    sink.part = part;
    const std::string url = request.url();
    std::array<char, CURL_ERROR_SIZE> error_text{};
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &sink.pace);
    net::pace_connection_setup(h, &sink.pace);
    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    // A body cut short leaves nothing behind: bytes no check has passed must not wait under the
    // name that a later rename moves into place. That holds for an older ".part" of this name
    // too, even when none of this body had reached the file yet.
    const auto discard = [&sink, &part] {
        if (!sink.opened && sink.received == 0) return;
        sink.out.close();
        remove_quietly(part);
    };
    if (code != CURLE_OK) {
        discard();
        if (sink.write_failed) throw IOError("nao foi possivel gravar " + platform::path_to_utf8(part));
        net::raise_transfer_failure(code, net::TransferOutcome{sink.stalled, sink.too_large, max_file_bytes},
                                    error_text.data());
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) throw IOError("HTTP " + std::to_string(status) + " em " + rel);
    const bool written = sink.flush();
    sink.out.close();
    if (!written || !sink.out) {
        remove_quietly(part);
        throw IOError("nao foi possivel gravar " + platform::path_to_utf8(part));
    }

    if (!want.empty() && crc_text(sink.crc) != want) {
        remove_quietly(part);
        throw IOError("crc diferente do manifesto em " + rel);
    }
    const std::string sha = digest_hex(sink.sha);
    const auto signed_entry = signed_map == nullptr ? SignedMap::const_iterator() : signed_map->find(rel);
    if (signed_map == nullptr || signed_entry == signed_map->end() || signed_entry->second != sha) {
        remove_quietly(part);
        throw IOError("arquivo nao confere com a assinatura do release: " + rel);
    }
    platform::atomic_replace(part, target);
}

}  // namespace

void UpdateWorker::_download_one(const std::string& base, const std::string& rel, const std::string& want) {
    const std::filesystem::path target = rel_to_local(settings_.root, rel, settings_.name_rule);
    std::filesystem::create_directories(target.parent_path());
    std::filesystem::path part = target;
    part += ".part";
    const std::shared_ptr<const SignedMap> signed_map = _assinados;

    std::exception_ptr last;
    std::string logged_address = base;
    for (int attempt_number = 0; attempt_number < 2; ++attempt_number) {
        try {
            const FileRequest request = file_request(base, rel, want);
            logged_address = request.logged_address;
            attempt(instance_, settings_.options, settings_.max_file_bytes, request, target, part, rel, want,
                    signed_map.get());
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

}  // namespace veyra::update
