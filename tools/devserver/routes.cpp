#include "routes.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console.hpp"
#include "site_files.hpp"

namespace veyra::devserver {

namespace {

// Bodies are read and sent in pieces of at most this size, so a large file is never held whole.
constexpr std::size_t piece_bytes = 64 * 1024;
// A paced body is sent in about this many pieces per second, so its progress looks smooth.
constexpr std::uint64_t paced_pieces_per_second = 20;
// A paced sender sleeps in slices of this length, so a stop request is noticed soon.
constexpr auto stop_check_interval = std::chrono::milliseconds(100);

using Clock = std::chrono::steady_clock;

// One response body being streamed from an open file. The file stays open for the whole response:
// a release published meanwhile replaces the file by rename and does not change what is sent.
struct FileBody {
    std::ifstream in;
    std::size_t position = 0;
    std::vector<char> buffer;
    Clock::time_point started = Clock::now();
    std::uint64_t sent = 0;
};

// Body bytes a content provider sent for the response this connection thread is writing: httplib
// writes a response and then logs it on the same thread.
thread_local std::uint64_t provided_bytes = 0;

// Sleeps until `sent_after` bytes are due at `rate` bytes per second since `started`. False when
// the server began stopping meanwhile.
bool wait_for_pace(const FileBody& body, std::uint64_t sent_after, std::uint64_t rate, const std::atomic<bool>& stopping) {
    const auto due = body.started + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(static_cast<double>(sent_after) /
                                                                      static_cast<double>(rate)));
    while (Clock::now() < due) {
        if (stopping.load()) return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(due - Clock::now(), stop_check_interval));
    }
    return !stopping.load();
}

void not_found(httplib::Response& res) {
    res.status = 404;
    res.set_content("{\"error\": \"not found\"}", "application/json");
}

// A Range that no byte of a file of `size` bytes satisfies: one range that starts at or past the
// end, or a suffix of no bytes. httplib answers a single range itself (206 with Content-Range, the
// body from the provider at the range's offset) but would send a negative length for these.
bool unsatisfiable(const httplib::Request& req, std::uintmax_t size) {
    if (req.ranges.size() != 1) return false;
    const auto [first, last] = req.ranges.front();
    if (first < 0) return last <= 0 || size == 0;
    return static_cast<std::uintmax_t>(first) >= size;
}

void serve_file(const httplib::Request& req, httplib::Response& res, const std::filesystem::path& file,
                const std::string& type, const RouteSettings& settings) {
    auto body = std::make_shared<FileBody>();
    body->in.open(file, std::ios::binary);
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (!body->in || error) {
        not_found(res);
        return;
    }
    if (unsatisfiable(req, size)) {
        res.status = 416;
        res.set_header("Content-Range", "bytes */" + std::to_string(size));
        return;
    }
    if (size == 0) {
        res.set_content(std::string(), type);
        return;
    }
    std::size_t piece = piece_bytes;
    if (settings.rate) {
        piece = static_cast<std::size_t>(std::clamp<std::uint64_t>(*settings.rate / paced_pieces_per_second, 1, piece_bytes));
    }
    body->buffer.resize(piece);
    const std::optional<std::uint64_t> rate = settings.rate;
    const std::atomic<bool>* stopping = settings.stopping;
    res.set_content_provider(
        static_cast<std::size_t>(size), type,
        [body, rate, stopping](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            if (stopping->load()) return false;
            if (offset != body->position) {
                body->in.clear();
                body->in.seekg(static_cast<std::streamoff>(offset));
                body->position = offset;
            }
            const std::size_t want = std::min(length, body->buffer.size());
            body->in.read(body->buffer.data(), static_cast<std::streamsize>(want));
            const auto got = static_cast<std::size_t>(body->in.gcount());
            // A file cut short under us ends the response; the client sees a short body.
            if (got == 0) return false;
            if (rate && !wait_for_pace(*body, body->sent + got, *rate, *stopping)) return false;
            if (!sink.write(body->buffer.data(), got)) return false;
            body->position += got;
            body->sent += got;
            provided_bytes += got;
            return true;
        });
}

void serve_site_path(const httplib::Request& req, httplib::Response& res, const std::string& type,
                     const RouteSettings& settings) {
    const std::optional<std::filesystem::path> file = resolve_site_file(settings.site_root, req.path);
    if (!file) {
        not_found(res);
        return;
    }
    serve_file(req, res, *file, type, settings);
}

void sink(const char* name, const httplib::Request& req, httplib::Response& res) {
    print_line(std::string(name) + ": " + printable(req.body, SINK_PRINT_LIMIT));
    res.set_content("{}", "application/json");
}

}  // namespace

SentLog::SentLog(const std::filesystem::path& file) : out_(file, std::ios::app) {}

void SentLog::add(const std::string& line) {
    const std::lock_guard lock(mutex_);
    out_ << line << '\n';
    out_.flush();
}

void install_routes(httplib::Server& server, const RouteSettings& settings) {
    const RouteSettings* s = &settings;
    // The update endpoint answers its request with whatever the release tool last published.
    const auto updater = [s](const httplib::Request& req, httplib::Response& res) {
        serve_site_path(req, res, "application/json", *s);
    };
    server.Post("/updater.php", updater);
    server.Get("/updater.php", updater);
    server.Post("/client-error-report",
                [](const httplib::Request& req, httplib::Response& res) { sink("client-error-report", req, res); });
    server.Post("/metrica-clique",
                [](const httplib::Request& req, httplib::Response& res) { sink("metrica-clique", req, res); });
    server.Get("/.*", [s](const httplib::Request& req, httplib::Response& res) {
        serve_site_path(req, res, content_type_for(req.path), *s);
    });

    // Failures are what someone watching the demo wants to see; successes would drown them.
    server.set_logger([s](const httplib::Request& req, const httplib::Response& res) {
        if (res.status >= 400) {
            print_line(req.method + " " + printable(req.target, 512) + " -> " + std::to_string(res.status));
        }
        const std::uint64_t body_bytes = provided_bytes + res.body.size();
        provided_bytes = 0;
        if (s->sent_log != nullptr) {
            s->sent_log->add(std::to_string(res.status) + "\t" + std::to_string(body_bytes) + "\t" + req.method + " " +
                             printable(req.target, 512));
        }
    });
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("{\"error\": \"internal\"}", "application/json");
    });
}

}  // namespace veyra::devserver
