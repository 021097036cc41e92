// The update worker: brings the client folder in line with the update server. It asks for the
// manifest of client files, trusts what the verification cache vouches for, hashes the doubtful
// files in a pool of 8 threads, fetches the signed release envelope when something must be
// downloaded, and downloads in passes of 32 threads with two retry passes. It reports to the
// screen only through the queue, and never deletes a client file.
//
// Threads: `_work` runs on its own detached thread and owns everything here; the verification and
// download pools are threads it starts and joins. While a pool runs, what its threads write (the
// cache, the files still to fetch, the counts and the failures) is in that pool's PoolTally,
// behind its lock, and goes back to the worker when the pool has ended; messages are posted with
// no lock of the worker's held. Nothing here touches the Launcher, so the window may close at any
// moment.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/log_function.hpp"
#include "base/message_queue.hpp"
#include "net/endpoints.hpp"
#include "net/http.hpp"
#include "platform/platform.hpp"
#include "trust/envelope.hpp"
#include "update/chunk_index.hpp"
#include "update/manifest.hpp"
#include "update/verify_cache.hpp"

namespace veyra::update {

template <typename Tally>
class PoolTally;

inline constexpr int VERIFY_WORKERS = 8;
inline constexpr int DOWNLOAD_WORKERS = 32;
// The manifest names no sizes, so a server that sends without end would fill the disk; no client
// file comes near this.
inline constexpr std::uint64_t MAX_FILE_BYTES = 16ULL << 30U;
// The signed map: relative path -> lowercase hexadecimal SHA-256 of the file.
using SignedMap = std::unordered_map<std::string, std::string>;

struct UpdateSettings {
    std::filesystem::path root;
    // Whether new files can be made in the client folder: asked once, before anything else.
    std::function<bool(const std::filesystem::path&)> folder_writable = platform::folder_accepts_writes;
    net::Endpoints endpoints;      // updater and news addresses
    net::RequestOptions options;   // the manifest, the news and every file download
    std::uint64_t max_file_bytes = MAX_FILE_BYTES;
    // How the client folder's file system compares names: which manifest paths are one file.
    platform::NameRule name_rule = platform::local_name_rule();
    trust::EnvelopeSource envelope;
    LogFunction log;
    std::function<void(std::string_view mensagem)> report;
    // True when it has started the swapper: the process must end now. May throw; ignored.
    std::function<bool()> self_update;
    // The shortcut migration and the legacy clean-up; they handle their own failures.
    std::function<void()> housekeeping;
    // Fetches the news list and posts it; called between the housekeeping and the update check.
    std::function<void(MessageQueue&)> fetch_news;
    // The waits before the retry passes.
    std::function<void(std::chrono::milliseconds)> sleep;
    // Ends the whole process with this code, without closing anything.
    std::function<void(int)> end_process;
    // Folders a sync client keeps in step with the cloud (synced_folders_from_environment): a
    // client folder inside one ends its update with SYNCED_FOLDER_STATUS.
    std::vector<std::filesystem::path> synced_folders;
};

class UpdateWorker {
public:
    UpdateWorker(UpdateSettings settings, std::shared_ptr<MessageQueue> queue);

    void _work();

    // Fetches one file and puts it in place after both checks, or throws the last failure. Runs on
    // a download thread, reusing that thread's connection.
    void _download_one(const std::string& base, const std::string& rel, const std::string& want);

    // Replaced only between passes, read by download threads.
    std::shared_ptr<const SignedMap> _assinados;
    // The signed manifest's chunk indexes, replaced with _assinados; null when it names none, as
    // a release published without them.
    std::shared_ptr<const SignedIndexMap> _indices;

private:
    using Item = std::pair<std::string, std::string>;  // (relative path, wanted CRC text)
    struct FailureRecord {
        std::string rel;
        std::string want;
        std::string reason;
    };
    struct HashTally;
    struct PassTally;
    struct Pass;

    void post_status(std::string text);
    // `usual`, or the hint about a synchronised client folder where one applies.
    [[nodiscard]] std::string finished_status(std::string_view usual) const;
    void post_ready(std::string label);
    // The one write probe of a run; false, after the status and ready that end the run, when the
    // client folder cannot be written.
    bool client_folder_writable();
    bool fetch_manifest(json::Value& reply, const net::RequestOptions& options);
    // Leaves one entry per local file, logging each one dropped.
    void drop_aliases(FileList& files);
    // Each file's size and time, in the order of `files`; nullopt for a file that is missing or
    // whose path the folder refuses.
    std::vector<std::optional<platform::FileStatus>> file_statuses(const FileList& files) const;
    void verify(std::vector<Item> to_hash);
    void confere(const Item& item, std::size_t total, std::chrono::steady_clock::time_point start,
                 PoolTally<HashTally>& tally);
    void download_passes(std::string base, FileList files);
    std::vector<FailureRecord> rodada(const std::vector<Item>& itens, const std::string& base_url);
    void baixa(const Item& item, const std::string& base_url, Pass& pass);
    bool refetch_envelope();

    UpdateSettings settings_;
    std::shared_ptr<MessageQueue> queue_;
    // Tells a thread's kept connection apart from one another worker set up.
    const std::uint64_t instance_;

    // One run's work. A pool's threads write none of these (a pass only reads the list it fetches):
    // the pool is handed what it writes and hands it back when it ends.
    VerifyCache cache_;
    std::string cache_on_disk_;  // the cache file's text as loaded, to skip rewriting it unchanged
    std::vector<Item> to_update;
};

// Reads the signed manifest's "cliente" object into a map; a value that is not text never matches.
std::shared_ptr<const SignedMap> signed_map_of(const json::Value& manifest);

// The signed manifest's chunk indexes (update/chunk_index.hpp); null when it has no such member.
std::shared_ptr<const SignedIndexMap> signed_index_map_of(const json::Value& manifest);

}  // namespace veyra::update
