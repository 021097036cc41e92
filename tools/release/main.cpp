// veyra2-release: the project's release keys and signed envelopes.
//
//   veyra2-release keygen <private-key-file>
//   veyra2-release pubkey <private-key-file>
//   veyra2-release sign <private-key-file> <manifest.json> <envelope.json>
//   veyra2-release publish --key ... --client ... --site-url ... --out ... [options]
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "output_file.hpp"
#include "platform/platform.hpp"
#include "progress.hpp"
#include "publish.hpp"
#include "signing.hpp"

namespace {

using veyra::release::SigningError;
using veyra::release::SigningKey;

// The largest manifest a launcher can receive, with room to spare for reading.
constexpr std::uintmax_t MAX_MANIFEST_FILE_BYTES = 64U << 20U;

// The text goes to stderr, leaving stdout for results such as a public key. The 2 becomes the exit
// status, distinct from the 1 that main returns for a failure.
int usage() {
    std::cerr << "usage:\n"
                 "  veyra2-release keygen <private-key-file>\n"
                 "      makes a new release key readable only by you and prints its public key\n"
                 "  veyra2-release pubkey <private-key-file>\n"
                 "      prints the public key (64 hex characters) of a release key\n"
                 "  veyra2-release sign <private-key-file> <manifest.json> <envelope.json>\n"
                 "      writes the signed envelope of a manifest, its bytes as they are: a \"serie\" (a whole\n"
                 "      number above the last one published) and an \"expira\" (an ISO 8601 time with its zone)\n"
                 "      are checked when present; launchers that kept a serie refuse a manifest without one\n"
                 "  veyra2-release publish --key <private-key-file> --client <client-folder>\n"
                 "                         --site-url <https://host[:port]> --out <site-folder>\n"
                 "                         [--base-path /cliente/]\n"
                 "                         [--launcher <packaged-launcher-folder> --launcher-version <version>]\n"
                 "                         [--valid-days <days>]\n"
                 "      writes a site folder that a static web server can serve to the launcher:\n"
                 "        updater.php                             the update reply (base address, CRC texts)\n"
                 "        <base-path>...                          the client files\n"
                 "        templates/veyra2/assinatura.json        the signed release envelope\n"
                 "        templates/veyra2/launcher.json          the launcher on offer (with --launcher)\n"
                 "        launcher/veyra2-launcher-<version>.zip  the launcher package (with --launcher)\n"
                 "      Publishing again copies only what changed and removes what left the client folder;\n"
                 "      a launcher package published earlier stays on offer until another replaces it.\n"
                 "      Each new release is signed with a serie one above the site's, which launchers never\n"
                 "      let go down; a site without one starts at the time of publishing, in seconds since 1970.\n"
                 "      The launcher's own files in the client folder (its kept serie, cache, log, language,\n"
                 "      update marker and .part files) are left out. --valid-days makes the release expire\n"
                 "      that many days from now (publish again before then, or launchers stop trusting it).\n"
                 "      Each client file of 4 MiB or more gets its chunk index beside it: <file>.v2index,\n"
                 "      signed by its SHA-256 and size, and the chunk list <file>.v2chunks; client files\n"
                 "      named so are refused. For each such file that changed, the bytes a player holding\n"
                 "      the previous release's copy fetches (index and chunks it lacks) are printed, and\n"
                 "      their total.\n";
    return 2;
}

// "--name value" pairs; nullopt when an argument is not one of `known` or lacks its value.
std::optional<std::map<std::string, std::string>> options_of(const std::vector<std::string>& args,
                                                             const std::vector<std::string>& known) {
    std::map<std::string, std::string> options;
    // Starts at 1 because args[0] is the command word, then steps over name and value together.
    // With "publish --key k --out", i is 1 and then 3, where the name has no value and the whole
    // line is refused.
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size() || std::find(known.begin(), known.end(), args[i]) == known.end()) return std::nullopt;
        // emplace does not overwrite, so a repeated name is refused instead of one of its values
        // silently winning.
        if (!options.emplace(args[i], args[i + 1]).second) return std::nullopt;
    }
    return options;
}

// A whole number of days, in plain decimal digits.
int days_of(const std::string& text) {
    int days = 0;
    // from_chars stops at the first character that does not fit and reports no error for it: "30d"
    // gives 30 with end on the "d". Comparing end with the end of the text catches that, and error
    // catches text with no number or one too large for an int.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), days);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        throw veyra::release::PublishError("--valid-days takes a whole number of days: " + text);
    }
    return days;
}

// Binary mebibytes with two decimals: 1572864 bytes gives "1.50 MiB". Even the largest 64-bit
// count fits the buffer.
std::string mib(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// The share with one decimal, so 1 of 8 gives "12.5 %". A whole of zero gives 0.0 instead of a
// division by zero.
std::string percent(std::uint64_t part, std::uint64_t whole) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %%", whole == 0 ? 0.0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole));
    return text;
}

// A line per changed file with an index and one total: what the previous release's players fetch.
void print_deltas(const veyra::release::PublishSummary& summary) {
    if (summary.deltas.empty()) return;
    std::uint64_t fetched = 0;
    std::uint64_t whole = 0;
    for (const auto& [rel, cost] : summary.deltas) {
        std::cout << "delta " << rel << ": " << mib(cost.fetch_bytes) << " of " << mib(cost.file_bytes) << " ("
                  << percent(cost.fetch_bytes, cost.file_bytes) << ", " << cost.requests
                  << (cost.requests == 1 ? " request" : " requests") << ")\n";
        // The total's percentage comes from these summed bytes, not from averaging the lines, so
        // large files weigh more. 1 MiB of 2 (50.0 %) and 1 MiB of 98 (1.0 %) total 2 of 100, or
        // 2.0 %.
        fetched += cost.fetch_bytes;
        whole += cost.file_bytes;
    }
    std::cout << "delta total: a player of the previous release fetches " << mib(fetched) << " of " << mib(whole)
              << " (" << percent(fetched, whole) << ") for " << summary.deltas.size()
              << (summary.deltas.size() == 1 ? " changed file" : " changed files") << " with an index\n";
}

// Checks the options, fills a PublishRequest, runs the publish with a progress display and prints
// the summary. Bad usage is answered before any work starts; failures after that leave as
// exceptions for main to print.
int publish(const std::vector<std::string>& args) {
    const auto options = options_of(args, {"--key", "--client", "--site-url", "--out", "--base-path", "--launcher",
                                           "--launcher-version", "--valid-days"});
    if (!options) return usage();
    const auto given = [&](const char* name) { return options->count(name) != 0; };
    // Four options are required. The launcher folder and its version come as a pair: comparing the
    // two tests for inequality refuses either one alone and accepts both or neither.
    if (!given("--key") || !given("--client") || !given("--site-url") || !given("--out") ||
        given("--launcher") != given("--launcher-version")) {
        return usage();
    }
    // at throws for a missing name, so call this only for options that the check above requires or
    // that given has confirmed.
    const auto path = [&](const char* name) { return veyra::platform::path_from_utf8(options->at(name)); };

    veyra::release::PublishRequest request;
    request.key_file = path("--key");
    request.client = path("--client");
    request.site_url = options->at("--site-url");
    request.out = path("--out");
    // An option left out does not touch its field, so the request keeps whatever default
    // PublishRequest gives it.
    if (given("--base-path")) request.base_path = options->at("--base-path");
    if (given("--valid-days")) request.valid_days = days_of(options->at("--valid-days"));
    if (given("--launcher")) request.launcher = veyra::release::LauncherPackage{path("--launcher"), options->at("--launcher-version")};
    // Created on the first progress call, because the total is known only then. If publishing
    // fails before that, there is no display to finish.
    std::optional<veyra::release::ProgressLine> progress;
    std::size_t hashed = 0;
    // Captures progress and hashed by reference, so both must live as long as request can be
    // called. hashed remembers the latest count for finish, which runs after the last callback.
    request.progress = [&](std::size_t done, std::size_t total) {
        if (!progress) progress.emplace(total);
        hashed = done;
        progress->show(done);
    };
    veyra::release::PublishSummary summary;
    try {
        summary = veyra::release::publish(request);
    } catch (...) {
        // The display is finished before the exception travels on, so main prints its message
        // after the progress output has ended.
        if (progress) progress->finish(hashed);
        throw;
    }
    if (progress) progress->finish(hashed);
    for (const std::string& rel : summary.left_out) {
        std::cout << "left out " << rel << ": a launcher's own file, never a client file\n";
    }
    // One output line is built over several statements. With no launcher and no expiry it reads
    // like "published 12 files (3 copied, 9 unchanged, 1 removed) as serie 8 in site"; the two
    // optional parts are added only when the summary holds them.
    std::cout << "published " << summary.files << " files (" << summary.counts.copied << " copied, " << summary.counts.unchanged
              << " unchanged, " << summary.removed << " removed)";
    if (summary.launcher_version) std::cout << " and launcher " << *summary.launcher_version;
    std::cout << " as serie " << summary.serie;
    if (summary.expira) std::cout << ", valid until " << *summary.expira;
    std::cout << " in " << veyra::platform::path_to_utf8(request.out) << '\n';
    print_deltas(summary);
    return 0;
}

std::string read_manifest(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw SigningError("cannot read " + file.string() + ": " + ec.message());
    // Tested before the string is allocated, so an oversized file costs no memory. A file of
    // exactly 64 MiB still passes.
    if (size > MAX_MANIFEST_FILE_BYTES) throw SigningError(file.string() + " is too large for a manifest");
    std::ifstream in(file, std::ios::binary);
    // Binary mode and a buffer of the exact size keep the bytes as they are on disk, which matters
    // because the signature covers them unchanged.
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Catches a file that shrank after its size was taken; signing the buffer then would cover
    // padding zeros.
    if (static_cast<std::uintmax_t>(in.gcount()) != size) throw SigningError("cannot read " + file.string());
    return bytes;
}

// Picks the command by its word and, except for publish, an exact argument count. A missing or
// extra argument therefore falls through to the usage text; publish checks its own options.
int run(const std::vector<std::string>& args) {
    if (args.size() == 2 && args[0] == "keygen") {
        const SigningKey key = SigningKey::generate();
        // Stored before the public key is printed, so a failed write that throws never leaves the
        // user with a public key whose private half was lost.
        veyra::release::write_private_key(args[1], key);
        std::cout << key.public_key_hex() << '\n';
        return 0;
    }
    if (args.size() == 2 && args[0] == "pubkey") {
        std::cout << SigningKey::load(args[1]).public_key_hex() << '\n';
        return 0;
    }
    if (args.size() == 4 && args[0] == "sign") {
        // The key is loaded, the manifest read and the envelope signed before write_replacing
        // starts, so a failure in any of these leaves an earlier envelope as it was.
        const SigningKey key = SigningKey::load(args[1]);
        // Written beside the target and renamed over it, so a reader never sees half an envelope.
        veyra::release::write_replacing(args[3], veyra::release::sign_manifest(read_manifest(args[2]), key));
        return 0;
    }
    if (!args.empty() && args[0] == "publish") return publish(args);
    return usage();
}

}  // namespace

// Drops the program name, so args[0] is the command. Exceptions derived from std::exception become
// one line on stderr and exit status 1.
int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& failure) {
        std::cerr << "veyra2-release: " << failure.what() << '\n';
        return 1;
    }
}
