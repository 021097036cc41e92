// The client update end to end: `UpdateWorker::_work` against a manifest and envelope server that
// this program runs on 127.0.0.1, timed from outside, with the in-process reference where there is
// one. bench/update_bench.sh runs it beside the external references (curl, aria2c, the C CRC-32
// program) in the same run and prints the ratios.
//
//   update_bench uptodate --root=DIR [--files=20000] [--runs=11]
//       A client of small files whose verification cache is valid: the time from the manifest
//       reply to `ready`, against a plain stat() pass over the same files, interleaved.
//   update_bench verify --root=DIR --list=LIST [--runs=1]
//       A fresh verification (no cache) of the files named in LIST (absolute paths under DIR), all
//       correct: the time from the manifest reply to `ready`, as GB/s.
//   update_bench download --served=DIR --base-url=URL --ca=PEM --root=DIR [--runs=1]
//       Downloads of every file listed in DIR/list.txt (served as URL/<name>) into an empty DIR,
//       with the real CRC texts and a signed envelope: the whole `_work`, as MB/s, and the peak RSS.
//
// Every figure is printed as "RESULT name value" for the script; the process fails when the worker
// does not end the way a healthy run ends.
//
// Threads: main runs the worker (and, inside it, its pools); the loopback server has its own.
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "base/json_text.hpp"
#include "base/message_queue.hpp"
#include "net/tls.hpp"
#include "signing.hpp"
#include "update/crc_text.hpp"
#include "update/verify_cache.hpp"
#include "update/worker.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using veyra::update::UpdateSettings;
using veyra::update::UpdateWorker;

// A request to the loopback server larger than this is not one of the worker's.
constexpr std::size_t MAX_REQUEST_BYTES = 64U * 1024U;
// The uptodate client's files are small: what matters is their number, not their bytes.
constexpr std::size_t MAX_SMALL_FILE_BYTES = 4096;
// With the default 20000 files this gives 200 folders, numbered 0 to 199.
constexpr std::size_t FILES_PER_FOLDER = 100;

// Leaves through std::exit, so the callers' locals are not destroyed: no LoopbackServer is stopped
// or joined on this path. Status 1 means a failed run; main keeps 2 for a wrong command line.
[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "update_bench: %s\n", why.c_str());
    std::exit(1);
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes its own copy because it sorts; the caller's vector stays in run order. An even count gives
// the mean of the two middle values, so 1, 2, 4, 10 gives 3. An empty vector gives 0.
double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// RUSAGE_SELF adds up the threads of the whole process, so the CPU times include the loopback
// server's thread as well as the worker's.
rusage usage() {
    rusage now{};
    ::getrusage(RUSAGE_SELF, &now);
    return now;
}

double seconds_of(timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// --- the loopback server: the manifest (POST), the news and the envelope (GET) ----------------

// Plain HTTP/1.1, one request per connection, answered from fixed bodies. Records when the last
// byte of the manifest's reply left, which is where the client's work on the manifest starts.
class LoopbackServer {
public:
    // Binds and listens here rather than in start(), so url() already knows the port while the
    // routes are being set, and a failure ends the program before any timing.
    LoopbackServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) fail("socket: " + std::string(std::strerror(errno)));
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel choose a free port, so two benches can run at once; getsockname
        // below reads back the one it chose.
        address.sin_port = 0;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 16) != 0) {
            fail("cannot listen on 127.0.0.1: " + std::string(std::strerror(errno)));
        }
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The order matters: the flag makes serve() leave its loop, within one 50 ms poll when idle,
    // then the join waits for it, and the listener is closed last so that the thread cannot poll a
    // closed descriptor. Without a start() there is nothing to join.
    ~LoopbackServer() {
        stop_.store(true);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }

    // Routes are set before start() and only read afterwards.
    void route(std::string path, std::string body) { routes_[std::move(path)] = std::move(body); }

    // Creating the thread is also what makes the routes visible to it: routes_ has no lock, so a
    // route() call after this point would be a data race.
    void start() {
        thread_ = std::thread([this] { serve(); });
    }

    [[nodiscard]] std::string url(std::string_view path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
    }

    // Turns the stored tick count back into a time point. Until a manifest has been sent it is the
    // clock's epoch, and with several runs it belongs to the latest reply.
    [[nodiscard]] Clock::time_point manifest_sent() const {
        return Clock::time_point(Clock::duration(manifest_sent_.load()));
    }

private:
    // Handles one connection at a time on the server's thread, so a slow client holds up those
    // queued behind it.
    void serve() {
        while (!stop_.load()) {
            pollfd waiting{listener_, POLLIN, 0};
            // A timeout (0) and an error (-1) both go back to the loop's test, which is how a stop
            // request is noticed when no client connects.
            if (::poll(&waiting, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            // The 5 seconds apply to each single recv or send, not to the whole exchange. They
            // keep a silent client from blocking the thread, and with it the destructor's join,
            // for good.
            const timeval limit{5, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            ::setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            answer(client);
            ::close(client);
        }
    }

    // One send may take just part of the bytes, so the view is advanced until it is empty.
    // MSG_NOSIGNAL turns a connection closed by the client into a false result here instead of a
    // SIGPIPE that would end the process.
    static bool send_all(int client, std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    // Reads one request, looks its path up in routes_ and replies. The early returns send no final
    // reply; serve() closes the connection in every case. The method is not looked at, so GET and
    // POST on the same path get the same body.
    void answer(int client) {
        std::string request;
        std::array<char, 16384> piece{};
        std::size_t head_end = std::string::npos;
        while (head_end == std::string::npos) {
            const ssize_t got = ::recv(client, piece.data(), piece.size(), 0);
            if (got <= 0) return;
            request.append(piece.data(), static_cast<std::size_t>(got));
            if (request.size() > MAX_REQUEST_BYTES) return;
            // Searches the whole text again after each piece, so a blank line split between two
            // reads is still found.
            head_end = request.find("\r\n\r\n");
        }
        // Header names are case-insensitive, hence the lowered copy. The request itself keeps its
        // case, because the path taken from it below must match a route exactly.
        std::string head = request.substr(0, head_end);
        for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t body_length = 0;
        // The leading line break ties the match to the start of a header line, so a longer name
        // that merely ends in content-length does not count. The 17 is the length of the searched
        // text: 2 for the line break, 14 for the name, 1 for the colon. strtoul skips the space
        // after it.
        if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
            body_length = std::strtoul(head.c_str() + at + 17, nullptr, 10);
        }
        // Refuses a large announced length before it is used, which also keeps the sum in the
        // reading loop below from overflowing.
        if (body_length > MAX_REQUEST_BYTES) return;
        // A client that sends this header may hold its body back until it sees the interim reply,
        // so the reply has to leave before the loop that waits for the body.
        if (head.find("\r\nexpect: 100-continue") != std::string::npos &&
            !send_all(client, "HTTP/1.1 100 Continue\r\n\r\n")) {
            return;
        }
        // The 4 is the blank line after the head, and body bytes that arrived together with the
        // head already count. With head_end 200 and a length of 50, reading stops once 254 bytes
        // are there. The body is not used, but closing a socket with unread input can reset the
        // connection and lose the reply.
        while (request.size() < head_end + 4 + body_length) {
            const ssize_t got = ::recv(client, piece.data(), piece.size(), 0);
            if (got <= 0) return;
            request.append(piece.data(), static_cast<std::size_t>(got));
        }

        const std::size_t path_start = request.find(' ');
        // Stops at a query string as well as at the space before the version. For "POST
        // /manifest?x=1 HTTP/1.1" the first space is at 4 and the question mark at 14, which
        // leaves the 9 characters of "/manifest". A malformed line gives an empty path.
        const std::size_t path_end = request.find_first_of(" ?", path_start + 1);
        const std::string path = path_start == std::string::npos || path_end == std::string::npos
                                     ? std::string()
                                     : request.substr(path_start + 1, path_end - path_start - 1);
        const auto route = routes_.find(path);
        const bool found = route != routes_.end();
        // A view into routes_, not a copy. It stays valid because the map no longer changes once
        // the thread runs.
        const std::string_view body = found ? std::string_view(route->second) : std::string_view("not here");
        const std::string reply = std::string(found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n") +
                                  "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                  "\r\nConnection: close\r\n\r\n";
        if (!send_all(client, reply) || !send_all(client, body)) return;
        // Reached only when both sends succeeded, so a broken reply leaves the earlier time in
        // place. The time is that of the kernel accepting the last byte.
        if (path == "/manifest") manifest_sent_.store(Clock::now().time_since_epoch().count());
    }

    int listener_ = -1;
    int port_ = 0;
    // std::less<> permits lookups with other string types without building a std::string.
    std::map<std::string, std::string, std::less<>> routes_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<Clock::rep> manifest_sent_{0};
};

// --- the worker, set up against the loopback server ---------------------------------------------

struct ClientFile {
    // The path relative to the client's root, used as the file's key in both the manifest and the
    // envelope.
    std::string rel;
    fs::path local;  // where the bench reads it (the served copy for downloads)
    std::uint64_t size = 0;
    // Filled by describe(), in the text form crc32_of returns, and sent unchanged in the manifest.
    std::string crc;
    std::string sha256;  // only for downloads
};

// Builds the reply by hand in the order of `files`. One file a.bin with CRC text C and base
// address U gives {"url": "U", "files": {"a.bin": "C"}}; append_string takes care of the quoting.
std::string manifest_reply(const std::string& base_url, const std::vector<ClientFile>& files) {
    std::string text = "{\"url\": ";
    veyra::json::append_string(text, base_url);
    text += ", \"files\": {";
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (i > 0) text += ", ";
        veyra::json::append_string(text, files[i].rel);
        text += ": ";
        veyra::json::append_string(text, files[i].crc);
    }
    text += "}}";
    return text;
}

// What one Bench::run() saw. The three times split it in two: start to manifest_sent is the
// request, manifest_sent to end the work that follows. The up-to-date and verify figures use the
// second part, the download figure uses both.
struct Outcome {
    Clock::time_point start;
    Clock::time_point manifest_sent;
    Clock::time_point end;
    std::string last_status;
    std::string ready;
    std::size_t hashed = 0;  // the total of the last vfstat: files the cache did not vouch for
    double cpu_user = 0.0;   // seconds of every thread of the process during the run
    double cpu_system = 0.0;
    // Log and report lines gathered during the run; require_ending prints them when the run ended
    // wrongly.
    std::vector<std::string> complaints;
};

// Joins the server and the worker's settings. Call the serve_ methods first, then start() once,
// then run() as often as needed. Each run gets a new worker and a new queue, while the files under
// the root, and so the verification cache, carry over unless the caller removes them.
class Bench {
public:
    Bench(fs::path root, std::shared_ptr<const veyra::net::TlsContext> tls) : root_(std::move(root)) {
        options_.timeout = std::chrono::seconds(60);
        options_.tls = std::move(tls);
        options_.user_agent = "veyra2-update-bench";
        server_.route("/news", "{\"noticias\": []}");
    }

    void serve_manifest(const std::string& base_url, const std::vector<ClientFile>& files) {
        server_.route("/manifest", manifest_reply(base_url, files));
    }

    // Call it before run(), which passes on the public key kept here. A new key pair is made on
    // each call, so the envelope and public_key_ must be replaced together. The modes that do not
    // call it have no /envelope route, and the server answers that path with 404.
    void serve_envelope(const std::vector<ClientFile>& files) {
        std::string manifest = "{\"cliente\": {";
        for (std::size_t i = 0; i < files.size(); ++i) {
            if (i > 0) manifest += ", ";
            veyra::json::append_string(manifest, files[i].rel);
            manifest += ": ";
            veyra::json::append_string(manifest, files[i].sha256);
        }
        manifest += "}}";
        const auto key = veyra::release::SigningKey::generate();
        server_.route("/envelope", veyra::release::sign_manifest(manifest, key));
        public_key_ = key.public_key();
    }

    void start() { server_.start(); }

    // Runs the worker on the calling thread and reads its messages afterwards, so taking them from
    // the queue costs nothing inside the timed interval.
    Outcome run() {
        Outcome outcome;
        auto complaints = std::make_shared<std::mutex>();
        // The mutex covers callbacks that arrive from several threads, and is shared because this
        // lambda is copied into several settings. `outcome` is held by reference, so no callback
        // may run after run() has returned.
        const auto note = [&outcome, complaints](std::string text) {
            const std::lock_guard lock(*complaints);
            outcome.complaints.push_back(std::move(text));
        };
        UpdateSettings settings;
        settings.root = root_;
        settings.endpoints.updater = server_.url("/manifest");
        settings.endpoints.news = server_.url("/news");
        settings.options = options_;
        settings.envelope.url = server_.url("/envelope");
        settings.envelope.public_key = public_key_;
        settings.envelope.options = options_;
        settings.envelope.seconds_now = [] { return std::int64_t{0}; };
        settings.envelope.log = [note](std::string_view context, const std::exception* failure, std::string_view) {
            note(std::string(context) + (failure != nullptr ? std::string(": ") + failure->what() : ""));
        };
        settings.envelope.report = [note](std::string_view text) { note(std::string(text)); };
        settings.log = settings.envelope.log;
        settings.report = settings.envelope.report;
        // The steps around the update are replaced by empty ones, and sleep returns at once, so
        // the worker's pauses do not enter the timing. A request to end the process becomes a
        // failure, since a quiet exit would look like a finished bench.
        settings.self_update = [] { return false; };
        settings.housekeeping = [] {};
        settings.sleep = [](std::chrono::milliseconds) {};
        settings.end_process = [](int) { fail("the worker asked to end the process"); };

        auto queue = std::make_shared<veyra::MessageQueue>();
        UpdateWorker worker(std::move(settings), queue);
        // The usage is read outside the two clock readings, so these calls are not part of the
        // timed interval.
        const rusage before = usage();
        outcome.start = Clock::now();
        worker._work();
        outcome.end = Clock::now();
        const rusage after = usage();
        outcome.cpu_user = seconds_of(after.ru_utime) - seconds_of(before.ru_utime);
        outcome.cpu_system = seconds_of(after.ru_stime) - seconds_of(before.ru_stime);
        outcome.manifest_sent = server_.manifest_sent();
        // A later message overwrites an earlier one of its kind, so the outcome keeps the last
        // status, the last ready label and the last verification total. Without any VerifyStats,
        // hashed stays 0.
        while (auto message = queue->try_take()) {
            if (const auto* status = std::get_if<veyra::StatusText>(&*message)) outcome.last_status = status->text;
            if (const auto* ready = std::get_if<veyra::UpdateReady>(&*message)) outcome.ready = ready->label;
            if (const auto* stats = std::get_if<veyra::VerifyStats>(&*message)) {
                outcome.hashed = static_cast<std::size_t>(stats->total);
            }
        }
        return outcome;
    }

private:
    fs::path root_;
    veyra::net::RequestOptions options_;
    veyra::trust::PublicKey public_key_{};
    LoopbackServer server_;
};

// Both texts must match exactly. The status also tells the paths apart: a download must end with
// "Cliente pronto", the other modes with "Cliente atualizado", so a run that did different work is
// not reported as a figure.
void require_ending(const Outcome& outcome, std::string_view status) {
    if (outcome.ready != "ABRIR JOGO" || outcome.last_status != status) {
        std::string why = "the worker ended with \"" + outcome.last_status + "\" / \"" + outcome.ready +
                          "\", not \"" + std::string(status) + "\"";
        for (const std::string& complaint : outcome.complaints) why += "\n  " + complaint;
        fail(why);
    }
}

// --- files ---------------------------------------------------------------------------------------

std::string sha256_hex_of(const fs::path& path) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) fail("no SHA-256");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail("cannot read " + path.string());
    std::vector<char> buffer(veyra::update::CRC_CHUNK_BYTES);
    // The last read usually comes up short and sets the stream's end state, yet gcount still gives
    // the bytes it got, so they are hashed before the loop ends. A file that is an exact multiple
    // of the buffer causes one more read of 0 bytes, which changes nothing.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctx.get(), digest.data(), &length);
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char HEX[] = "0123456789abcdef";
        // High half first, so the byte 0x3f becomes "3f"; the 32 bytes give 64 characters.
        text += HEX[digest[i] >> 4U];
        text += HEX[digest[i] & 0xFU];
    }
    return text;
}

// Size and CRC text of every file (and its SHA-256 when asked), read once before any timing.
void describe(std::vector<ClientFile>& files, bool with_sha256) {
    for (ClientFile& file : files) {
        const auto crc = veyra::update::crc32_of(file.local);
        if (!crc) fail("cannot read " + file.local.string());
        file.crc = *crc;
        file.size = fs::file_size(file.local);
        if (with_sha256) file.sha256 = sha256_hex_of(file.local);
    }
}

// Absolute paths under `folder`, one a line, as the reference scripts' generator writes them.
std::vector<ClientFile> files_from_list(const fs::path& list, const fs::path& folder) {
    std::ifstream in(list);
    if (!in) fail("cannot read " + list.string());
    std::vector<ClientFile> files;
    // The closing slash keeps a sibling out: /data/client/ does not match /data/client2/a. The
    // lines of the list are not normalised, so they must spell the folder the way this prefix
    // does.
    const std::string prefix = fs::absolute(folder).lexically_normal().string() + "/";
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        if (line.compare(0, prefix.size(), prefix) != 0) fail(line + " is not under " + prefix);
        // With the prefix /srv/c/, the line /srv/c/a/b.bin gives the relative path a/b.bin. Size
        // and checksums stay empty until describe() fills them.
        files.push_back(ClientFile{line.substr(prefix.size()), fs::path(line), 0, {}, {}});
    }
    if (files.empty()) fail(list.string() + " names no file");
    return files;
}

// Deterministic small files in folders of 100, made once: a later run finds them by their stamp.
std::vector<ClientFile> small_client(const fs::path& root, std::size_t count) {
    const fs::path stamp = root / ".bench_files";
    const std::string wanted = std::to_string(count) + "\n";
    std::string found;
    if (std::ifstream in(stamp); in) std::getline(in, found);
    // getline drops the line break, so it is put back for the comparison. A missing stamp leaves
    // just the line break, which equals no count.
    const bool made = found + "\n" == wanted;
    if (!made) {
        // Deletes everything under the root, whatever it holds, when the stamp is missing or names
        // another count. The folder must belong to the bench alone.
        fs::remove_all(root);
        fs::create_directories(root);
    }
    std::vector<ClientFile> files;
    files.reserve(count);
    // A fixed start value, so the same count produces the same sizes and contents each time.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::vector<char> bytes(MAX_SMALL_FILE_BYTES);
    for (std::size_t i = 0; i < count; ++i) {
        char name[48];
        // File 250 becomes dados/d002/f00250.bin.
        std::snprintf(name, sizeof name, "dados/d%03zu/f%05zu.bin", i / FILES_PER_FOLDER, i);
        ClientFile file{name, root / name, 0, {}, {}};
        if (!made) {
            state ^= state << 13U;
            state ^= state >> 7U;
            state ^= state << 17U;
            // The remainder is 0 to 4095, so sizes run from 1 to 4096 and no file is empty.
            const std::size_t size = 1 + state % MAX_SMALL_FILE_BYTES;
            for (std::size_t b = 0; b < size; ++b) {
                state = state * 6364136223846793005ULL + 1442695040888963407ULL;
                // Takes the top byte because in a generator of this kind, modulo a power of two,
                // the low bits repeat after short periods.
                bytes[b] = static_cast<char>(state >> 56U);
            }
            fs::create_directories(file.local.parent_path());
            std::ofstream out(file.local, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(size));
            if (!out) fail("cannot write " + file.local.string());
        }
        files.push_back(std::move(file));
    }
    // Written last: if the making is interrupted there is no stamp, and the next run starts again
    // from an empty folder.
    if (!made) std::ofstream(stamp) << wanted;
    describe(files, false);
    return files;
}

// Removes the cache and its temporary sibling. Errors are ignored, as a file that is not there is
// the normal case on a first run.
void forget_cache(const fs::path& root) {
    std::error_code ignored;
    fs::remove(veyra::update::_cache_file(root), ignored);
    fs::path temporary = veyra::update::_cache_file(root);
    temporary += ".tmp";
    fs::remove(temporary, ignored);
}

// The reference of the up-to-date start: one stat() per file and nothing else.
double stat_pass(const std::vector<std::string>& paths) {
    const auto start = Clock::now();
    std::uint64_t total = 0;
    for (const std::string& path : paths) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0) fail("cannot stat " + path);
        total += static_cast<std::uint64_t>(status.st_size) + static_cast<std::uint64_t>(status.st_mtim.tv_nsec);
    }
    const double elapsed = seconds(Clock::now() - start);
    // Uses the sum, so the results of the calls are needed. The files of small_client hold at
    // least one byte each, so 0 means that no file was looked at.
    if (total == 0) fail("the stat pass saw nothing");
    return elapsed;
}

// A high-water mark of the whole process, in KiB on Linux. It never goes down, so a reading
// includes whatever the program needed earlier.
long peak_rss_kib() { return usage().ru_maxrss; }

// --- the three measurements ----------------------------------------------------------------------

int run_uptodate(const fs::path& root, std::size_t count, int runs) {
    const std::vector<ClientFile> files = small_client(root, count);
    // The path strings are made beforehand, so the stat pass does not pay for building them.
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const ClientFile& file : files) paths.push_back(file.local.string());

    Bench bench(root, nullptr);
    // No file should need downloading in this mode; the address just fills the manifest's url
    // field.
    bench.serve_manifest("https://127.0.0.1:1/unused", files);
    bench.start();
    // The first run hashes what the cache cannot vouch for and writes the cache; the rest find
    // every file vouched for.
    forget_cache(root);
    const Outcome prime = bench.run();
    require_ending(prime, "Cliente atualizado. Boa caçada!");
    if (prime.hashed != files.size()) fail("the first run did not hash every file");

    std::vector<double> ours, request, reference;
    // Each run is followed at once by its stat pass, so a change in the machine's load affects
    // both series alike.
    for (int r = 0; r < runs; ++r) {
        const Outcome outcome = bench.run();
        require_ending(outcome, "Cliente atualizado. Boa caçada!");
        if (outcome.hashed != 0) fail("the cache did not vouch for " + std::to_string(outcome.hashed) + " files");
        ours.push_back(seconds(outcome.end - outcome.manifest_sent));
        request.push_back(seconds(outcome.manifest_sent - outcome.start));
        reference.push_back(stat_pass(paths));
        std::printf("uptodate run %d: reply->ready %.2f ms, request %.2f ms, stat pass %.2f ms\n", r + 1,
                    ours.back() * 1e3, request.back() * 1e3, reference.back() * 1e3);
    }
    const double a = median(ours), b = median(reference);
    std::printf("RESULT uptodate_files %zu\n", files.size());
    std::printf("RESULT uptodate_reply_to_ready_ms %.3f\n", a * 1e3);
    std::printf("RESULT uptodate_request_ms %.3f\n", median(request) * 1e3);
    std::printf("RESULT uptodate_stat_pass_ms %.3f\n", b * 1e3);
    // The ratio of the two medians, not the median of the ratios: 30 ms against 20 ms gives 1.5.
    std::printf("RESULT uptodate_ratio_to_stat %.3f\n", a / b);
    return 0;
}

int run_verify(const fs::path& root, const fs::path& list, int runs) {
    std::vector<ClientFile> files = files_from_list(list, root);
    describe(files, false);  // also brings every file into the page cache
    std::uint64_t bytes = 0;
    for (const ClientFile& file : files) bytes += file.size;

    Bench bench(root, nullptr);
    bench.serve_manifest("https://127.0.0.1:1/unused", files);
    bench.start();
    std::vector<double> rates;
    for (int r = 0; r < runs; ++r) {
        // Needed before every run, because the run before has left a cache that would vouch for
        // the files, and the check on hashed below would fail.
        forget_cache(root);
        const Outcome outcome = bench.run();
        require_ending(outcome, "Cliente atualizado. Boa caçada!");
        if (outcome.hashed != files.size()) fail("not every file was hashed");
        const double elapsed = seconds(outcome.end - outcome.manifest_sent);
        // Decimal units: 3,000,000,000 bytes in 1.5 s are 2.0 GB/s.
        rates.push_back(static_cast<double>(bytes) / elapsed / 1e9);
        std::printf("verify run %d: %zu files, %llu bytes, %.3f s, %.3f GB/s (cpu %.2f user, %.2f system)\n", r + 1,
                    files.size(), static_cast<unsigned long long>(bytes), elapsed, rates.back(), outcome.cpu_user,
                    outcome.cpu_system);
    }
    forget_cache(root);
    std::printf("RESULT verify_GBps %.3f\n", median(rates));
    return 0;
}

int run_download(const fs::path& served, const std::string& base_url, const fs::path& ca, const fs::path& root,
                 int runs) {
    // The list's paths lie under `served`, so their relative part serves as manifest key, as place
    // under the root and as name below the base address.
    std::vector<ClientFile> files = files_from_list(served / "list.txt", served);
    describe(files, true);
    std::uint64_t bytes = 0;
    for (const ClientFile& file : files) bytes += file.size;

    auto tls = veyra::net::tls_context_from(ca);
    if (!tls) fail("no certificate in " + ca.string());
    Bench bench(root, std::move(tls));
    bench.serve_manifest(base_url, files);
    bench.serve_envelope(files);
    bench.start();
    // Printed after describe() has read and hashed the files, so that the memory this took is
    // already in the starting figure.
    std::printf("RESULT download_rss_before_kib %ld\n", peak_rss_kib());

    std::vector<double> rates, cpu;
    for (int r = 0; r < runs; ++r) {
        // Erases the root before each run, and again after the last one, so it must not hold
        // anything worth keeping.
        fs::remove_all(root);
        fs::create_directories(root);
        const Outcome outcome = bench.run();
        require_ending(outcome, "Cliente pronto. Boa caçada!");
        // Counted from the start of _work, unlike the other modes, so the manifest request is part
        // of the rate.
        const double elapsed = seconds(outcome.end - outcome.start);
        std::size_t arrived = 0;
        for (const ClientFile& file : files) {
            std::error_code error;
            // The error_code form reports a missing file without throwing, and that file is then
            // not counted. Presence and size are compared here, not contents.
            if (fs::file_size(root / file.rel, error) == file.size && !error) ++arrived;
        }
        if (arrived != files.size()) fail(std::to_string(files.size() - arrived) + " files did not arrive");
        rates.push_back(static_cast<double>(bytes) / elapsed / 1e6);
        std::printf(
            "download run %d: %zu files, %llu bytes, %.3f s (manifest reply after %.1f ms), %.1f MB/s (cpu %.2f user, "
            "%.2f system)\n",
            r + 1, files.size(), static_cast<unsigned long long>(bytes), elapsed,
            seconds(outcome.manifest_sent - outcome.start) * 1e3, rates.back(), outcome.cpu_user, outcome.cpu_system);
        cpu.push_back(outcome.cpu_user + outcome.cpu_system);
    }
    fs::remove_all(root);
    std::printf("RESULT download_MBps %.1f\n", median(rates));
    std::printf("RESULT download_cpu_s %.2f\n", median(cpu));
    std::printf("RESULT download_peak_rss_kib %ld\n", peak_rss_kib());
    return 0;
}

// Starts at 2 because argv[1] is the mode. The first match wins, and the "=" in the prefix keeps a
// longer option name from matching a shorter one. "--list=" gives an empty string, not nullopt.
std::optional<std::string> option(int argc, char** argv, std::string_view name) {
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 2; i < argc; ++i) {
        if (std::string_view(argv[i]).substr(0, prefix.size()) == prefix) return std::string(argv[i] + prefix.size());
    }
    return std::nullopt;
}

std::string required(int argc, char** argv, std::string_view name) {
    auto value = option(argc, argv, name);
    if (!value || value->empty()) fail("--" + std::string(name) + "= is required");
    return *value;
}

int number(int argc, char** argv, std::string_view name, int fallback) {
    const auto value = option(argc, argv, name);
    if (!value) return fallback;
    // atoi gives 0 for text that does not start with a number, so "abc" is refused together with 0
    // and negative values, while "12x" is read as 12.
    const int n = std::atoi(value->c_str());
    if (n <= 0) fail("--" + std::string(name) + " must be a positive number");
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "uptodate") {
            return run_uptodate(required(argc, argv, "root"), static_cast<std::size_t>(number(argc, argv, "files", 20000)),
                                number(argc, argv, "runs", 11));
        }
        if (mode == "verify") {
            return run_verify(required(argc, argv, "root"), required(argc, argv, "list"), number(argc, argv, "runs", 1));
        }
        if (mode == "download") {
            return run_download(required(argc, argv, "served"), required(argc, argv, "base-url"),
                                required(argc, argv, "ca"), required(argc, argv, "root"), number(argc, argv, "runs", 1));
        }
    } catch (const std::exception& failure) {
        fail(failure.what());
    }
    // Reached for an unknown mode and for no arguments at all, when mode is empty.
    std::fprintf(stderr, "usage: update_bench uptodate|verify|download --root=DIR ... (see the source's header)\n");
    return 2;
}
