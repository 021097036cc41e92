/*
 * Plays the update server for an update worker: a manifest with CRCs, a signed envelope with
 * SHA-256 sums, the files themselves and their chunk indexes. publish() stores a file and its
 * sums, and the replies are put together from that state at each request, so a change made between
 * requests shows in the next one. A file has to be published before anything else is set on it.
 * mutex_ guards what is served, which connection threads read; record_mutex_ guards what the
 * worker's callbacks record. settings() points a worker at this server, run() works it through,
 * and the remaining methods sort out its messages and requests.
 */
#include "support/update_site.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <stdexcept>

#include "base/json_text.hpp"
#include "feeds/content.hpp"
#include "net/endpoints.hpp"
#include "net/failure.hpp"
#include "support/request_options.hpp"
#include "trust/kept_serie.hpp"

namespace veyra::testing {

namespace {

// Ends in a slash because names are appended to it directly; file_reply() cuts the same length off
// again.
constexpr std::string_view FILES_PREFIX = "/cliente/";

// Undoes percent_encode: in "a%20b" the two digits after the percent sign become one space and the
// index skips them. A percent sign with fewer than two characters after it is copied as it is.
std::string percent_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Only letters, digits, "_.-~/" stay as they are.
std::string percent_encode(std::string_view text) {
    std::string out;
    char escaped[4];
    for (const char ch : text) {
        // std::isalnum is undefined for negative values, which a plain char can hold for UTF-8
        // bytes. The test against 0x80 below keeps a locale from passing such bytes as letters.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) != 0 && c < 0x80) {
            out += ch;
        } else if (std::string_view("_.-~/").find(ch) != std::string_view::npos) {
            out += ch;
        } else {
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

// Takes only a text that is digits from start to end: an empty one, a sign, trailing characters or
// a value too large for size_t all give nullopt.
std::optional<std::size_t> number(std::string_view digits) {
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The first and last byte of a single "bytes=N-" or "bytes=N-M" range (last: nullopt for the end).
struct AskedRange {
    std::size_t first = 0;
    std::optional<std::size_t> last;
};

// A nullopt makes ranged_reply send the whole content. That covers a missing header, a suffix
// range such as "bytes=-500" (no first number), a list such as "bytes=0-1,5-6" ("1,5-6" is no
// number) and a last byte before the first.
std::optional<AskedRange> range_from(const Request& request) {
    const std::optional<std::string> range = request.header("Range");
    constexpr std::string_view unit = "bytes=";
    if (!range || !range->starts_with(unit)) return std::nullopt;
    const std::string_view bounds = std::string_view(*range).substr(unit.size());
    const std::size_t dash = bounds.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const std::optional<std::size_t> first = number(bounds.substr(0, dash));
    if (!first) return std::nullopt;
    if (dash + 1 == bounds.size()) return AskedRange{*first, std::nullopt};
    const std::optional<std::size_t> last = number(bounds.substr(dash + 1));
    if (!last || *last < *first) return std::nullopt;
    return AskedRange{*first, last};
}

}  // namespace

Reply ranged_reply(const Request& request, const std::string& content) {
    const std::optional<AskedRange> range = range_from(request);
    if (!range) return Reply::with(200, content);
    const std::string size = std::to_string(content.size());
    // This also catches every range on empty content, so size() - 1 below cannot wrap around.
    if (range->first >= content.size()) return Reply::with(416, "", {{"Content-Range", "bytes */" + size}});
    // A last byte past the end is pulled back: for 10 bytes of content, "bytes=4-99" sends 6 bytes
    // as "bytes 4-9/10".
    const std::size_t last = std::min(range->last.value_or(content.size() - 1), content.size() - 1);
    return Reply::with(
        206, content.substr(range->first, last - range->first + 1),
        {{"Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(last) + "/" + size}});
}

update::EncodedIndex chunk_index_of(const std::string& content) {
    update::ChunkIndex index;
    index.params = update::CHUNK_PARAMS;
    index.file_size = content.size();
    update::ChunkStream stream(index.params, true);
    // Passed to both feed() and finish(), so chunks handed over by either call join the index in
    // the order they come.
    const auto keep = [&index](const update::Chunk& chunk) { index.chunks.push_back(chunk); };
    stream.feed(reinterpret_cast<const unsigned char*>(content.data()), content.size(), keep);
    stream.finish(keep);
    return update::encode_chunk_index(index);
}

// base_ is built from server.base_url(), so `server` has to be declared before it in the class.
// The two handlers build their replies anew at each request; the news reply is fixed.
UpdateSite::UpdateSite() : base_(server.base_url() + std::string(FILES_PREFIX)) {
    server.route("POST", "/updater.php", [this](const Request&) { return manifest_reply(); });
    server.route("GET", "/release/assinatura.json", [this](const Request&) { return envelope_reply(); });
    server.route("GET", "/noticias.php", Reply::with(200, R"({"noticias": []})"));
}

void UpdateSite::publish(const std::string& rel, const std::string& content) {
    // Worked out once here rather than at every manifest and envelope request: large releases
    // would otherwise spend seconds in the bit-by-bit CRC on each request.
    std::string crc = crc_text_of(content);
    std::string sha = sha256_hex_of(content);
    const std::lock_guard lock(mutex_);
    auto [it, added] = files_.try_emplace(rel);
    it->second.content = content;
    it->second.content_crc = std::move(crc);
    it->second.content_sha = std::move(sha);
    // New content for a file that already has an index gets a new index too, so the two keep
    // matching. Sums set with announce_crc() or sign_sha() are left as they were.
    if (it->second.indexed) it->second.index = chunk_index_of(content);
    // Only a new name is added, so publishing again keeps the file's place in the manifest and the
    // envelope and does not list it twice.
    if (added) order_.push_back(rel);
    const std::string path = std::string(FILES_PREFIX) + percent_encode(rel);
    server.route("GET", path, [this](const Request& request) { return file_reply(request); });
}

void UpdateSite::publish_index(const std::string& rel) {
    {
        const std::lock_guard lock(mutex_);
        // at() throws std::out_of_range for a name that has no entry yet.
        File& file = files_.at(rel);
        file.indexed = true;
        file.index = chunk_index_of(file.content);
    }
    for (const std::string_view suffix : {update::INDEX_SUFFIX, update::CHUNK_LIST_SUFFIX}) {
        const std::string path = std::string(FILES_PREFIX) + percent_encode(rel + std::string(suffix));
        server.route("GET", path, [this](const Request& request) { return file_reply(request); });
    }
}

// Changes only the bytes sent. The envelope still carries the hash and size of the real index top,
// so other bytes here no longer match what was signed; nullopt brings the real ones back.
void UpdateSite::serve_index_top(const std::string& rel, std::optional<std::string> bytes) {
    const std::lock_guard lock(mutex_);
    files_.at(rel).served_top = std::move(bytes);
}

// As serve_index_top(), but for the list, which has no entry of its own in the envelope: only the
// top's hash and size are signed there.
void UpdateSite::serve_chunk_list(const std::string& rel, std::optional<std::string> bytes) {
    const std::lock_guard lock(mutex_);
    files_.at(rel).served_list = std::move(bytes);
}

// Returns a copy taken under the lock; a published file without an index gives an empty one.
update::EncodedIndex UpdateSite::index_of(const std::string& rel) const {
    const std::lock_guard lock(mutex_);
    const File& file = files_.at(rel);
    return file.indexed ? file.index : update::EncodedIndex{};
}

// Replaces the hash and size signed for the index top, while the bytes served stay the same;
// nullopt goes back to the computed values.
void UpdateSite::sign_index(const std::string& rel, std::optional<update::SignedIndex> entry) {
    const std::lock_guard lock(mutex_);
    files_.at(rel).signed_index = std::move(entry);
}

// Kept apart from the CRC of the content, so it outlasts a later publish(); nullopt returns to the
// real one. The envelope is not affected.
void UpdateSite::announce_crc(const std::string& rel, std::optional<std::string> crc) {
    const std::lock_guard lock(mutex_);
    files_[rel].crc = std::move(crc);
}

void UpdateSite::sign_sha(const std::string& rel, std::optional<std::string> sha) {
    const std::lock_guard lock(mutex_);
    files_[rel].sha = std::move(sha);
}

// Leaves the file out of the manifest only: it can still be fetched and keeps its entry in the
// envelope.
void UpdateSite::unlist(const std::string& rel) {
    const std::lock_guard lock(mutex_);
    files_[rel].listed = false;
}

// Leaves the file out of the envelope's "cliente" member only; the manifest still lists it, and an
// index it has is still signed.
void UpdateSite::unsign(const std::string& rel) {
    const std::lock_guard lock(mutex_);
    files_[rel].signed_ = false;
}

void UpdateSite::manifest_override(std::optional<Reply> reply) {
    const std::lock_guard lock(mutex_);
    manifest_override_ = std::move(reply);
}

void UpdateSite::envelope_override(std::optional<Reply> reply) {
    const std::lock_guard lock(mutex_);
    envelope_override_ = std::move(reply);
}

void UpdateSite::sign_members(json::Object members) {
    const std::lock_guard lock(mutex_);
    signed_members_ = std::move(members);
}

void UpdateSite::file_fault(std::function<std::optional<Reply>(const Request&)> fault) {
    const std::lock_guard lock(mutex_);
    fault_ = std::move(fault);
}

// Changes the "url" the manifest gives out, not the routes, so a client can be sent somewhere this
// server does not answer.
void UpdateSite::base_address(std::string base) {
    const std::lock_guard lock(mutex_);
    base_ = std::move(base);
}

Reply UpdateSite::manifest_reply() {
    const std::lock_guard lock(mutex_);
    if (manifest_override_) return *manifest_override_;
    json::Object listed;
    for (const std::string& rel : order_) {
        const File& file = files_.at(rel);
        if (file.listed) listed.push_back({rel, file.crc.value_or(file.content_crc)});
    }
    return Reply::with(200, json::write(json::Value(json::Object{{"url", base_}, {"files", std::move(listed)}})));
}

Reply UpdateSite::envelope_reply() {
    const std::lock_guard lock(mutex_);
    if (envelope_override_) return *envelope_override_;
    // Starts from a copy of the extra members, so they come first and repeated requests do not
    // pile up entries.
    json::Object manifest = signed_members_;
    json::Object cliente;
    for (const std::string& rel : order_) {
        const File& file = files_.at(rel);
        if (file.signed_) cliente.push_back({rel, file.sha.value_or(file.content_sha)});
    }
    manifest.push_back({"cliente", std::move(cliente)});
    json::Object indices;
    for (const std::string& rel : order_) {
        const File& file = files_.at(rel);
        if (!file.indexed) continue;
        const update::SignedIndex entry =
            file.signed_index.value_or(update::SignedIndex{sha256_hex_of(file.index.top), file.index.top.size()});
        indices.push_back({rel, json::Value(json::Object{{"sha256", entry.sha256_hex},
                                                         {"tamanho", static_cast<double>(entry.size)}})});
    }
    // Without any indexed file the member is left out altogether rather than sent empty.
    if (!indices.empty()) manifest.push_back({std::string(update::INDEX_MEMBER), std::move(indices)});
    return Reply::with(200, release::sign_manifest(json::write(json::Value(std::move(manifest))), key));
}

Reply UpdateSite::file_reply(const Request& request) {
    std::function<std::optional<Reply>(const Request&)> fault;
    {
        const std::lock_guard lock(mutex_);
        // Copied so that the fault runs with the mutex released: it may then call publish() or
        // other methods that lock it. A nullopt from it lets the normal reply go ahead.
        fault = fault_;
    }
    if (fault) {
        if (std::optional<Reply> reply = fault(request)) return *reply;
    }
    const std::string rel = percent_decode(request.path().substr(FILES_PREFIX.size()));
    const std::lock_guard lock(mutex_);
    const auto file = files_.find(rel);
    // Exact names come first, so a published file whose own name ends in an index suffix is served
    // as itself.
    if (file != files_.end()) return ranged_reply(request, file->second.content);
    for (const bool top : {true, false}) {
        const std::string_view suffix = top ? update::INDEX_SUFFIX : update::CHUNK_LIST_SUFFIX;
        if (!rel.ends_with(suffix)) continue;
        // The name without its suffix must be a file with an index; otherwise the loop goes on to
        // the other suffix and at last to the 404.
        const auto indexed = files_.find(rel.substr(0, rel.size() - suffix.size()));
        if (indexed == files_.end() || !indexed->second.indexed) continue;
        const File& of = indexed->second;
        return ranged_reply(request, top ? of.served_top.value_or(of.index.top) : of.served_list.value_or(of.index.list));
    }
    return Reply::with(404, "not found");
}

std::filesystem::path UpdateSite::write_local(const std::string& rel, const std::string& content) const {
    return client_.write(rel, content);
}

update::UpdateSettings UpdateSite::settings() {
    update::UpdateSettings s;
    s.root = client_.path();
    s.endpoints.updater = server.base_url() + "/updater.php";
    s.endpoints.news = server.base_url() + "/noticias.php";
    s.options = trusting_test_ca(std::chrono::milliseconds(3000));
    s.fetch_news = feeds::news_fetcher(s.endpoints, s.options);
    s.envelope.url = server.base_url() + "/release/assinatura.json";
    s.envelope.public_key = key.public_key();
    s.envelope.options = s.options;
    // A fixed time, so that nothing the envelope check works out from it depends on the day the
    // test runs.
    s.envelope.seconds_now = [] { return std::int64_t{1'765'000'000}; };
    s.envelope.serie_file = trust::kept_serie_file(client_.path());
    s.envelope.log = [this](std::string_view contexto, const std::exception* failure, std::string_view extra) {
        const std::lock_guard lock(record_mutex_);
        log.push_back({std::string(contexto),
                       failure ? net::failure_type_name(*failure) + ": " + failure->what() : std::string(),
                       std::string(extra)});
    };
    // The same function for both, so the worker's and the envelope's entries land in one list in
    // the order they happen.
    s.log = s.envelope.log;
    s.envelope.report = [this](std::string_view mensagem) {
        const std::lock_guard lock(record_mutex_);
        reports.emplace_back(mensagem);
    };
    s.report = s.envelope.report;
    s.self_update = [] { return false; };
    s.housekeeping = [] {};
    // Returns without waiting, so retries cost no time: the wait is only recorded. `retry` counts
    // from 0, as the first wait makes the size 1 and gives 0.
    s.sleep = [this](std::chrono::milliseconds wait) {
        int retry = 0;
        {
            const std::lock_guard lock(record_mutex_);
            waits.push_back(wait);
            retry = static_cast<int>(waits.size()) - 1;
        }
        // Called after the lock is released, so the hook can change the site for the next pass
        // while other callbacks still record.
        if (between_passes) between_passes(retry);
    };
    // Throwing leaves the worker's code as ending the process would, but keeps the test program
    // running.
    s.end_process = [](int code) { throw std::runtime_error("the process would end with " + std::to_string(code)); };
    return s;
}

// Calls the worker's body directly on this thread, so the messages it has posted by its return are
// ready for take_messages().
void UpdateSite::run() {
    update::UpdateWorker worker(settings(), queue);
    worker._work();
}

// Empties the queue without waiting, so a second call gives only what was posted since the first.
std::vector<Message> UpdateSite::take_messages() {
    std::vector<Message> messages;
    while (std::optional<Message> m = queue->try_take()) messages.push_back(std::move(*m));
    return messages;
}

// Picks one kind of message out of a list already taken, in its order; readies() and progress() do
// the same, so one take_messages() can feed all three.
std::vector<std::string> UpdateSite::statuses(const std::vector<Message>& messages) const {
    std::vector<std::string> out;
    for (const Message& m : messages) {
        if (const auto* status = std::get_if<StatusText>(&m)) out.push_back(status->text);
    }
    return out;
}

std::vector<std::string> UpdateSite::readies(const std::vector<Message>& messages) const {
    std::vector<std::string> out;
    for (const Message& m : messages) {
        if (const auto* ready = std::get_if<UpdateReady>(&m)) out.push_back(ready->label);
    }
    return out;
}

std::vector<double> UpdateSite::progress(const std::vector<Message>& messages) const {
    std::vector<double> out;
    for (const Message& m : messages) {
        if (const auto* progress = std::get_if<Progress>(&m)) out.push_back(progress->percent);
    }
    return out;
}

std::vector<Request> UpdateSite::file_requests() const {
    std::vector<Request> out;
    // requests() returns a copy, so moving entries out of it leaves the server's own log whole.
    // Index requests and those answered 404 under the prefix count as well.
    for (Request& r : server.requests()) {
        if (r.method == "GET" && r.path().rfind(FILES_PREFIX, 0) == 0) out.push_back(std::move(r));
    }
    return out;
}

std::size_t UpdateSite::manifest_requests() const {
    std::size_t n = 0;
    for (const Request& r : server.requests()) n += r.method == "POST" && r.path() == "/updater.php" ? 1U : 0U;
    return n;
}

std::size_t UpdateSite::envelope_requests() const {
    std::size_t n = 0;
    // Counts requests of any method for this path, whatever they were answered.
    for (const Request& r : server.requests()) n += r.path() == "/release/assinatura.json" ? 1U : 0U;
    return n;
}

}  // namespace veyra::testing
