/*
 * Fills plain settings structs with values read at call time and with small lambdas that forward
 * to the platform, network, feed and update code. The chain is lazy: launcher_services only stores
 * the update worker, which calls update_settings when it runs, and the self_update hook set there
 * calls self_update_settings only for a packaged run. No struct refers back to another, so each
 * can be moved or copied freely.
 */
#include "app/wiring.hpp"

#include <cstdlib>
#include <thread>

#include "app/startup.hpp"
#include "base/version.hpp"
#include "feeds/content.hpp"
#include "net/endpoints.hpp"
#include "net/error_log.hpp"
#include "net/failure_report.hpp"
#include "net/http.hpp"
#include "platform/paths.hpp"
#include "platform/platform.hpp"
#include "selfupdate/housekeeping.hpp"
#include "trust/envelope.hpp"
#include "trust/kept_serie.hpp"
#include "update/synced_folder.hpp"

namespace veyra::app {

namespace {

void log_to_file(std::string_view contexto, const std::exception* failure, std::string_view extra) {
    net::log_erro(contexto, failure, extra);
}

}  // namespace

selfupdate::SelfUpdateSettings self_update_settings() {
    selfupdate::SelfUpdateSettings s;
    s.run_kind = veyra::run_kind();
    s.executable = platform::executable_path();
    s.launcher_info_url = net::LAUNCHER_INFO_URL();
    s.current_version = std::string(LAUNCHER_VERSION);
    s.options = net::default_request_options();
    // The same kept serie as the client update's: a replayed envelope must not bring back an older
    // launcher any more than older client files.
    s.envelope = trust::EnvelopeSource::standard();
    // This matches the file chosen in update_settings only while that function is given
    // client_root(), as launcher_services does.
    s.envelope.serie_file = trust::kept_serie_file(client_root());
    s.script_kind = platform::script_kind();
    s.log = log_to_file;
    // A repeated call does nothing, since the first one leaves the stored handle empty.
    s.release_mutex = [] { release_mutex(); };
    s.spawn = [](const platform::SpawnRequest& request) { return platform::spawn_detached(request); };
    return s;
}

update::UpdateSettings update_settings(std::filesystem::path root) {
    update::UpdateSettings s;
    // The parameter is moved from here, so every later line must read s.root instead.
    s.root = std::move(root);
    s.endpoints = net::endpoints();
    s.options = net::default_request_options();
    s.envelope = trust::EnvelopeSource::standard();
    s.envelope.serie_file = trust::kept_serie_file(s.root);
    s.log = log_to_file;
    s.report = [](std::string_view mensagem) { net::reportar_falha(mensagem); };
    // A development run has no packaged launcher to replace.
    s.self_update = [] { return run_kind() == RunKind::Packaged && selfupdate::self_update(self_update_settings()); };
    // The path is captured by copy because s is a local that is gone when the hook runs.
    s.housekeeping = [root = s.root] { selfupdate::housekeeping(root); };
    // Needs the endpoints and options assigned above.
    s.fetch_news = feeds::news_fetcher(s.endpoints, s.options);
    s.sleep = [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); };
    // Skips static destructors and atexit handlers, which other threads could still depend on.
    s.end_process = [](int code) { std::_Exit(code); };
    s.synced_folders = update::synced_folders_from_environment();
    return s;
}

LauncherServices launcher_services() {
    LauncherServices s;
    s.open_browser = [](const std::string& address) { platform::open_in_browser(address); };
    s.track = [](const std::string& rede, const std::string& canal) { feeds::track(rede, canal); };
    s.fetch_thumbnail = [](const std::string& address) { return net::http_get_bytes(address); };
    s.content_worker = [](const std::shared_ptr<MessageQueue>& queue) { feeds::_fetch_content(*queue); };
    // The worker object lives on the calling thread's stack until _work returns.
    s.update_worker = [](const std::shared_ptr<MessageQueue>& queue) {
        update::UpdateWorker worker(update_settings(client_root()), queue);
        worker._work();
    };
    return s;
}

}  // namespace veyra::app
