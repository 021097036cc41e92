// The client folder as the launcher will see it, and its published copy: which files exist under
// which relative paths, the copies laid out for download beside their digests, and nothing else
// left in the copy.
//
// Threads: call from one thread; sync_copies runs a pool of its own and returns after joining it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "file_digest.hpp"
#include "update/chunk_index.hpp"

namespace veyra::release {

struct ClientFile {
    std::string rel;  // "/"-separated, UTF-8, as the update reply names it
    std::filesystem::path source;
};

struct ClientListing {
    std::vector<ClientFile> files;
    // The launcher's own state and ".part" files (update/launcher_files.hpp) found in the folder,
    // in byte order: a folder a launcher ran in holds them, and they are never published.
    std::vector<std::string> left_out;
};

// Every file under `client`, in byte order of `rel`, but the launcher's own. Throws PublishError
// naming the first file the launcher could not take: a path that it would refuse or that is not
// UTF-8, two paths that a Windows client folder could not hold apart, or an entry that is not a
// regular file.
ClientListing list_client_files(const std::filesystem::path& client);

// What a player who holds the previous release's copy of a changed file fetches with its index.
struct DeltaCost {
    std::uint64_t file_bytes = 0;   // of the new copy
    std::uint64_t fetch_bytes = 0;  // the index's top, the parts of its list and the chunks the old copy lacks
    std::size_t requests = 0;       // requests for them
};

struct PublishedFile {
    std::string rel;
    Digest digest;  // of the published copy's bytes
    // The top of the chunk index written beside a file of at least update::INDEX_MIN_FILE_BYTES.
    std::optional<update::SignedIndex> index;
    // For an indexed file whose bytes changed and whose previous copy was there.
    std::optional<DeltaCost> delta;
};

struct CopyCounts {
    std::size_t copied = 0;
    std::size_t unchanged = 0;
};

struct SyncResult {
    std::vector<PublishedFile> files;  // in the order of the input
    CopyCounts counts;
};

// Called with the number of files done so far and of all files, on the calling thread, now and
// then.
using ProgressFn = std::function<void(std::size_t done, std::size_t total)>;

// Makes `copy_root` hold a copy of every file, on `threads` threads. A copy whose size matches
// its source is read beside the source and kept when the bytes match; any other is written under
// a temporary name, given the source's modification time (or one second past the copy it
// replaces, when that is not earlier: no two versions of a path share a time and a size, which
// caches check kept copies by) and moved into place. Whatever stands where a copy's folder must go is removed first.
// A file of at least update::INDEX_MIN_FILE_BYTES is cut into chunks in the same read pass and
// gets its index beside it (the top, "<rel>" + update::INDEX_SUFFIX, and the chunk list, "<rel>" +
// update::CHUNK_LIST_SUFFIX), each written the same way and left alone when its bytes would not
// change; a changed file is first planned against the copy it replaces, for its DeltaCost. Throws PublishError; copies already made stay.
SyncResult sync_copies(const std::vector<ClientFile>& files, const std::filesystem::path& copy_root,
                       unsigned threads, const ProgressFn& progress);

// Removes from `copy_root` every entry that no published file or index names, and the folders
// left empty. Returns how many files went, indexes not counted.
std::size_t prune_copies(const std::vector<PublishedFile>& published, const std::filesystem::path& copy_root);

// The default number of hashing threads for this machine.
unsigned default_hash_threads();

}  // namespace veyra::release
