// A process for tests that must end the update's work abruptly (SIGKILL):
//   veyra2_update_probe <client folder> <server base address> <release public key hex> <CA file>
//     runs one client update. The server answers the manifest at /updater.php, the envelope at
//     /release/assinatura.json and the news at /noticias.php. Prints each message as it is posted
//     ("status <text>", "vfstat", "progress", "dlstat", "ready <label>"), flushed at once so that a
//     killer can tell how far the run got; exits 0 when the client is ready to play, 1 otherwise.
//   veyra2_update_probe --save-cache <client folder> <entries>
//     saves two different verification caches of that many entries in turn, for ever; prints
//     "saving" once the first is in place.
//   veyra2_update_probe --write-marker <folder>
//     writes the self-update marker for ever, with target "v<n>" and n attempts, n = 1, 2, 3...;
//     prints "writing" once the first is in place.
// Exits 2 on bad arguments.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "feeds/content.hpp"
#include "net/tls.hpp"
#include "selfupdate/marker.hpp"
#include "trust/release_key.hpp"
#include "update/verify_cache.hpp"
#include "update/worker.hpp"

namespace {

using namespace veyra;

// Returns the exit code that goes with the message, or -1.
int print(const Message& message) {
    int code = -1;
    std::visit(Overloaded{
                   [](const StatusText& m) { std::cout << "status " << m.text << "\n"; },
                   [](const VerifyStats&) { std::cout << "vfstat\n"; },
                   [](const Progress&) { std::cout << "progress\n"; },
                   [](const DownloadStats&) { std::cout << "dlstat\n"; },
                   [&code](const UpdateReady& m) {
                       std::cout << "ready " << m.label << "\n";
                       code = m.label == "ABRIR JOGO" ? 0 : 1;
                   },
                   // The news and the window's own kinds are not the update's progress.
                   [](const auto&) {},
               },
               message);
    std::cout.flush();
    return code;
}

int run_update(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: veyra2_update_probe <root> <base> <pubkey-hex> <ca-file>\n";
        return 2;
    }
    const std::string base = argv[2];
    update::UpdateSettings settings;
    settings.root = argv[1];
    settings.endpoints.updater = base + "/updater.php";
    settings.endpoints.news = base + "/noticias.php";
    settings.options.tls = net::tls_context_from(argv[4]);
    settings.options.user_agent = "veyra2-update-probe";
    settings.envelope.url = base + "/release/assinatura.json";
    const auto key = trust::public_key_from_hex(argv[3]);
    if (!key || !settings.options.tls) return 2;
    settings.envelope.public_key = *key;
    settings.envelope.options = settings.options;
    settings.fetch_news = feeds::news_fetcher(settings.endpoints, settings.options);
    settings.envelope.seconds_now = [] { return std::int64_t{1'765'000'000}; };
    settings.sleep = [](std::chrono::milliseconds) {};
    auto queue = std::make_shared<MessageQueue>();

    int code = 1;
    std::atomic<bool> done{false};
    std::thread printer([&] {
        for (;;) {
            const bool last_round = done.load();
            while (auto message = queue->try_take()) {
                const int c = print(*message);
                if (c >= 0) code = c;
            }
            if (last_round) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    update::UpdateWorker(settings, queue)._work();
    done = true;
    printer.join();
    return code;
}

int save_cache_forever(const std::filesystem::path& root, long entries) {
    if (entries <= 0) return 2;
    update::VerifyCache first;
    update::VerifyCache second;
    for (long i = 0; i < entries; ++i) {
        const std::string rel = "data/file" + std::to_string(i) + ".bin";
        first[rel] = update::CacheEntry{static_cast<std::uint64_t>(i), 1'765'000'000'000'000'000 + i, "1a2b3c"};
        second[rel] = update::CacheEntry{static_cast<std::uint64_t>(i) + 1, 1'765'000'000'000'000'000 - i, "ffee"};
    }
    update::_save_cache(root, first);
    std::cout << "saving" << std::endl;
    for (;;) {
        update::_save_cache(root, second);
        update::_save_cache(root, first);
    }
}

int write_marker_forever(const std::filesystem::path& app) {
    selfupdate::_write_marker(app, "v1", 1);
    std::cout << "writing" << std::endl;
    for (std::int64_t n = 2;; ++n) selfupdate::_write_marker(app, "v" + std::to_string(n), n);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--save-cache") return argc == 4 ? save_cache_forever(argv[2], std::atol(argv[3])) : 2;
    if (mode == "--write-marker") return argc == 3 ? write_marker_forever(argv[2]) : 2;
    return run_update(argc, argv);
}
