// Not a Google Benchmark program: the launcher's client update alone, in a process of its own, so
// that bench/delta_bench.sh can time it, read its CPU time and peak RSS from /usr/bin/time, and
// count the bytes it fetched in the server's log, the way it does for the reference tools.
//
//   delta_update_bench <client folder> <site address> <release public key hex> <CA file>
//
// The site is one `veyra2-release publish` wrote: the update reply at /updater.php, the envelope
// at /templates/veyra2/assinatura.json. Prints the status texts as they come and the final label;
// exits 0 when the client is ready to play, 1 otherwise, 2 on bad arguments.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <string>
#include <thread>

#include "feeds/content.hpp"
#include "net/tls.hpp"
#include "trust/release_key.hpp"
#include "update/worker.hpp"

namespace {

using namespace veyra;

int print(const Message& message) {
    int code = -1;
    std::visit(Overloaded{
                   [](const StatusText& m) { std::cout << "status " << m.text << "\n"; },
                   [&code](const UpdateReady& m) {
                       std::cout << "ready " << m.label << "\n";
                       code = m.label == "ABRIR JOGO" ? 0 : 1;
                   },
                   [](const auto&) {},
               },
               message);
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: delta_update_bench <client folder> <site address> <public key hex> <CA file>\n";
        return 2;
    }
    const std::string base = argv[2];
    update::UpdateSettings settings;
    settings.root = argv[1];
    settings.endpoints.updater = base + "/updater.php";
    settings.endpoints.news = base + "/noticias.php";
    settings.options.tls = net::tls_context_from(argv[4]);
    settings.options.user_agent = "veyra2-delta-bench";
    settings.envelope.url = base + "/templates/veyra2/assinatura.json";
    const auto key = trust::public_key_from_hex(argv[3]);
    if (!key || !settings.options.tls) return 2;
    settings.envelope.public_key = *key;
    settings.envelope.options = settings.options;
    settings.envelope.seconds_now = [] {
        return static_cast<std::int64_t>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
    };
    settings.fetch_news = feeds::news_fetcher(settings.endpoints, settings.options);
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
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    update::UpdateWorker(settings, queue)._work();
    done = true;
    printer.join();
    std::cout.flush();
    return code;
}
