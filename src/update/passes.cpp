// The download passes: a first pass over every file to fetch, then up to two retry passes for
// the files that failed, each after a wait, a fresh manifest and a fresh signature; then one of
// the two endings.
//
// Threads: the update worker, and the 32 threads of each pass (baixa).
#include <algorithm>
#include <chrono>
#include <optional>
#include <unordered_map>

#include "net/failure.hpp"
#include "platform/platform.hpp"
#include "update/aliases.hpp"
#include "update/download.hpp"
#include "update/local_path.hpp"
#include "update/pool_tally.hpp"
#include "update/update_failure.hpp"
#include "update/work_pool.hpp"
#include "update/worker.hpp"

namespace veyra::update {

namespace {

// Failure records the report lists; it still counts all of them.
constexpr std::size_t REPORTED_FAILURES = 12;

std::string reason_of(const std::exception& failure) {
    return net::failure_type_name(failure) + ": " + failure.what();
}

}  // namespace

// What a pass's threads write: the worker's cache, handed in for the pass, the files done and
// their bytes, and the failures.
struct UpdateWorker::PassTally {
    VerifyCache cache;
    std::size_t done = 0;
    std::uint64_t bytes = 0;
    std::vector<FailureRecord> failures;
};

struct UpdateWorker::Pass {
    std::size_t n = 0;
    std::chrono::steady_clock::time_point start;
    PoolTally<PassTally> tally;
};

void UpdateWorker::baixa(const Item& item, const std::string& base_url, Pass& pass) {
    const std::string& rel = item.first;
    const std::string& want = item.second;
    std::optional<CacheEntry> fetched;
    // What the speed counts: the bytes of an arrived file that came over the network in this
    // pass, not a prefix kept from an earlier run or pass.
    std::uint64_t fetched_bytes = 0;
    std::optional<FailureRecord> failed;
    try {
        _download_one(base_url, rel, want);
        const std::optional<platform::FileStatus> status =
            platform::file_status(rel_to_local(settings_.root, rel, settings_.name_rule));
        if (!status) throw IOError("nao foi possivel ler o arquivo baixado " + rel);
        fetched = CacheEntry{status->size, status->mtime_ns, want};
        fetched_bytes = std::min(status->size, bytes_fetched_by_last_download());
    } catch (const std::exception& failure) {
        failed = FailureRecord{rel, want, reason_of(failure)};
    } catch (...) {
        failed = FailureRecord{rel, want, "unknown: falha desconhecida"};
    }
    pass.tally.update([&](PassTally& t, std::vector<Message>& reports) {
        if (fetched) {
            t.cache[rel] = *fetched;
            t.bytes += fetched_bytes;
        }
        if (failed) t.failures.push_back(std::move(*failed));
        const std::size_t done = ++t.done;
        const auto n = static_cast<double>(pass.n);
        reports.emplace_back(Progress{100.0 * static_cast<double>(done) / n});
        if (done % 15 == 0 || done == pass.n) {
            const double elapsed =
                std::max(0.001, std::chrono::duration<double>(std::chrono::steady_clock::now() - pass.start).count());
            const double speed = static_cast<double>(t.bytes) / elapsed / 1'000'000.0;
            const double left = elapsed / static_cast<double>(done) * (n - static_cast<double>(done));
            reports.emplace_back(
                DownloadStats{static_cast<std::int64_t>(done), static_cast<std::int64_t>(pass.n), speed, left});
        }
    });
}

std::vector<UpdateWorker::FailureRecord> UpdateWorker::rodada(const std::vector<Item>& itens,
                                                             const std::string& base_url) {
    Pass pass{itens.size(), std::chrono::steady_clock::now(),
              PoolTally<PassTally>(*queue_, PassTally{std::move(cache_), 0, 0, {}})};
    run_pool(DOWNLOAD_WORKERS, itens.size(), [&](std::size_t index) { baixa(itens[index], base_url, pass); });
    // The pass's threads have ended; their heaps would keep the pages of every connection's
    // buffers and TLS state for the rest of the run, under whatever the window shows next.
    platform::return_free_memory();
    PassTally result = pass.tally.take();
    cache_ = std::move(result.cache);
    return std::move(result.failures);
}

bool UpdateWorker::refetch_envelope() {
    const std::optional<json::Value> manifest = trust::carregar_assinatura(settings_.envelope);
    if (!manifest) return false;
    _assinados = signed_map_of(*manifest);
    _indices = signed_index_map_of(*manifest);
    return true;
}

void UpdateWorker::download_passes(std::string base, FileList files) {
    std::vector<FailureRecord> failures = rodada(to_update, base);
    for (int retry = 0; retry < 2 && !failures.empty(); ++retry) {
        post_status("Refazendo arquivos que falharam...");
        if (settings_.sleep) settings_.sleep(std::chrono::milliseconds(2000 + 3000 * retry));

        try_or_log(settings_.log, "recarregar manifesto", settings_.endpoints.updater, [&] {
            json::Value reply =
                net::http_post_json(settings_.endpoints.updater, manifest_request(), settings_.options);
            if (!reply.is_object()) throw IOError("a resposta do manifesto nao e um objeto");
            base = base_url_of(reply, base);
            if (files_of(reply, files)) drop_aliases(files);
        });
        refetch_envelope();

        std::unordered_map<std::string_view, std::string_view> current;
        current.reserve(files.size());
        for (const auto& [rel, want] : files)
            current.emplace(rel, want);
        std::vector<Item> retry_list;
        for (const FailureRecord& record : failures) {
            const auto found = current.find(record.rel);
            if (found != current.end()) retry_list.emplace_back(record.rel, std::string(found->second));
        }
        if (retry_list.empty()) {
            failures.clear();
            break;
        }
        failures = rodada(retry_list, base);
    }

    _save_cache(settings_.root, cache_, cache_on_disk_);
    if (!failures.empty()) {
        std::string summary;
        for (std::size_t i = 0; i < std::min(failures.size(), REPORTED_FAILURES); ++i) {
            if (i > 0) summary += "; ";
            summary += failures[i].rel + " (" + failures[i].reason + ")";
        }
        if (settings_.report) {
            settings_.report("download falhou em " + std::to_string(failures.size()) + " arquivo(s) de " +
                             std::to_string(to_update.size()) + ": " + summary);
        }
        post_status("Alguns arquivos nao baixaram. Clique em TENTAR DE NOVO.");
        post_ready("TENTAR DE NOVO");
        return;
    }
    queue_->post(Progress{100.0});
    post_status(finished_status("Cliente pronto. Boa caçada!"));
    post_ready("ABRIR JOGO");
}

}  // namespace veyra::update
