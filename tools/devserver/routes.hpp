// The dev server's routes on a cpp-httplib server: the update endpoint, the report and metric
// sinks, and every other GET as a static file of the site folder, streamed and optionally paced,
// with single byte ranges answered (206, or 416 past the end) so that downloads can continue.
//
// install_routes runs on the main thread before the server listens; the handlers it installs run
// on the server's connection threads, several at once, and share only read-only settings and the
// stop flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace veyra::devserver {

// The file of RouteSettings::sent_log, written from the connection threads a line at a time.
class SentLog {
public:
    explicit SentLog(const std::filesystem::path& file);
    [[nodiscard]] bool is_open() const { return out_.is_open(); }
    void add(const std::string& line);

private:
    std::mutex mutex_;
    std::ofstream out_;
};

// A report or metric line shows at most this much of its body.
inline constexpr std::size_t SINK_PRINT_LIMIT = 64 * 1024;

struct RouteSettings {
    // Canonical: the containment check compares against it.
    std::filesystem::path site_root;
    // Bytes per second for each response body; nullopt for no limit.
    std::optional<std::uint64_t> rate;
    // Set when the server is asked to stop: bodies still being sent end at their next piece.
    const std::atomic<bool>* stopping = nullptr;
    // Appended a line per response, "<status>\t<body bytes sent>\t<method> <target>", so that a
    // script can tell what a client fetched; nullptr for none.
    SentLog* sent_log = nullptr;
};

// `settings` must outlive the server.
void install_routes(httplib::Server& server, const RouteSettings& settings);

}  // namespace veyra::devserver
