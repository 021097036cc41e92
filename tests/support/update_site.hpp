// An update server on 127.0.0.1 for tests of the client update: the manifest endpoint, the signed
// envelope, the news feed and the client files under "/cliente/" (ranges honoured), all from one
// in-memory release that a test may change between requests, plus an UpdateWorker wired to it with a fresh client
// folder and recorders for the log, the reports, the waits and the queue.
//
// Threads: the server's handlers run on its connection threads and read the release under a
// lock; everything else is for the test's thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/message_queue.hpp"
#include "signing.hpp"
#include "support/digests.hpp"
#include "support/https_server.hpp"
#include "support/temp_dir.hpp"
#include "update/chunk_index.hpp"
#include "update/worker.hpp"

namespace veyra::testing {

// What a server that honours ranges sends for `content`: 200 with all of it; for "Range: bytes=N-"
// or "Range: bytes=N-M", 206 with the bytes from N on (to M, or the end when M is past it) and
// their Content-Range, or 416 with "bytes */<size>" when N is at or past the end. Any other Range
// (several ranges, a suffix, M before N) is ignored (a 200), as a server may.
Reply ranged_reply(const Request& request, const std::string& content);

// The chunk index the publisher writes for `content` (update/chunk_index.hpp): its top and list.
update::EncodedIndex chunk_index_of(const std::string& content);

struct LoggedLine {
    std::string contexto;
    std::string failure;  // "Type: text", empty when none was given
    std::string extra;
};

class UpdateSite {
public:
    UpdateSite();

    // ---- the release the server offers (any thread) ----
    // Adds or replaces a client file; its CRC and SHA-256 are computed unless overridden below.
    void publish(const std::string& rel, const std::string& content);
    // The manifest says this CRC text for the file (nullopt: the real one).
    void announce_crc(const std::string& rel, std::optional<std::string> crc);
    // The signed map says this SHA-256 text for the file (nullopt: the real one).
    void sign_sha(const std::string& rel, std::optional<std::string> sha);
    // Leaves the file out of the manifest (still served and signed).
    void unlist(const std::string& rel);
    // Leaves the file out of the signed map.
    void unsign(const std::string& rel);
    // The whole manifest reply, replacing the one built from the release (nullopt: built).
    void manifest_override(std::optional<Reply> reply);
    // The envelope reply, replacing the signed one (nullopt: signed).
    void envelope_override(std::optional<Reply> reply);
    // Members signed in front of "cliente" ("serie", "expira"); none by default.
    void sign_members(json::Object members);
    // A reply for a file request instead of the file, or nullopt for the file; runs on server threads.
    void file_fault(std::function<std::optional<Reply>(const Request&)> fault);
    // The base address the manifest announces (default: "<server>/cliente/").
    void base_address(std::string base);
    // Serves the file's chunk index, its top at "<rel>.v2index" and its list at "<rel>.v2chunks"
    // (ranges honoured), and signs the top's SHA-256 and size under "indices"; made again whenever
    // the file is published again. Files have none until this.
    void publish_index(const std::string& rel);
    // The top or the list is served as these bytes (nullopt: the real one); what is signed stays.
    void serve_index_top(const std::string& rel, std::optional<std::string> bytes);
    void serve_chunk_list(const std::string& rel, std::optional<std::string> bytes);
    // The signed entry says this SHA-256 and size (nullopt: those of the real top).
    void sign_index(const std::string& rel, std::optional<update::SignedIndex> entry);
    // The index published for the file (empty when it has none).
    [[nodiscard]] update::EncodedIndex index_of(const std::string& rel) const;

    // ---- the client folder and the worker ----
    [[nodiscard]] const std::filesystem::path& root() const { return client_.path(); }
    std::filesystem::path write_local(const std::string& rel, const std::string& content) const;
    update::UpdateSettings settings();
    // Runs one whole update, as the launcher's worker thread would.
    void run();

    // ---- what happened ----
    std::vector<Message> take_messages();
    [[nodiscard]] std::vector<std::string> statuses(const std::vector<Message>& messages) const;
    [[nodiscard]] std::vector<std::string> readies(const std::vector<Message>& messages) const;
    [[nodiscard]] std::vector<double> progress(const std::vector<Message>& messages) const;
    // Requests of the client files and their indexes (GET under /cliente/), in arrival order; each
    // keeps its Range header and the body bytes the server sent (Request::body_bytes_sent).
    [[nodiscard]] std::vector<Request> file_requests() const;
    [[nodiscard]] std::size_t manifest_requests() const;
    [[nodiscard]] std::size_t envelope_requests() const;

    HttpsServer server;
    release::SigningKey key = release::SigningKey::generate();
    std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    std::vector<LoggedLine> log;
    std::vector<std::string> reports;
    std::vector<std::chrono::milliseconds> waits;
    // Called at each wait before a retry pass, with the retry's number: the moment to change the
    // release between passes.
    std::function<void(int retry)> between_passes;

private:
    struct File {
        std::string content;
        std::string content_crc;  // of `content`, both set with it by publish
        std::string content_sha;
        std::optional<std::string> crc;
        std::optional<std::string> sha;
        bool listed = true;
        bool signed_ = true;
        bool indexed = false;
        update::EncodedIndex index;  // set with `content` while indexed
        std::optional<std::string> served_top;
        std::optional<std::string> served_list;
        std::optional<update::SignedIndex> signed_index;
    };
    Reply manifest_reply();
    Reply envelope_reply();
    Reply file_reply(const Request& request);

    mutable std::mutex mutex_;
    std::map<std::string, File> files_;
    std::vector<std::string> order_;
    std::optional<Reply> manifest_override_;
    std::optional<Reply> envelope_override_;
    json::Object signed_members_;
    std::function<std::optional<Reply>(const Request&)> fault_;
    std::string base_;
    TempDir client_;
    std::mutex record_mutex_;
};

}  // namespace veyra::testing
