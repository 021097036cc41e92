#include "update/worker.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <thread>

#include "net/error_log.hpp"
#include "net/failure.hpp"
#include "net/failure_report.hpp"
#include "platform/platform.hpp"
#include "update/aliases.hpp"
#include "update/crc_text.hpp"
#include "update/local_path.hpp"
#include "update/pool_tally.hpp"
#include "update/synced_folder.hpp"
#include "update/work_pool.hpp"

namespace veyra::update {

namespace {

std::atomic<std::uint64_t> next_instance{1};

}  // namespace

std::shared_ptr<const SignedMap> signed_map_of(const json::Value& manifest) {
    auto map = std::make_shared<SignedMap>();
    const json::Value* cliente = manifest.find("cliente");
    const json::Object* members = cliente != nullptr ? cliente->if_object() : nullptr;
    if (members == nullptr) return map;
    map->reserve(members->size());
    for (const json::Member& member : *members) {
        const std::string* sha = member.value.if_string();
        (*map)[member.key] = sha != nullptr ? *sha : std::string();
    }
    return map;
}

std::shared_ptr<const SignedIndexMap> signed_index_map_of(const json::Value& manifest) {
    if (manifest.find(INDEX_MEMBER) == nullptr) return nullptr;
    return std::make_shared<const SignedIndexMap>(signed_indexes_of(manifest));
}

UpdateWorker::UpdateWorker(UpdateSettings settings, std::shared_ptr<MessageQueue> queue)
    : settings_(std::move(settings)), queue_(std::move(queue)), instance_(next_instance.fetch_add(1)) {}

void UpdateWorker::post_status(std::string text) { queue_->post(StatusText{std::move(text)}); }

std::string UpdateWorker::finished_status(std::string_view usual) const {
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::absolute(settings_.root, ec);
    if (ec) return std::string(usual);
    for (const std::filesystem::path& synced : settings_.synced_folders) {
        if (inside_folder(root, synced, settings_.name_rule)) return std::string(SYNCED_FOLDER_STATUS);
    }
    return std::string(usual);
}

void UpdateWorker::post_ready(std::string label) { queue_->post(UpdateReady{std::move(label)}); }

void UpdateWorker::_work() {
    if (!client_folder_writable()) return;
    post_status("Verificando launcher...");
    bool swapper_started = false;
    try {
        swapper_started = settings_.self_update && settings_.self_update();
    } catch (...) {
        // A self-update that fails leaves the running launcher as it is.
    }
    if (swapper_started) {
        // The swapper waits for this process to go; nothing may be written after this point.
        settings_.end_process(0);
        return;
    }
    try {
        if (settings_.housekeeping) settings_.housekeeping();
    } catch (...) {
    }
    if (settings_.fetch_news) settings_.fetch_news(*queue_);

    post_status("Consultando servidor de atualizacao...");
    json::Value reply;
    try {
        reply = net::http_post_json(settings_.endpoints.updater, manifest_request(), settings_.options);
    } catch (const std::exception& failure) {
        if (settings_.log) settings_.log("checar atualizacoes", &failure, settings_.endpoints.updater);
        if (settings_.report) {
            settings_.report("manifesto do updater indisponivel: " + net::failure_type_name(failure) + ": " +
                             failure.what());
        }
        post_status("Nao foi possivel checar atualizacoes. Veja veyra2-launcher.log");
        post_ready("ABRIR JOGO");
        return;
    }
    if (!reply.is_object() || is_set(reply.find("error"))) {
        post_status("Atualizacao indisponivel - jogando com o que ha.");
        post_ready("ABRIR JOGO");
        return;
    }
    const std::string base = base_url_of(reply, "");
    FileList files;
    files_of(reply, files);
    reply = json::Value();  // the file list holds what is still needed
    drop_aliases(files);

    cache_ = _load_cache(settings_.root, &cache_on_disk_);
    post_status("Verificando arquivos (" + std::to_string(files.size()) + ")...");

    const std::vector<std::optional<platform::FileStatus>> statuses = file_statuses(files);
    std::vector<Item> to_hash;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [rel, want] = files[i];
        const std::optional<platform::FileStatus>& status = statuses[i];
        if (!status) {
            to_update.emplace_back(rel, want);
            continue;
        }
        const auto entry = cache_.find(rel);
        if (entry != cache_.end() && entry->second.size == status->size && entry->second.mtime_ns == status->mtime_ns &&
            entry->second.crc == want) {
            continue;
        }
        to_hash.emplace_back(rel, want);
    }
    const bool nothing_hashed = to_hash.empty();
    if (!nothing_hashed) verify(std::move(to_hash));

    if (to_update.empty()) {
        // Nothing hashed means nothing changed since the cache was read: it stays as it is.
        const bool cache_unchanged = nothing_hashed && !cache_on_disk_.empty();
        if (!cache_unchanged) _save_cache(settings_.root, cache_, cache_on_disk_);
        queue_->post(Progress{100.0});
        post_status(finished_status("Cliente atualizado. Boa caçada!"));
        post_ready("ABRIR JOGO");
        return;
    }

    post_status("Conferindo a assinatura da atualizacao...");
    const std::optional<json::Value> manifest = trust::carregar_assinatura(settings_.envelope);
    if (!manifest) {
        post_status("Nao foi possivel conferir a assinatura da atualizacao. Tente de novo em instantes.");
        post_ready("TENTAR DE NOVO");
        return;
    }
    _assinados = signed_map_of(*manifest);
    _indices = signed_index_map_of(*manifest);
    download_passes(base, std::move(files));
}

bool UpdateWorker::client_folder_writable() {
    if (!settings_.folder_writable || settings_.folder_writable(settings_.root)) return true;
    // A game installed where the user may not write: every changed file would be fetched in full
    // and then fail at its ".part", and the self-update would fail making its work folder. Nothing
    // is asked of the update server; the news still come, and the game starts as it is.
    const std::string folder = platform::path_to_utf8(settings_.root);
    if (settings_.log) settings_.log("pasta do jogo sem permissao de escrita", nullptr, folder);
    if (settings_.fetch_news) settings_.fetch_news(*queue_);
    post_status("Sem permissao para gravar na pasta do jogo: " + folder);
    post_ready("ABRIR JOGO");
    return false;
}

void UpdateWorker::drop_aliases(FileList& files) {
    update::drop_aliases(files, settings_.name_rule, [this](const std::string& alias, const std::string& kept) {
        if (settings_.log) settings_.log("caminho repetido no manifesto", nullptr, alias + " (mesmo arquivo que " + kept + ")");
    });
}

std::vector<std::optional<platform::FileStatus>> UpdateWorker::file_statuses(const FileList& files) const {
    // On a client of tens of thousands of files the up-to-date check is mostly these system calls:
    // they are spread over the pool, in runs of files so that the threads rarely meet, and look the
    // client folder's own path up only once.
    constexpr std::size_t FILES_PER_TASK = 256;
    std::vector<std::optional<platform::FileStatus>> statuses(files.size());
    const platform::FolderStatusReader folder(settings_.root);
    const std::size_t tasks = (files.size() + FILES_PER_TASK - 1) / FILES_PER_TASK;
    run_pool(VERIFY_WORKERS, tasks, [&](std::size_t task) {
        const std::size_t end = std::min(files.size(), (task + 1) * FILES_PER_TASK);
        for (std::size_t i = task * FILES_PER_TASK; i < end; ++i) {
            try {
                statuses[i] = folder.status_of(local_relative(files[i].first, settings_.name_rule));
            } catch (const std::exception&) {
                // A path the folder refuses counts as missing: it is downloaded, which fails and is
                // reported.
            }
        }
    });
    return statuses;
}

// What the hashing pool's threads write: the worker's cache and list of files to fetch, handed in
// for the pool's run, and the count of files hashed.
struct UpdateWorker::HashTally {
    VerifyCache cache;
    std::vector<Item> to_update;
    std::size_t hashed = 0;
};

void UpdateWorker::verify(std::vector<Item> to_hash) {
    const auto start = std::chrono::steady_clock::now();
    const std::size_t total = to_hash.size();
    PoolTally<HashTally> tally(*queue_, HashTally{std::move(cache_), std::move(to_update), 0});
    run_pool(VERIFY_WORKERS, total, [&](std::size_t index) { confere(to_hash[index], total, start, tally); });
    HashTally result = tally.take();
    cache_ = std::move(result.cache);
    to_update = std::move(result.to_update);
}

void UpdateWorker::confere(const Item& item, std::size_t total, std::chrono::steady_clock::time_point start,
                           PoolTally<HashTally>& tally) {
    const std::string& rel = item.first;
    const std::string& want = item.second;
    std::optional<std::string> crc;
    std::filesystem::path local;
    try {
        local = rel_to_local(settings_.root, rel, settings_.name_rule);
        crc = crc32_of(local);
    } catch (const std::exception&) {
    }
    const bool good = crc && *crc == want;
    std::optional<platform::FileStatus> status;
    if (good) status = platform::file_status(local);
    tally.update([&](HashTally& t, std::vector<Message>& reports) {
        if (good) {
            // A file whose status cannot be read is still good; it only goes without an entry.
            if (status) t.cache[rel] = CacheEntry{status->size, status->mtime_ns, want};
        } else {
            t.to_update.push_back(item);
        }
        const std::size_t done = ++t.hashed;
        // Made under the tally's lock so that reports reach the screen in counting order, each
        // progress value beside its statistics.
        if (done % 15 == 0 || done == total) {
            reports.emplace_back(Progress{100.0 * static_cast<double>(done) / static_cast<double>(total)});
            const double elapsed =
                std::max(0.001, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            const double left = elapsed / static_cast<double>(done) * static_cast<double>(total - done);
            reports.emplace_back(VerifyStats{static_cast<std::int64_t>(done), static_cast<std::int64_t>(total), left});
        }
    });
}

}  // namespace veyra::update
