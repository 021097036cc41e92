// A changed file rebuilt in its ".part" from the old copy beside it and the chunks it lacks: the
// file's signed index is fetched and checked, the old copy is cut with the index's parameters, and
// the new file is written in order, each chunk copied from the old copy or fetched with one
// single-range request per run and appended only once its hash matches the index. The caller's
// whole-file checks (CRC-32 and SHA-256, folded here over every byte in order) still decide
// whether the result is published. Anything that makes the delta unusable raises DeltaUnavailable
// with the ".part" holding only bytes whose chunks matched (or nothing), which the whole-file
// download may continue.
//
// Threads: a download thread, with its own connection and ".part"; at most two deltas cut and
// build at once, the others waiting their turn after fetching their index.
#pragma once

#include <curl/curl.h>
#include <openssl/evp.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string_view>

#include "net/http.hpp"
#include "update/chunk_index.hpp"
#include "update/held_part.hpp"

namespace veyra::update {

// Why a delta gives way to the whole-file download; what() says it in the log's words.
class DeltaUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DeltaJob {
    CURL* handle = nullptr;  // the thread's connection, its callbacks set here for each request
    const net::RequestOptions* options = nullptr;
    std::string_view base;  // the manifest's base address
    std::string_view rel;
    std::string_view want;  // the file's CRC text, its version query
    SignedIndex index;
    std::filesystem::path old_copy;
    std::uint64_t max_file_bytes = 0;
    // Called once the index is in hand and the old copy is about to be used.
    std::function<void()> on_start;
    // Every body byte received, the index's included; kept up to date when a call throws.
    std::uint64_t* network_bytes = nullptr;
};

// The whole-file digests, folded over the new file's bytes in order.
struct FileDigests {
    std::uint32_t crc = 0;
    EVP_MD_CTX* sha = nullptr;  // started, nothing folded yet
};

// Builds the new file in `part`. `kept` bytes of it are from before (a ".part" whose record names
// the same CRC; 0 for an empty one): they are checked chunk by chunk against the index, the
// ".part" is cut after the last chunk that matches, and the build goes on from there. On return the ".part" holds the file the index
// describes and `digests` cover all of it. Throws DeltaUnavailable (see above), IOError when the
// ".part" cannot be written (it is then discarded), and the transfer's failure (net/failure.hpp)
// when a range request fails on the way.
void build_by_delta(const DeltaJob& job, HeldPart& part, std::uint64_t kept, FileDigests& digests);

}  // namespace veyra::update
