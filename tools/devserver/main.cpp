// veyra2-devserver: serves a site folder over HTTPS on 127.0.0.1 under a local CA of its own.
//
// Threads: the main thread parses the command line, prepares the certificates and runs the
// server's accept loop; a signal thread waits for SIGINT and SIGTERM and stops the server; the
// server's pool serves connections.
#include <httplib.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "console.hpp"
#include "local_ca.hpp"
#include "options.hpp"
#include "platform/platform.hpp"
#include "routes.hpp"

namespace {

using namespace veyra::devserver;

// The launcher keeps 32 download connections open at once, and each holds a thread of the pool
// for as long as it stays open: the pool must be larger than that, with room for the feeds.
constexpr std::size_t connection_threads = 64;
// One connection serves a whole download pass, file after file.
constexpr std::size_t requests_per_connection = 100000;
// Request bodies are JSON of a few hundred bytes; reports are cut at 1900 characters.
constexpr std::size_t max_request_body = 1024 * 1024;
constexpr auto signal_poll = std::chrono::milliseconds(200);

void write_port_file(const std::filesystem::path& path, int port) {
    // Written aside and renamed, so a script waiting for the file never reads half a number.
    const std::filesystem::path draft = path.string() + ".tmp";
    {
        std::ofstream out(draft, std::ios::binary | std::ios::trunc);
        out << port << '\n';
        if (!out.flush()) throw std::runtime_error("cannot write " + draft.string());
    }
    veyra::platform::atomic_replace(draft, path);
}

int run(const Options& options) {
    std::error_code error;
    const std::filesystem::path site = std::filesystem::canonical(options.site, error);
    if (error || !std::filesystem::is_directory(site)) {
        std::cerr << "veyra2-devserver: no site folder at " << options.site << "\n";
        return 1;
    }
    // Absolute, so that the CA path printed at start can be used from any folder.
    const ServerIdentity identity = prepare_identity(std::filesystem::absolute(options.state));

    // Signals are taken by one thread with sigtimedwait; every other thread, those of the server's
    // pool included, inherits the blocked mask.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    httplib::SSLServer server(identity.certificate.get(), identity.key.get());
    if (!server.is_valid()) {
        std::cerr << "veyra2-devserver: the TLS server could not be set up\n";
        return 1;
    }
    server.new_task_queue = [] { return new httplib::ThreadPool(connection_threads); };
    server.set_keep_alive_max_count(requests_per_connection);
    server.set_payload_max_length(max_request_body);

    std::atomic<bool> stopping{false};
    std::unique_ptr<SentLog> sent_log;
    if (options.sent_log) {
        sent_log = std::make_unique<SentLog>(*options.sent_log);
        if (!sent_log->is_open()) {
            std::cerr << "veyra2-devserver: cannot write " << options.sent_log->string() << "\n";
            return 1;
        }
    }
    const RouteSettings settings{site, options.rate, &stopping, sent_log.get()};
    install_routes(server, settings);

    const char* host = "127.0.0.1";
    int port = options.port;
    if (port == 0) {
        port = server.bind_to_any_port(host);
    } else if (!server.bind_to_port(host, port)) {
        port = -1;
    }
    if (port <= 0) {
        std::cerr << "veyra2-devserver: cannot listen on " << host << ":" << options.port << "\n";
        return 1;
    }

    print_line("serving " + site.string() + " at https://" + host + ":" + std::to_string(port) + "; CA " +
               identity.ca_certificate.string());
    if (options.port_file) write_port_file(*options.port_file, port);

    std::atomic<bool> finished{false};
    std::thread signals([&] {
        const timespec poll{0, std::chrono::duration_cast<std::chrono::nanoseconds>(signal_poll).count()};
        while (!finished.load()) {
            if (sigtimedwait(&stop_signals, nullptr, &poll) > 0) stopping.store(true);
            // Asked again at every poll: a signal that came before the accept loop started would
            // otherwise be lost, as stop() does nothing to a server that is not yet running.
            if (stopping.load()) server.stop();
        }
    });
    const bool listened = server.listen_after_bind();
    finished.store(true);
    signals.join();
    if (!stopping.load()) {
        std::cerr << "veyra2-devserver: the server stopped unexpectedly" << (listened ? "" : " (accept failed)") << "\n";
        return 1;
    }
    print_line("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    try {
        const Options options = parse_options(args, default_state_folder().value_or(std::filesystem::path()));
        return run(options);
    } catch (const UsageError& e) {
        std::cerr << "veyra2-devserver: " << e.what() << "\n" << USAGE;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "veyra2-devserver: " << e.what() << "\n";
        return 1;
    }
}
