#include "publish.hpp"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "base/json_text.hpp"
#include "net/http.hpp"
#include "output_file.hpp"
#include "platform/platform.hpp"
#include "signing.hpp"
#include "trust/base64.hpp"
#include "trust/release_order.hpp"
#include "trust/signed_time.hpp"
#include "update/chunk_index.hpp"
#include "update/crc_text.hpp"
#include "update/local_path.hpp"
#include "zip_writer.hpp"

namespace veyra::release {

namespace fs = std::filesystem;

namespace {

// An earlier publish's launcher information is a few hundred bytes.
constexpr std::uintmax_t MAX_LAUNCHER_INFO_BYTES = 64 * 1024;

bool url_safe(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-' || c == '~';
}

// The address every published file hangs from, without a trailing "/".
std::string checked_site_url(std::string url) {
    constexpr std::string_view scheme = "https://";
    // The launcher fetches client files over HTTPS whatever the reply says; an address of
    // another scheme would only hide that.
    if (url.compare(0, scheme.size(), scheme) != 0) throw PublishError("the site address must begin with https://: " + url);
    while (!url.empty() && url.back() == '/') url.pop_back();
    const std::string_view rest = std::string_view(url).substr(std::min(url.size(), scheme.size()));
    if (rest.empty() || rest.front() == '/') throw PublishError("the site address names no host: " + url);
    for (const char c : rest) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F || c == '?' || c == '#') {
            throw PublishError("the site address must be plain ASCII without blanks, query or fragment: " + url);
        }
    }
    return url;
}

// "/a/b/" for "a/b", "/a/b" or "/a/b/": the folder of the site that holds the client files.
std::string checked_base_path(const std::string& base) {
    std::string path = "/";
    std::size_t start = 0;
    std::vector<std::string> pieces;
    while (start <= base.size()) {
        std::size_t end = base.find('/', start);
        if (end == std::string::npos) end = base.size();
        const std::string piece = base.substr(start, end - start);
        if (!piece.empty()) {
            if (piece == "." || piece == ".." || !std::all_of(piece.begin(), piece.end(), url_safe)) {
                throw PublishError("the base path may hold only letters, digits and . _ - ~ in its folder names: " + base);
            }
            pieces.push_back(piece);
        }
        start = end + 1;
    }
    if (pieces.empty()) throw PublishError("the base path must name a folder of the site, such as /cliente/");
    // The site's own files live beside the client folder and must not be taken for client files.
    if (pieces.front() == UPDATE_REPLY_FILE || pieces.front() == LAUNCHER_FOLDER || pieces.front() == "templates") {
        throw PublishError("the base path " + base + " would mix the client files with the site's own files");
    }
    for (const std::string& piece : pieces) path += piece + "/";
    return path;
}

void check_version(const std::string& version) {
    if (version.empty() || version.front() == '.' || !std::all_of(version.begin(), version.end(), url_safe)) {
        throw PublishError("the launcher version must be letters, digits and . _ - ~ (like 2026-10-11.1): " + version);
    }
}

bool inside(const fs::path& inner, const fs::path& outer) {
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::absolute(inner, ec), ec);
    const fs::path b = fs::weakly_canonical(fs::absolute(outer, ec), ec);
    auto ai = a.begin();
    for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
        if (bi->empty()) continue;  // a trailing separator
        if (ai == a.end() || *ai != *bi) return false;
    }
    return true;
}

void check_folders(const PublishRequest& request) {
    if (inside(request.out, request.client) || inside(request.client, request.out)) {
        throw PublishError("the site folder and the client folder must not lie inside each other");
    }
    if (inside(request.key_file, request.client)) {
        throw PublishError("the release key lies inside the client folder and would be published");
    }
    if (request.launcher) {
        check_version(request.launcher->version);
        std::error_code ec;
        if (!fs::is_directory(request.launcher->folder / "_internal", ec)) {
            throw PublishError("the launcher package " + platform::path_to_utf8(request.launcher->folder) +
                               " has no _internal folder");
        }
    }
}

struct OfferedLauncher {
    std::string version;
    Digest zip;
};

// Makes the package's ZIP in the site, keeping an identical one untouched.
OfferedLauncher place_launcher_zip(const LauncherPackage& package, const fs::path& out) {
    const fs::path zip = out / LAUNCHER_FOLDER / launcher_zip_name(package.version);
    std::error_code ec;
    fs::create_directories(zip.parent_path(), ec);
    if (ec) throw PublishError("cannot create " + platform::path_to_utf8(zip.parent_path()) + ": " + ec.message());
    const fs::path temporary = temporary_beside(zip);
    try {
        write_folder_zip(package.folder, temporary);
        if (std::optional<Digest> same = digest_if_same(temporary, zip)) {
            fs::remove(temporary, ec);
            return {package.version, std::move(*same)};
        }
        Digest digest = digest_of(temporary);
        platform::atomic_replace(temporary, zip);
        return {package.version, std::move(digest)};
    } catch (const std::system_error& failure) {
        fs::remove(temporary, ec);
        throw PublishError("cannot replace " + platform::path_to_utf8(zip) + ": " + failure.what());
    } catch (...) {
        fs::remove(temporary, ec);
        throw;
    }
}

// The package an earlier publish put on offer, when its information and its ZIP are still there:
// publishing the client alone must not leave launchers fetching a package the new envelope no
// longer signs.
std::optional<OfferedLauncher> launcher_on_offer(const fs::path& out) {
    const std::optional<std::string> info = read_small_file(out / LAUNCHER_INFO_FILE, MAX_LAUNCHER_INFO_BYTES);
    if (!info) return std::nullopt;
    try {
        const std::string version = json::parse(*info).text("version");
        check_version(version);
        const fs::path zip = out / LAUNCHER_FOLDER / launcher_zip_name(version);
        std::error_code ec;
        if (!fs::is_regular_file(zip, ec)) return std::nullopt;
        return OfferedLauncher{version, digest_of(zip)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

json::Value launcher_info(const OfferedLauncher& launcher, const std::string& site) {
    return json::Object{{"version", launcher.version},
                        {"url", site + "/" + LAUNCHER_FOLDER + "/" + launcher_zip_name(launcher.version)},
                        {"zip_crc", update::crc_text(launcher.zip.crc32)}};
}

// The manifest the site's envelope signs now; none for a site without an envelope. The signature
// is not checked: the folder is the operator's own, and a release key replaced since still
// continues the numbering.
std::optional<json::Value> current_manifest(const fs::path& out) {
    const fs::path file = out / ENVELOPE_FILE;
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(file, ec))) return std::nullopt;
    try {
        const std::optional<std::string> body = read_small_file(file, net::MAX_REPLY_BYTES);
        if (!body) throw PublishError("it cannot be read or is larger than a launcher takes");
        json::Value manifest = json::parse(trust::base64_decode(json::parse(*body).text("manifesto")));
        if (!manifest.is_object()) throw PublishError("its manifest is not a JSON object");
        static_cast<void>(trust::release_order_of(manifest));
        return manifest;
    } catch (const std::exception& failure) {
        throw PublishError("the site's envelope " + platform::path_to_utf8(file) + " cannot be read (" +
                           failure.what() +
                           "): the next serie must be above its one, since launchers refuse a lower serie than the "
                           "one they kept");
    }
}

json::Object without_serie(const json::Value& manifest) {
    json::Object members;
    if (const json::Object* object = manifest.if_object()) {
        for (const json::Member& member : *object) {
            if (member.key != "serie") members.push_back(member);
        }
    }
    return members;
}

std::int64_t seconds_now(const PublishRequest& request) {
    if (request.seconds_now) return request.seconds_now();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// `release` (the signed members but "serie") with its serie in front: the current one when the
// site already signs exactly this release, else one above it. A site that signs no serie yet (a
// new one, or one a job builds from nothing at every release) starts at the time of publishing in
// seconds, so that it is above whatever an earlier site at this address signed, and no launcher
// that kept that serie refuses it.
json::Object numbered(json::Object release, const std::optional<json::Value>& current, std::int64_t now_seconds) {
    const std::optional<std::uint64_t> now = current ? trust::release_order_of(*current).serie : std::nullopt;
    std::uint64_t serie = 0;
    if (now && without_serie(*current) == release) {
        serie = *now;
    } else if (now) {
        if (*now >= trust::MAX_SERIE) throw PublishError("the site's serie cannot grow any further");
        serie = *now + 1;
    } else {
        if (now_seconds <= 0) throw PublishError("the clock says the time is before 1970: a first serie cannot be taken from it");
        serie = static_cast<std::uint64_t>(now_seconds);
    }
    release.insert(release.begin(), {"serie", json::Value(static_cast<long long>(serie))});
    return release;
}

}  // namespace

std::string launcher_zip_name(const std::string& version) { return "veyra2-launcher-" + version + ".zip"; }

PublishSummary publish(const PublishRequest& request) {
    // Every refusal comes before the first write.
    const SigningKey key = SigningKey::load(request.key_file);
    const std::string site = checked_site_url(request.site_url);
    const std::string base = checked_base_path(request.base_path);
    check_folders(request);
    if (request.valid_days && (*request.valid_days < 1 || *request.valid_days > MAX_VALID_DAYS)) {
        throw PublishError("the validity must be from 1 to " + std::to_string(MAX_VALID_DAYS) + " days");
    }
    const std::optional<json::Value> current = current_manifest(request.out);
    ClientListing listing = list_client_files(request.client);
    const std::vector<ClientFile>& files = listing.files;

    const fs::path copy_root = update::rel_to_local(request.out, std::string_view(base).substr(1, base.size() - 2));
    SyncResult synced = sync_copies(files, copy_root, request.threads == 0 ? default_hash_threads() : request.threads,
                                    request.progress);

    std::optional<OfferedLauncher> launcher =
        request.launcher ? std::optional(place_launcher_zip(*request.launcher, request.out)) : launcher_on_offer(request.out);

    // Files first, then the envelope that signs them, then the launcher information and the reply
    // that send launchers to them: a launcher that reads the new reply finds everything it names.
    json::Object signed_files;
    json::Object crcs;
    json::Object indexes;
    signed_files.reserve(synced.files.size());
    crcs.reserve(synced.files.size());
    for (const PublishedFile& file : synced.files) {
        signed_files.push_back({file.rel, file.digest.sha256_hex});
        crcs.push_back({file.rel, update::crc_text(file.digest.crc32)});
        if (file.index) {
            indexes.push_back({file.rel, json::Object{{"sha256", file.index->sha256_hex},
                                                      {"tamanho", json::Value(static_cast<long long>(file.index->size))}}});
        }
    }
    json::Object release;
    std::optional<std::string> expira;
    if (request.valid_days) {
        expira = trust::signed_time_text(seconds_now(request) + std::int64_t{*request.valid_days} * 86400);
        release.push_back({"expira", *expira});
    }
    release.push_back({"cliente", std::move(signed_files)});
    // Left out when empty: a release without large files signs what it signed before indexes were.
    if (!indexes.empty()) release.push_back({std::string(update::INDEX_MEMBER), std::move(indexes)});
    if (launcher) {
        release.push_back(
            {"launcher", json::Object{{"version", launcher->version}, {"zip_sha256", launcher->zip.sha256_hex}}});
    }
    const json::Value manifest(numbered(std::move(release), current, seconds_now(request)));
    // Ed25519 signs the same bytes the same way: an unchanged release leaves the envelope alone.
    write_if_changed(request.out / ENVELOPE_FILE, sign_manifest(json::write(manifest), key));

    const fs::path info_file = request.out / LAUNCHER_INFO_FILE;
    if (launcher) {
        write_if_changed(info_file, json::write(launcher_info(*launcher, site)));
    } else {
        std::error_code ec;
        fs::remove(info_file, ec);
    }
    write_if_changed(request.out / UPDATE_REPLY_FILE,
                     json::write(json::Object{{"url", site + base}, {"files", std::move(crcs)}}));

    PublishSummary summary;
    summary.files = synced.files.size();
    summary.left_out = std::move(listing.left_out);
    summary.counts = synced.counts;
    summary.removed = prune_copies(synced.files, copy_root);
    for (const PublishedFile& file : synced.files) {
        if (file.delta) summary.deltas.emplace_back(file.rel, *file.delta);
    }
    summary.serie = static_cast<std::uint64_t>(manifest.number("serie", 0));
    summary.expira = std::move(expira);
    if (launcher) {
        summary.launcher_version = launcher->version;
        summary.launcher_zip = launcher->zip;
    }
    return summary;
}

}  // namespace veyra::release
