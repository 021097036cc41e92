#include "site_tree.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "base/utf8.hpp"
#include "output_file.hpp"
#include "platform/platform.hpp"
#include "update/chunk_index.hpp"
#include "update/delta_plan.hpp"
#include "update/launcher_files.hpp"
#include "update/local_path.hpp"
#include "update/update_failure.hpp"

namespace veyra::release {

namespace fs = std::filesystem;

namespace {

std::string generic_utf8(const fs::path& path) {
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
}

[[noreturn]] void refuse(std::string_view rel, std::string_view why) {
    throw PublishError("cannot publish \"" + std::string(rel) + "\": " + std::string(why));
}

// Characters a Windows folder cannot hold in a name: such a file would fail to download on every
// start of every launcher.
bool windows_refuses(std::string_view rel) {
    for (const char c : rel) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || std::string_view("<>\"|?*").find(c) != std::string_view::npos) return true;
    }
    return false;
}

std::string ascii_lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

void check_path(const fs::path& client, const std::string& rel) {
    if (!utf8::is_valid(rel)) refuse(rel, "its name is not UTF-8");
    for (const std::string_view suffix : {update::INDEX_SUFFIX, update::CHUNK_LIST_SUFFIX}) {
        if (rel.ends_with(suffix)) {
            refuse(rel, "names ending in " + std::string(suffix) +
                            " are kept for the chunk indexes the site serves beside large files");
        }
    }
    try {
        (void)update::rel_to_local(client, rel);
    } catch (const update::IOError&) {
        refuse(rel, "the launcher refuses this path");
    }
    if (windows_refuses(rel)) refuse(rel, "Windows cannot hold this name (a control character or one of <>\"|?*)");
}

// The name a copy is written under before it replaces `rel`'s copy: ".tmp" added, unless that
// is itself a published file, which another thread may be writing at the same time.
std::string temporary_suffix(const std::string& rel, const std::unordered_set<std::string>& rels) {
    std::string suffix = ".tmp";
    for (int n = 1; rels.count(rel + suffix) != 0; ++n) {
        suffix.assign(1, '.');
        suffix += std::to_string(n);
        suffix += ".tmp";
    }
    return suffix;
}

// A copy needs its folders: a file or link standing where one of them goes is removed, and so
// is a folder standing where the copy itself goes (the client swapped a file and a folder).
void clear_blockers(const std::vector<ClientFile>& files, const fs::path& copy_root) {
    std::unordered_set<std::string> checked;
    std::error_code ec;
    for (const ClientFile& file : files) {
        std::size_t slash = 0;
        while ((slash = file.rel.find('/', slash)) != std::string::npos) {
            const std::string folder = file.rel.substr(0, slash++);
            if (!checked.insert(folder).second) continue;
            const fs::path path = update::rel_to_local(copy_root, folder);
            const fs::file_status status = fs::symlink_status(path, ec);
            if (fs::exists(status) && !fs::is_directory(status)) fs::remove(path, ec);
        }
        const fs::path target = update::rel_to_local(copy_root, file.rel);
        if (fs::is_directory(fs::symlink_status(target, ec))) {
            fs::remove_all(target, ec);
            if (ec) throw PublishError("cannot remove the folder " + platform::path_to_utf8(target) + ": " + ec.message());
        }
    }
}

enum class Copy { Made, Kept };

// Where a file and the two files of its index are written, and the temporary names each is
// written under first.
struct Targets {
    fs::path file;
    fs::path file_temporary;
    fs::path top;
    fs::path top_temporary;
    fs::path list;
    fs::path list_temporary;
};

// The next version of a file goes under a time a cache cannot confuse with the one it replaces:
// `wanted`, or one second past `replaced` when that is not earlier.
fs::file_time_type time_after(fs::file_time_type wanted, const std::optional<fs::file_time_type>& replaced) {
    if (replaced && wanted < *replaced + std::chrono::seconds(1)) return *replaced + std::chrono::seconds(1);
    return wanted;
}

// Writes `bytes` at `target` through `temporary`, unless the same bytes are there already. A
// one-byte change in a file leaves its index files the same size, so a new version gets a later
// time, as a new copy does.
void place_index_file(std::string_view bytes, const fs::path& target, const fs::path& temporary) {
    if (read_small_file(target, bytes.size()) == bytes) return;
    std::error_code ec;
    std::optional<fs::file_time_type> replaced_time;
    if (fs::is_regular_file(fs::symlink_status(target, ec))) {
        const fs::file_time_type time = fs::last_write_time(target, ec);
        if (!ec) replaced_time = time;
    }
    try {
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            out.close();
            if (!out) throw PublishError("cannot write " + platform::path_to_utf8(temporary));
        }
        fs::last_write_time(temporary, time_after(fs::file_time_type::clock::now(), replaced_time), ec);
        if (ec) throw PublishError("cannot set the time of " + platform::path_to_utf8(temporary));
        try {
            platform::atomic_replace(temporary, target);
        } catch (const std::system_error& failure) {
            throw PublishError("cannot replace " + platform::path_to_utf8(target) + ": " + failure.what());
        }
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
}

// The chunk list first: a launcher that reads the new top finds the list it names.
update::SignedIndex place_index(const update::EncodedIndex& encoded, const Targets& targets) {
    place_index_file(encoded.list, targets.list, targets.list_temporary);
    place_index_file(encoded.top, targets.top, targets.top_temporary);
    return update::SignedIndex{sha256_hex_of(encoded.top), encoded.top.size()};
}

// What a player holding `old_copy` fetches for the file `index` describes, as the launcher fetches
// it: the index's top, the parts of its chunk list the old copy does not already give, and the
// chunks the old copy lacks, runs closer than an average chunk fetched as one; or the top and the
// whole file when the old copy holds none of the new file's groups.
std::optional<DeltaCost> delta_cost(const update::ChunkIndex& index, const update::EncodedIndex& encoded,
                                    const fs::path& old_copy) {
    std::vector<unsigned char> buffer(DIGEST_CHUNK_BYTES);
    std::optional<std::vector<update::Chunk>> old_chunks =
        update::chunk_local_file(old_copy, index.params, buffer.data(), buffer.size());
    const std::optional<update::IndexTop> top = update::parse_index_top(encoded.top);
    if (!old_chunks || !top) return std::nullopt;
    const update::ChunkListFetch from_list = [&encoded](const update::ListRange& range) -> std::optional<std::string> {
        return encoded.list.substr(range.offset, range.length);
    };
    const std::optional<update::ResolvedIndex> resolved = update::resolve_chunk_index(*top, *old_chunks, from_list);
    // The list, at hand here, always serves: nothing of the old copy matched, and the launcher
    // downloads the whole file after the top.
    if (!resolved) return DeltaCost{index.file_size, encoded.top.size() + index.file_size, 2};
    const update::DeltaPlan plan =
        update::plan_delta(resolved->index, update::LocalChunks(std::move(*old_chunks)), index.params.avg_bytes);
    return DeltaCost{index.file_size, encoded.top.size() + resolved->list_bytes_fetched + plan.fetch_bytes,
                     1 + resolved->list_requests + plan.requests};
}

PublishedFile publish_one(const ClientFile& file, const Targets& targets, Copy& what) {
    const fs::path& target = targets.file;
    const fs::path& temporary = targets.file_temporary;
    std::error_code ec;
    const fs::file_time_type source_time = fs::last_write_time(file.source, ec);
    if (ec) throw PublishError("cannot read " + platform::path_to_utf8(file.source) + ": " + ec.message());
    const std::uintmax_t source_size = fs::file_size(file.source, ec);
    if (ec) throw PublishError("cannot read " + platform::path_to_utf8(file.source) + ": " + ec.message());

    // Chunked as it is read; whether it keeps an index is decided by the bytes read.
    const bool chunked = source_size >= update::INDEX_MIN_FILE_BYTES;
    update::ChunkIndex index;
    update::ChunkIndex* const index_out = chunked ? &index : nullptr;
    const auto indexed = [&](const Digest& digest) { return chunked && digest.size >= update::INDEX_MIN_FILE_BYTES; };

    // The bytes decide, not the time: a copy may carry a later time than its source (below).
    std::optional<fs::file_time_type> replaced_time;
    bool had_copy = false;
    if (fs::is_regular_file(fs::symlink_status(target, ec))) {
        had_copy = true;
        const fs::file_time_type time = fs::last_write_time(target, ec);
        if (!ec) replaced_time = time;
        if (fs::file_size(target, ec) == source_size && !ec) {
            if (std::optional<Digest> same = digest_if_same(file.source, target, index_out)) {
                what = Copy::Kept;
                PublishedFile kept{file.rel, std::move(*same), std::nullopt, std::nullopt};
                if (indexed(kept.digest)) kept.index = place_index(update::encode_chunk_index(index), targets);
                return kept;
            }
        }
    }
    // A copy's time and size are what a cache on the way checks a kept copy by (the server's ETag
    // and Last-Modified). A cache may hold other bytes under a version's address (fetched while a
    // publish replaced the file), so no two versions served under one path may share both: each
    // new copy is later than the one it replaces, by a second at least (the resolution of those
    // headers), which the source's own time already is unless its files carry fixed times or an
    // older version comes back.
    const fs::file_time_type copy_time = time_after(source_time, replaced_time);

    fs::create_directories(target.parent_path(), ec);
    if (ec) throw PublishError("cannot create " + platform::path_to_utf8(target.parent_path()) + ": " + ec.message());
    try {
        PublishedFile made{file.rel, copy_with_digest(file.source, temporary, index_out), std::nullopt, std::nullopt};
        fs::last_write_time(temporary, copy_time, ec);
        if (ec) throw PublishError("cannot set the time of " + platform::path_to_utf8(temporary) + ": " + ec.message());
        // The previous copy is read for the plan before the new one replaces it.
        std::optional<update::EncodedIndex> encoded;
        std::optional<DeltaCost> delta;
        if (indexed(made.digest)) {
            encoded = update::encode_chunk_index(index);
            if (had_copy) delta = delta_cost(index, *encoded, target);
        }
        try {
            platform::atomic_replace(temporary, target);
        } catch (const std::system_error& failure) {
            throw PublishError("cannot replace " + platform::path_to_utf8(target) + ": " + failure.what());
        }
        what = Copy::Made;
        if (encoded) {
            made.index = place_index(*encoded, targets);
            made.delta = delta;
        }
        return made;
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
}

}  // namespace

ClientListing list_client_files(const fs::path& client) {
    std::error_code ec;
    if (!fs::is_directory(client, ec)) throw PublishError("the client folder " + platform::path_to_utf8(client) + " is not a folder");
    ClientListing listing;
    std::vector<ClientFile>& files = listing.files;
    try {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(client)) {
            const std::string rel = generic_utf8(entry.path().lexically_relative(client));
            if (entry.is_directory()) {
                if (entry.is_symlink()) refuse(rel, "it is a link to a folder; copy the folder in instead");
                continue;
            }
            if (update::names_launcher_file(rel)) {
                listing.left_out.push_back(rel);
                continue;
            }
            if (!entry.is_regular_file()) refuse(rel, "it is not a regular file");
            check_path(client, rel);
            files.push_back({rel, entry.path()});
        }
    } catch (const fs::filesystem_error& failure) {
        throw PublishError(std::string("cannot list the client folder: ") + failure.what());
    }
    std::sort(files.begin(), files.end(), [](const ClientFile& a, const ClientFile& b) { return a.rel < b.rel; });
    std::sort(listing.left_out.begin(), listing.left_out.end());

    std::map<std::string, std::string_view> folded;
    for (const ClientFile& file : files) {
        const auto [at, added] = folded.emplace(ascii_lower(file.rel), file.rel);
        if (!added) refuse(file.rel, "a Windows folder cannot hold it beside \"" + std::string(at->second) + "\"");
    }
    return listing;
}

SyncResult sync_copies(const std::vector<ClientFile>& files, const fs::path& copy_root, unsigned threads,
                       const ProgressFn& progress) {
    std::error_code ec;
    fs::create_directories(copy_root, ec);
    if (ec || !fs::is_directory(copy_root, ec)) throw PublishError("cannot create the folder " + platform::path_to_utf8(copy_root));
    clear_blockers(files, copy_root);

    std::unordered_set<std::string> rels;
    rels.reserve(files.size());
    for (const ClientFile& file : files) rels.insert(file.rel);

    SyncResult result;
    result.files.resize(files.size());
    std::vector<Copy> outcome(files.size(), Copy::Made);

    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first_failure;
    std::mutex mutex;
    std::condition_variable finished;
    unsigned running = std::max(1U, threads);

    const auto work = [&] {
        while (!failed.load()) {
            const std::size_t i = next.fetch_add(1);
            if (i >= files.size()) break;
            try {
                Targets targets;
                targets.file = update::rel_to_local(copy_root, files[i].rel);
                targets.file_temporary = targets.file;
                targets.file_temporary += temporary_suffix(files[i].rel, rels);
                const std::string top_rel = files[i].rel + std::string(update::INDEX_SUFFIX);
                targets.top = update::rel_to_local(copy_root, top_rel);
                targets.top_temporary = targets.top;
                targets.top_temporary += temporary_suffix(top_rel, rels);
                const std::string list_rel = files[i].rel + std::string(update::CHUNK_LIST_SUFFIX);
                targets.list = update::rel_to_local(copy_root, list_rel);
                targets.list_temporary = targets.list;
                targets.list_temporary += temporary_suffix(list_rel, rels);
                result.files[i] = publish_one(files[i], targets, outcome[i]);
            } catch (...) {
                const std::lock_guard lock(mutex);
                if (!first_failure) first_failure = std::current_exception();
                failed.store(true);
            }
            done.fetch_add(1);
        }
        const std::lock_guard lock(mutex);
        --running;
        finished.notify_all();
    };

    std::vector<std::thread> pool;
    const unsigned count = running;
    pool.reserve(count);
    for (unsigned t = 0; t < count; ++t) pool.emplace_back(work);
    {
        std::unique_lock lock(mutex);
        while (!finished.wait_for(lock, std::chrono::milliseconds(100), [&] { return running == 0; })) {
            lock.unlock();
            if (progress) progress(done.load(), files.size());
            lock.lock();
        }
    }
    for (std::thread& thread : pool) thread.join();
    if (first_failure) std::rethrow_exception(first_failure);
    if (progress) progress(done.load(), files.size());

    for (const Copy c : outcome) (c == Copy::Made ? result.counts.copied : result.counts.unchanged)++;
    return result;
}

std::size_t prune_copies(const std::vector<PublishedFile>& published, const fs::path& copy_root) {
    std::unordered_set<std::string> wanted;
    wanted.reserve(published.size());
    for (const PublishedFile& file : published) {
        wanted.insert(file.rel);
        if (file.index) {
            wanted.insert(file.rel + std::string(update::INDEX_SUFFIX));
            wanted.insert(file.rel + std::string(update::CHUNK_LIST_SUFFIX));
        }
    }

    std::vector<fs::path> unwanted;
    std::vector<fs::path> folders;
    std::error_code ec;
    if (!fs::is_directory(copy_root, ec)) return 0;
    try {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(copy_root)) {
            if (entry.is_directory() && !entry.is_symlink()) {
                folders.push_back(entry.path());
            } else if (wanted.count(generic_utf8(entry.path().lexically_relative(copy_root))) == 0) {
                unwanted.push_back(entry.path());
            }
        }
    } catch (const fs::filesystem_error& failure) {
        throw PublishError(std::string("cannot list the published files: ") + failure.what());
    }
    std::size_t files = 0;
    for (const fs::path& path : unwanted) {
        fs::remove(path, ec);
        if (ec) throw PublishError("cannot remove " + platform::path_to_utf8(path) + ": " + ec.message());
        // No client file ends so (list_client_files refuses it): this was an index.
        const std::string name = generic_utf8(path);
        if (!name.ends_with(update::INDEX_SUFFIX) && !name.ends_with(update::CHUNK_LIST_SUFFIX)) ++files;
    }
    // Deepest first, so a folder emptied by its sub-folders' removal goes too; a folder that still
    // holds files is simply not removed.
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    for (const fs::path& folder : folders) {
        if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
    }
    return files;
}

unsigned default_hash_threads() {
    // Copying is mostly waiting on the disk, so a few threads help even on a small machine; more
    // than eight only queue on the same disk.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores == 0 ? 2U : cores, 2U, 8U);
}

}  // namespace veyra::release
