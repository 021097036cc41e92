// A process that runs one client update, for tests that must end it abruptly:
//   veyra2_update_probe <client folder> <server base address> <release public key hex> <CA file>
// The server answers the manifest at /updater.php, the envelope at /release/assinatura.json and
// the news at /noticias.php. Prints each status and the ready label; exits 0 when the client is
// ready to play, 1 otherwise, 2 on bad arguments.
#include <cstdio>
#include <iostream>
#include <string>

#include "net/tls.hpp"
#include "trust/release_key.hpp"
#include "update/worker.hpp"

int main(int argc, char** argv) {
    using namespace veyra;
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
    settings.envelope.seconds_now = [] { return std::int64_t{1'765'000'000}; };
    settings.sleep = [](std::chrono::milliseconds) {};
    auto queue = std::make_shared<MessageQueue>();
    update::UpdateWorker(settings, queue)._work();
    int code = 1;
    while (auto message = queue->try_take()) {
        if (message->kind == MessageKind::status) std::cout << "status " << std::get<std::string>(message->value) << "\n";
        if (message->kind == MessageKind::ready) {
            const auto& label = std::get<std::string>(message->value);
            std::cout << "ready " << label << "\n";
            code = label == "ABRIR JOGO" ? 0 : 1;
        }
    }
    return code;
}
