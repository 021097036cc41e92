#include "shell/launcher.hpp"

#include <thread>

#include "feeds/content.hpp"
#include "net/http.hpp"
#include "platform/platform.hpp"
#include "screen/article_layouter.hpp"
#include "shell/input_binding.hpp"
#include "shell/paths.hpp"
#include "update/worker.hpp"

namespace veyra {

namespace {

// Workers are detached: closing the window ends the process without joining them, and nothing
// they write is ever left half-done under a final name.
void start_detached(const std::function<void(std::shared_ptr<MessageQueue>)>& worker,
                    const std::shared_ptr<MessageQueue>& queue) {
    if (!worker) return;
    std::thread([worker, queue] {
        try {
            worker(queue);
        } catch (...) {
            // A worker reports through the queue; an escaped failure must not end the process.
        }
    }).detach();
}

}  // namespace

LauncherServices LauncherServices::standard() {
    LauncherServices s;
    s.open_browser = [](const std::string& address) { platform::open_in_browser(address); };
    s.track = [](const std::string& rede, const std::string& canal) { feeds::track(rede, canal); };
    s.fetch_thumbnail = [](const std::string& address) { return net::http_get_bytes(address); };
    s.content_worker = [](const std::shared_ptr<MessageQueue>& queue) { feeds::_fetch_content(*queue); };
    s.update_worker = [](const std::shared_ptr<MessageQueue>& queue) {
        update::UpdateWorker worker(update::UpdateSettings::standard(client_root()), queue);
        worker._work();
    };
    return s;
}

Launcher::Launcher(ui::Window& window, LauncherServices services)
    : tk(window),
      root(client_root()),
      q(std::make_shared<MessageQueue>()),
      lang(_load_lang()),
      services_(std::move(services)),
      input_(std::make_unique<InputBinding>(*this)) {
    _build_ui();
    tk.after(DRAIN_MS, [this] { _drain(); });
    tk.after(CAROUSEL_MS, [this] { _tick_carousel(); });
    tk.after(CARD_ROT_MS, [this] { _tick_cards(); });
    start_detached(services_.update_worker, q);
    start_detached(services_.content_worker, q);
}

Launcher::~Launcher() { tk.set_input_handler(nullptr); }

}  // namespace veyra
