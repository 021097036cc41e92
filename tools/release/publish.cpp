#include "publish.hpp"

#include <algorithm>
#include <system_error>

#include "base/json_text.hpp"
#include "output_file.hpp"
#include "platform/platform.hpp"
#include "signing.hpp"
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

}  // namespace

std::string launcher_zip_name(const std::string& version) { return "veyra2-launcher-" + version + ".zip"; }

PublishSummary publish(const PublishRequest& request) {
    // Every refusal comes before the first write.
    const SigningKey key = SigningKey::load(request.key_file);
    const std::string site = checked_site_url(request.site_url);
    const std::string base = checked_base_path(request.base_path);
    check_folders(request);
    const std::vector<ClientFile> files = list_client_files(request.client);

    const fs::path copy_root = update::rel_to_local(request.out, std::string_view(base).substr(1, base.size() - 2));
    SyncResult synced = sync_copies(files, copy_root, request.threads == 0 ? default_hash_threads() : request.threads,
                                    request.progress);

    std::optional<OfferedLauncher> launcher =
        request.launcher ? std::optional(place_launcher_zip(*request.launcher, request.out)) : launcher_on_offer(request.out);

    // Files first, then the envelope that signs them, then the launcher information and the reply
    // that send launchers to them: a launcher that reads the new reply finds everything it names.
    json::Object signed_files;
    json::Object crcs;
    signed_files.reserve(synced.files.size());
    crcs.reserve(synced.files.size());
    for (const PublishedFile& file : synced.files) {
        signed_files.push_back({file.rel, file.digest.sha256_hex});
        crcs.push_back({file.rel, update::crc_text(file.digest.crc32)});
    }
    json::Object manifest{{"cliente", std::move(signed_files)}};
    if (launcher) {
        manifest.push_back({"launcher", json::Object{{"version", launcher->version}, {"zip_sha256", launcher->zip.sha256_hex}}});
    }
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
    summary.counts = synced.counts;
    summary.removed = prune_copies(files, copy_root);
    if (launcher) {
        summary.launcher_version = launcher->version;
        summary.launcher_zip = launcher->zip;
    }
    return summary;
}

}  // namespace veyra::release
