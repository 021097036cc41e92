// Publishing a release: a site folder that any static web server can serve to the launcher. It
// holds the update reply, the client files laid out for download, the signed release envelope
// and, when a launcher package is given, its ZIP and the launcher information:
//
//   <out>/updater.php                              {"url": <site><base>, "files": {rel: CRC text}}
//   <out><base><rel>                               the client files
//   <out>/templates/veyra2/assinatura.json         the signed envelope
//   <out>/templates/veyra2/launcher.json           {"version", "url", "zip_crc"}
//   <out>/launcher/veyra2-launcher-<version>.zip   the launcher package
//
// Beside each client file of at least update::INDEX_MIN_FILE_BYTES lies its chunk index: its top,
// "<rel>.v2index", which the signed manifest names with its SHA-256 and size under "indices", and
// the chunk list the top describes, "<rel>.v2chunks".
// The signed manifest carries "serie", one above the one the site's envelope carried (for a site
// without one, the time of publishing in seconds since 1970), and "expira" when a validity is
// asked for. Every file is written under a temporary
// name and moved into place; a file whose bytes would not change is not written at all, and an
// envelope that would sign the same release without a new expiry keeps its serie and its bytes, so
// publishing an unchanged release changes nothing.
//
// Threads: call from one thread; the hashing runs on a pool of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "file_digest.hpp"
#include "site_tree.hpp"

namespace veyra::release {

struct LauncherPackage {
    std::filesystem::path folder;  // the packaged launcher: its executable beside "_internal"
    std::string version;
};

struct PublishRequest {
    std::filesystem::path key_file;
    std::filesystem::path client;
    std::string site_url;              // "https://host[:port]", without a path
    std::filesystem::path out;
    std::string base_path = "/cliente/";
    std::optional<LauncherPackage> launcher;
    // Days from now until the signed manifest's "expira"; none: the manifest does not expire.
    std::optional<int> valid_days;
    // Whole seconds since 1970-01-01 UTC; empty: the system clock.
    std::function<std::int64_t()> seconds_now;
    unsigned threads = 0;              // 0: default_hash_threads()
    ProgressFn progress;               // the count of files hashed, now and then
};

struct PublishSummary {
    std::size_t files = 0;
    CopyCounts counts;
    std::size_t removed = 0;
    // The launcher the release offers: the one given, or the one an earlier publish left there.
    std::optional<std::string> launcher_version;
    std::optional<Digest> launcher_zip;
    std::uint64_t serie = 0;            // the signed manifest's, new or kept
    // Files of the client folder that are the launcher's own (its state, ".part" leftovers).
    std::vector<std::string> left_out;
    std::optional<std::string> expira;  // the signed manifest's, when it has one
    // Each changed file with an index whose previous copy the site held, in the order of the
    // files: what a player holding that copy fetches.
    std::vector<std::pair<std::string, DeltaCost>> deltas;
};

// Longest validity --valid-days takes: past it an expiry guards nothing.
inline constexpr int MAX_VALID_DAYS = 3650;

// Fixed places inside the site folder.
inline constexpr const char* UPDATE_REPLY_FILE = "updater.php";
inline constexpr const char* ENVELOPE_FILE = "templates/veyra2/assinatura.json";
inline constexpr const char* LAUNCHER_INFO_FILE = "templates/veyra2/launcher.json";
inline constexpr const char* LAUNCHER_FOLDER = "launcher";

// "veyra2-launcher-<version>.zip".
std::string launcher_zip_name(const std::string& version);

// Publishes the release. Nothing is written when a setting, the key, a client path or the site's
// current envelope is refused (an envelope whose serie cannot be read would make the new one start
// again from the clock, which every launcher that kept a higher one may refuse).
// Without a launcher package, a package that an earlier publish left in the site stays on offer
// and is signed again. Throws PublishError, or SigningError for the key.
PublishSummary publish(const PublishRequest& request);

}  // namespace veyra::release
