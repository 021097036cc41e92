#include "shell/launcher.hpp"

#include <thread>

#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "screen/article_layouter.hpp"
#include "shell/input_binding.hpp"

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
