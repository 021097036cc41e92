// The self-update against a local server: launcher information, the package and the signed
// envelope, with the launcher's folder in a temporary directory and the swapper's start recorded
// instead of run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "net/failure.hpp"
#include "selfupdate/marker.hpp"
#include "selfupdate/self_update.hpp"
#include "signing.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"
#include "support/zip_builder.hpp"
#include "trust/kept_serie.hpp"

namespace veyra::selfupdate {
namespace {

using testing::LoggedLine;
using testing::Reply;
using testing::Request;
using testing::ZipMember;

constexpr const char* RUNNING_VERSION = "2026-10-11.1";
constexpr const char* NEW_VERSION = "2026-12-01.1";

// A package the update accepts: a program beside an _internal folder, both of which it insists on.
// The mode 0100755 marks a regular file with execute permission.
std::vector<ZipMember> full_package() {
    return {{"Veyra 2.exe", "new program", 0100755},
            {"_internal/libveyra2.so", "new library"},
            {"_internal/assets/a.txt", "asset"}};
}

// A whole release in one object: the server that offers it, the key that signs it, the launcher's
// folder that receives it and lists of what the run logged and started. The routes build their
// replies when requested, from the members of that moment, so a test changes members between
// construction and run(), or between two runs, and needs no new route.
class LauncherRelease {
public:
    LauncherRelease() {
        app.write("Veyra 2.exe", "old program");
        app.write("_internal/libveyra2.so", "old library");
        // Comes before announce() below, which computes the CRC from package_; the other way round
        // the announced CRC would be that of an empty package.
        set_package(full_package());
        server.route("GET", "/templates/veyra2/launcher.json", [this](const Request&) {
            // The handlers and the two setters share mutex_, so a reply is not built from a
            // package or an announcement that is half replaced.
            const std::lock_guard lock(mutex_);
            return info_reply;
        });
        server.route("GET", "/launcher/pkg.zip", [this](const Request&) {
            const std::lock_guard lock(mutex_);
            return Reply::with(200, package_);
        });
        server.route("GET", "/assinatura.json", [this](const Request&) {
            const std::lock_guard lock(mutex_);
            // Unless a test overrides them, the envelope vouches for the announced version and the
            // bytes now served, so a release is consistent by default. An override makes it
            // disagree in one point.
            json::Object launcher{{"version", json::Value(signed_version.value_or(announced))},
                                  {"zip_sha256", json::Value(signed_sha.value_or(testing::sha256_hex_of(package_)))}};
            json::Object manifest = signed_members;
            manifest.push_back({"cliente", json::Value(json::Object{})});
            if (sign_launcher) manifest.push_back({"launcher", json::Value(std::move(launcher))});
            // Signed afresh with key on each request, so the signature itself holds whatever the
            // members say; refusals come from what the envelope states or leaves out.
            return Reply::with(200, release::sign_manifest(json::write(json::Value(std::move(manifest))), key));
        });
        announce(NEW_VERSION);
    }

    // Replaces the bytes served but not the announcement. A test has to call announce()
    // afterwards, or the information keeps the CRC of the earlier package and the update refuses
    // the download as corrupt.
    void set_package(const std::vector<ZipMember>& members) {
        testing::write_zip(scratch.path() / "pkg.zip", members);
        const std::lock_guard lock(mutex_);
        package_ = testing::read_file(scratch.path() / "pkg.zip");
    }

    // Announces `version` with the package's real CRC, or `crc` when given ("" leaves it out).
    void announce(const std::string& version, std::optional<std::string> crc = std::nullopt) {
        const std::lock_guard lock(mutex_);
        announced = version;
        json::Object info{{"version", json::Value(version)}, {"url", json::Value(server.base_url() + "/launcher/pkg.zip")}};
        const std::string zip_crc = crc.value_or(testing::crc_text_of(package_));
        if (!zip_crc.empty()) info.push_back({"zip_crc", json::Value(zip_crc)});
        info_reply = Reply::with(200, json::write(json::Value(std::move(info))));
    }

    // Makes fresh settings from the current members. The callbacks capture this, so the settings
    // must not be used after the release object is gone.
    SelfUpdateSettings settings() {
        SelfUpdateSettings s;
        s.run_kind = RunKind::Packaged;
        s.executable = app.path() / running_name;
        s.launcher_info_url = server.base_url() + "/templates/veyra2/launcher.json";
        s.current_version = RUNNING_VERSION;
        s.options = testing::trusting_test_ca(std::chrono::milliseconds(3000));
        s.envelope.url = server.base_url() + "/assinatura.json";
        s.envelope.public_key = key.public_key();
        s.envelope.options = s.options;
        s.envelope.seconds_now = [] { return std::int64_t{1'765'000'000}; };
        // Failures are kept as "Type: message", such as "OSError: no shell", and as an empty
        // string when the line carries no exception.
        s.log = [this](std::string_view contexto, const std::exception* failure, std::string_view extra) {
            log.push_back({std::string(contexto),
                           failure ? net::failure_type_name(*failure) + ": " + failure->what() : std::string(),
                           std::string(extra)});
        };
        // A copy of the logger just set, so lines from the envelope check land in the same list in
        // the order they occur. It has to follow the assignment above.
        s.envelope.log = s.log;
        s.envelope.report = [](std::string_view) {};
        // Fixes the script to the shell form, apply.sh, on whatever platform the tests run.
        s.script_kind = platform::ScriptKind::Posix;
        s.release_mutex = [this] { events.emplace_back("release_mutex"); };
        // Nothing is started: the request is stored for inspection and spawn_result plays the
        // outcome.
        s.spawn = [this](const platform::SpawnRequest& request) {
            events.emplace_back("spawn");
            spawned.push_back(request);
            return spawn_result;
        };
        return s;
    }

    bool run() { return self_update(settings()); }

    [[nodiscard]] std::filesystem::path work() const { return app.path() / "_launcher_update"; }
    [[nodiscard]] std::size_t requests_of(const std::string& path) const {
        const auto all = server.requests();
        return static_cast<std::size_t>(
            std::count_if(all.begin(), all.end(), [&](const Request& r) { return r.path() == path; }));
    }
    [[nodiscard]] std::vector<std::string> contexts() const {
        std::vector<std::string> out;
        for (const LoggedLine& line : log) out.push_back(line.contexto);
        return out;
    }

    testing::HttpsServer server;
    release::SigningKey key = release::SigningKey::generate();
    testing::TempDir app;
    testing::TempDir scratch;
    std::string running_name = "Veyra 2.exe";
    std::string announced;
    Reply info_reply;
    std::optional<std::string> signed_version;
    std::optional<std::string> signed_sha;
    bool sign_launcher = true;
    json::Object signed_members;  // in front of "cliente": "serie", "expira"
    std::vector<LoggedLine> log;
    std::vector<std::string> events;
    std::vector<platform::SpawnRequest> spawned;
    platform::SpawnResult spawn_result{true, {}};

private:
    std::mutex mutex_;
    std::string package_;
};

TEST(SelfUpdate, InstallsAnAnnouncedVersionAndStartsTheSwapperAfterReleasingTheMutex) {
    LauncherRelease release;
    ASSERT_TRUE(release.run());
    EXPECT_TRUE(release.log.empty());
    // One list serves both callbacks, so this checks the order and that each ran once.
    EXPECT_EQ(release.events, (std::vector<std::string>{"release_mutex", "spawn"}));
    EXPECT_EQ(_read_marker(release.app.path()), (Marker{NEW_VERSION, 1}));
    EXPECT_EQ(testing::read_file(release.work() / "new/Veyra 2.exe"), "new program");
    EXPECT_EQ(testing::read_file(release.work() / "new/_internal/assets/a.txt"), "asset");
    const std::string script = testing::read_file(release.work() / "apply.sh");
    EXPECT_NE(script.find("Veyra 2.exe"), std::string::npos);
    EXPECT_EQ(script.find("__EXE__"), std::string::npos);
    ASSERT_EQ(release.spawned.size(), 1U);
    // Started in its own folder, by its file name alone, whatever the launcher's folder is named.
    EXPECT_EQ(release.spawned[0].arguments, (std::vector<std::string>{"./apply.sh"}));
    EXPECT_EQ(release.spawned[0].working_dir, release.work());
    EXPECT_EQ(release.spawned[0].console, platform::ConsoleWindow::Hidden);
    // The running pair is the swapper's to change, never the self-update's.
    EXPECT_EQ(testing::read_file(release.app.path() / "Veyra 2.exe"), "old program");
}

TEST(SelfUpdate, APackageBehindARedirectArrivesWithoutTheRedirectsBody) {
    LauncherRelease release;
    // Gives the redirect a body of its own, so that a download that wrote both replies to the file
    // would be noticed in the comparison at the end.
    Reply moved = Reply::redirect(302, release.server.base_url() + "/launcher/pkg.zip");
    moved.body = "<html>moved</html>";
    release.server.route("GET", "/launcher/moved.zip", moved);
    // Written by hand because announce() always points to pkg.zip. It names no zip_crc, so the
    // signature alone vouches for the package.
    release.info_reply = Reply::with(
        200, R"({"version": "2026-12-01.1", "url": ")" + release.server.base_url() + R"(/launcher/moved.zip"})");
    EXPECT_TRUE(release.run());
    EXPECT_TRUE(release.log.empty());
    EXPECT_EQ(testing::read_file(release.work() / "launcher.zip"), testing::read_file(release.scratch.path() / "pkg.zip"));
}

TEST(SelfUpdate, AnyOtherVersionIsInstalledButTheOwnOneClearsTheMarker) {
    LauncherRelease older;
    // Earlier than the running version, yet installed: what counts is that the versions differ,
    // not which of them is later.
    older.announce("2025-01-01.1");
    EXPECT_TRUE(older.run());

    LauncherRelease same;
    _write_marker(same.app.path(), NEW_VERSION, 2);
    same.announce(RUNNING_VERSION);
    EXPECT_FALSE(same.run());
    EXPECT_FALSE(std::filesystem::exists(_marker_path(same.app.path())));
    EXPECT_EQ(same.requests_of("/launcher/pkg.zip"), 0U);

    // Information that lacks the version or the address, or leaves the version empty, counts as no
    // offer. The marker goes as well, without a log line.
    for (const char* info : {R"({"version": "2026-12-01.1"})", R"({"url": "https://x/p.zip"})",
                             R"({"version": "", "url": "https://x/p.zip"})"}) {
        LauncherRelease incomplete;
        _write_marker(incomplete.app.path(), NEW_VERSION, 1);
        incomplete.info_reply = Reply::with(200, info);
        EXPECT_FALSE(incomplete.run()) << info;
        EXPECT_FALSE(std::filesystem::exists(_marker_path(incomplete.app.path()))) << info;
        EXPECT_TRUE(incomplete.log.empty()) << info;
    }
}

TEST(SelfUpdate, AReplayedOlderReleaseInstallsNoLauncherAndANewerOneRaisesTheKeptSerie) {
    LauncherRelease release;
    // The file the client update keeps, shared by the self-update.
    SelfUpdateSettings settings = release.settings();
    settings.envelope.serie_file = trust::kept_serie_file(release.scratch.path());
    // With 5 on record for this key, an envelope with 4 is refused, one without a number is
    // refused too, and 6 is accepted and stored in its place.
    trust::save_kept_serie(settings.envelope.serie_file, release.key.public_key(), 5);

    release.signed_members = {{"serie", 4}};
    EXPECT_FALSE(self_update(settings));
    EXPECT_TRUE(release.spawned.empty());
    const std::vector<std::string> contexts = release.contexts();
    EXPECT_NE(std::find(contexts.begin(), contexts.end(), "assinatura do release ANTIGA"), contexts.end());
    EXPECT_FALSE(std::filesystem::exists(release.work() / "new"));

    release.signed_members = {};
    EXPECT_FALSE(self_update(settings));
    EXPECT_TRUE(release.spawned.empty());

    release.signed_members = {{"serie", 6}};
    EXPECT_TRUE(self_update(settings));
    EXPECT_EQ(release.spawned.size(), 1U);
    EXPECT_EQ(trust::load_kept_serie(settings.envelope.serie_file, release.key.public_key()), 6U);
}

TEST(SelfUpdate, InformationThatIsNotJsonFailsTheRequestAndEmptyJsonOffersNothing) {
    // The marker tells the outcomes apart: it starts at one attempt, stays so when the request
    // failed or the answer has the wrong shape, disappears when nothing is offered and rises to 2
    // on an installation.
    enum class Outcome { RequestFailed, NothingOffered, NotAnOffer, Installed };
    struct Row {
        const char* body;
        Outcome outcome;
    };
    const std::string offer = R"({"version": ")" + std::string(NEW_VERSION) + R"(", "url": ")";
    // Bodies that are not JSON are failures. Empty or false values, from null to 0, say that
    // nothing is offered, while a filled list or string is neither and throws. A null body stands
    // for a proper offer, put together in the loop because it needs the address of that row's
    // server.
    const Row rows[] = {
        {"", Outcome::RequestFailed},
        {" \r\n\t ", Outcome::RequestFailed},
        {"{\"version\": ", Outcome::RequestFailed},
        {"null", Outcome::NothingOffered},
        {"{}", Outcome::NothingOffered},
        {"[]", Outcome::NothingOffered},
        {"\"\"", Outcome::NothingOffered},
        {"0", Outcome::NothingOffered},
        {"false", Outcome::NothingOffered},
        {"[{\"version\": \"2026-12-01.1\"}]", Outcome::NotAnOffer},
        {"\"2026-12-01.1\"", Outcome::NotAnOffer},
        {nullptr, Outcome::Installed},
    };
    for (const Row& row : rows) {
        LauncherRelease release;
        const std::string body =
            row.body != nullptr ? row.body : offer + release.server.base_url() + R"(/launcher/pkg.zip"})";
        SCOPED_TRACE(body);
        _write_marker(release.app.path(), NEW_VERSION, 1);
        release.info_reply = Reply::with(200, body);
        switch (row.outcome) {
            case Outcome::RequestFailed:
                EXPECT_FALSE(release.run());
                ASSERT_EQ(release.log.size(), 1U);
                EXPECT_EQ(release.log[0].contexto, "auto-update do launcher");
                // rfind with position 0 finds the text at the very start or not at all, a prefix
                // test that leaves the parser's wording open.
                EXPECT_EQ(release.log[0].failure.rfind("JSONDecodeError: ", 0), 0U) << release.log[0].failure;
                EXPECT_EQ(release.log[0].extra, release.settings().launcher_info_url);
                EXPECT_EQ(_read_marker(release.app.path()), (Marker{NEW_VERSION, 1}));
                break;
            case Outcome::NothingOffered:
                EXPECT_FALSE(release.run());
                EXPECT_TRUE(release.log.empty());
                EXPECT_FALSE(std::filesystem::exists(_marker_path(release.app.path())));
                break;
            case Outcome::NotAnOffer:
                // The update worker swallows this without a log line and goes on.
                EXPECT_THROW(release.run(), std::exception);
                EXPECT_TRUE(release.log.empty());
                EXPECT_EQ(_read_marker(release.app.path()), (Marker{NEW_VERSION, 1}));
                break;
            case Outcome::Installed:
                EXPECT_TRUE(release.run());
                EXPECT_TRUE(release.log.empty());
                EXPECT_EQ(_read_marker(release.app.path()), (Marker{NEW_VERSION, 2}));
                break;
        }
        // The package is fetched in the last row alone, so the other outcomes are settled from the
        // information.
        EXPECT_EQ(release.requests_of("/launcher/pkg.zip"), row.outcome == Outcome::Installed ? 1U : 0U);
    }
}

TEST(SelfUpdate, CountsAttemptsPerTargetAndGivesUpAfterThree) {
    LauncherRelease release;
    // Two attempts are recorded, so one more is allowed and brings the count to 3. The second run
    // finds 3 for the same target and stops before the download.
    _write_marker(release.app.path(), NEW_VERSION, 2);
    EXPECT_TRUE(release.run());
    EXPECT_EQ(_read_marker(release.app.path()), (Marker{NEW_VERSION, 3}));

    EXPECT_FALSE(release.run());
    EXPECT_EQ(release.requests_of("/launcher/pkg.zip"), 1U);
    ASSERT_EQ(release.log.size(), 1U);
    EXPECT_EQ(release.log[0].contexto, "auto-update desistiu (quebra-loop)");
    EXPECT_EQ(release.log[0].failure, "");
    EXPECT_EQ(release.log[0].extra, "alvo 2026-12-01.1 apos 3 tentativas; seguindo na 2026-10-11.1");

    // A new version starts the count again.
    release.announce("2026-12-02.1");
    EXPECT_TRUE(release.run());
    EXPECT_EQ(_read_marker(release.app.path()), (Marker{"2026-12-02.1", 1}));
}

TEST(SelfUpdate, RefusesAPackageTheCrcOrTheSignatureDoesNotVouchFor) {
    struct Case {
        const char* name;
        std::optional<std::string> crc;  // nullopt: the real one; "" leaves it out
        std::optional<std::string> signed_version;
        std::optional<std::string> signed_sha;
        bool sign_launcher;
        bool installs;
        std::string context;
        std::string extra;
        // Shows where the update stopped: a wrong CRC ends it before the envelope is fetched, so
        // that row has 0, while the others get as far as the signature.
        std::size_t envelope_requests;
    };
    // An empty pair of braces is a missing optional, so the real CRC, version or digest is used.
    // The digest of 64 letters 'a' has the right length for SHA-256 in hexadecimal and differs
    // only in value; the logged versions agree in that row, which leaves the digest as the cause.
    const std::vector<Case> cases = {
        {"no CRC: the signature decides", "", {}, {}, true, true, "", "", 1},
        {"wrong CRC", "1234", {}, {}, true, false, "launcher zip corrompido", "crc esperado 1234", 0},
        {"signed for another version", {}, "2026-11-30.1", {}, true, false, "launcher zip sem assinatura valida",
         "versao 2026-12-01.1; assinado 2026-11-30.1", 1},
        {"another SHA-256", {}, {}, std::string(64, 'a'), true, false, "launcher zip sem assinatura valida",
         "versao 2026-12-01.1; assinado 2026-12-01.1", 1},
        {"no launcher signed", {}, {}, {}, false, false, "launcher zip sem assinatura valida",
         "versao 2026-12-01.1; assinado (nenhuma)", 1},
    };
    for (const Case& c : cases) {
        LauncherRelease release;
        release.announce(NEW_VERSION, c.crc);
        release.signed_version = c.signed_version;
        release.signed_sha = c.signed_sha;
        release.sign_launcher = c.sign_launcher;
        EXPECT_EQ(release.run(), c.installs) << c.name;
        EXPECT_EQ(release.requests_of("/assinatura.json"), c.envelope_requests) << c.name;
        if (c.installs) continue;
        ASSERT_EQ(release.log.size(), 1U) << c.name;
        EXPECT_EQ(release.log[0].contexto, c.context) << c.name;
        EXPECT_EQ(release.log[0].extra, c.extra) << c.name;
        // A refusal takes the working folder with it and writes no marker, so it does not use up
        // one of the three attempts.
        EXPECT_FALSE(std::filesystem::exists(release.work())) << c.name;
        EXPECT_FALSE(std::filesystem::exists(_marker_path(release.app.path()))) << c.name;
        EXPECT_TRUE(release.spawned.empty()) << c.name;
    }
    // A CRC written in capitals or with leading zeros is another text and never matches.
    LauncherRelease upper;
    std::string crc = testing::crc_text_of(testing::read_file(upper.scratch.path() / "pkg.zip"));
    std::transform(crc.begin(), crc.end(), crc.begin(), [](unsigned char ch) { return std::toupper(ch); });
    // The number is the same, since a leading 0 and capitals change nothing in hexadecimal, but
    // the comparison is between texts. The zero makes the text differ even when the CRC has no
    // letter for toupper to change.
    upper.announce(NEW_VERSION, "0" + crc);
    EXPECT_FALSE(upper.run());
}

TEST(SelfUpdate, InstallsUnderTheRunningNameOrFallsBackToTheProductName) {
    LauncherRelease renamed;
    renamed.running_name = "Drovane.exe";
    // The program is packed under the product name alone while the launcher runs as Drovane.exe,
    // so the update has to store it under the running name.
    renamed.set_package({{"Veyra 2.exe", "new program", 0100755}, {"_internal/libveyra2.so", "lib"}});
    renamed.announce(NEW_VERSION);
    ASSERT_TRUE(renamed.run());
    EXPECT_EQ(testing::read_file(renamed.work() / "new/Drovane.exe"), "new program");
    const std::string script = testing::read_file(renamed.work() / "apply.sh");
    EXPECT_NE(script.find("Drovane.exe"), std::string::npos);

    LauncherRelease unicode;
    unicode.running_name = "Veyra 2 \xC3\xA9.exe";
    // Holds the program under both names, so the fallback to the product name does not come from a
    // missing file: the accented name itself is kept out of the script.
    unicode.set_package({{"Veyra 2.exe", "p", 0100755}, {"Veyra 2 \xC3\xA9.exe", "p", 0100755},
                         {"_internal/libveyra2.so", "lib"}});
    unicode.announce(NEW_VERSION);
    ASSERT_TRUE(unicode.run());
    const std::string unicode_script = testing::read_file(unicode.work() / "apply.sh");
    EXPECT_NE(unicode_script.find("Veyra 2.exe"), std::string::npos);
    EXPECT_EQ(unicode_script.find("\xC3\xA9"), std::string::npos);
}

TEST(SelfUpdate, AnIncompletePackageChangesNothing) {
    // First a program without _internal, then _internal without the program; another .exe does not
    // stand in for it.
    for (const std::vector<ZipMember>& members :
         {std::vector<ZipMember>{{"Veyra 2.exe", "p", 0100755}},
          std::vector<ZipMember>{{"_internal/libveyra2.so", "lib"}, {"other.exe", "p"}}}) {
        LauncherRelease release;
        _write_marker(release.app.path(), NEW_VERSION, 1);
        release.set_package(members);
        release.announce(NEW_VERSION);
        EXPECT_FALSE(release.run());
        EXPECT_EQ(release.contexts(), std::vector<std::string>{"launcher zip sem exe/_internal"});
        EXPECT_EQ(release.log[0].extra, (release.work() / "new").string());
        EXPECT_EQ(_read_marker(release.app.path()), (Marker{NEW_VERSION, 1}));
        EXPECT_FALSE(std::filesystem::exists(release.work()));
    }
}

TEST(SelfUpdate, EachFailingStepLogsItsLineAndKeepsTheLauncher) {
    {
        LauncherRelease release;
        release.info_reply = Reply::with(500, "down");
        EXPECT_FALSE(release.run());
        ASSERT_EQ(release.log.size(), 1U);
        EXPECT_EQ(release.log[0].contexto, "auto-update do launcher");
        EXPECT_EQ(release.log[0].failure, "HTTPError: HTTP Error 500: Internal Server Error");
        EXPECT_EQ(release.log[0].extra, release.server.base_url() + "/templates/veyra2/launcher.json");
    }
    {
        LauncherRelease release;
        release.server.route("GET", "/launcher/pkg.zip", Reply::with(404, "gone"));
        EXPECT_FALSE(release.run());
        EXPECT_EQ(release.contexts(), std::vector<std::string>{"baixar launcher (zip)"});
        EXPECT_EQ(release.log[0].extra, release.server.base_url() + "/launcher/pkg.zip");
        EXPECT_FALSE(std::filesystem::exists(release.work()));
    }
    {
        LauncherRelease release;
        auto settings = release.settings();
        // A zip needs 30 bytes of local header and 46 of directory entry per member plus 22 at the
        // end, so three members take 3 * 76 + 22 = 250 bytes before names and data, well over 100.
        settings.max_package_bytes = 100;
        EXPECT_FALSE(self_update(settings));
        EXPECT_EQ(release.contexts(), std::vector<std::string>{"baixar launcher (zip)"});
        EXPECT_FALSE(std::filesystem::exists(release.work()));
    }
    {
        LauncherRelease release;
        // The mode 0120777 makes the last member a symbolic link to /etc. Program and _internal
        // are both there, so the link alone is what makes the extraction fail and the folder
        // disappear.
        release.set_package({{"Veyra 2.exe", "p"}, {"_internal/x", "x"}, {"link", "/etc", 0120777}});
        release.announce(NEW_VERSION);
        EXPECT_FALSE(release.run());
        EXPECT_EQ(release.contexts(), std::vector<std::string>{"extrair launcher (zip)"});
        EXPECT_EQ(release.log[0].extra, (release.work() / "launcher.zip").string());
        EXPECT_FALSE(std::filesystem::exists(release.work()));
    }
    {
        // The attempt counts once the package passed its checks, even when the start fails.
        LauncherRelease release;
        // By now the marker is written and the script stands in the working folder; unlike in the
        // failures above, both are left in place.
        release.spawn_result = {false, "no shell"};
        EXPECT_FALSE(release.run());
        ASSERT_EQ(release.contexts(), std::vector<std::string>{"disparar swapper"});
        EXPECT_EQ(release.log[0].failure, "OSError: no shell");
        EXPECT_EQ(_read_marker(release.app.path()), (Marker{NEW_VERSION, 1}));
        EXPECT_TRUE(std::filesystem::exists(release.work() / "apply.sh"));
    }
}

TEST(SelfUpdate, ClearsLeftoversAtStartButADevelopmentRunTouchesNothing) {
    LauncherRelease release;
    release.app.write("_launcher_update/old.zip", "x");
    release.app.write("_internal.old/a", "x");
    release.app.write("_internal.stage/b", "x");
    // Offers the running version so that the run ends after the clean-up; an installation would
    // create _launcher_update again and hide whether the old one was removed.
    release.announce(RUNNING_VERSION);

    auto development = release.settings();
    development.run_kind = RunKind::Development;
    EXPECT_FALSE(self_update(development));
    EXPECT_TRUE(std::filesystem::exists(release.app.path() / "_internal.old/a"));
    EXPECT_TRUE(release.server.requests().empty());

    EXPECT_FALSE(release.run());
    for (const char* leftover : {"_launcher_update", "_internal.old", "_internal.stage"})
        EXPECT_FALSE(std::filesystem::exists(release.app.path() / leftover)) << leftover;
    EXPECT_TRUE(std::filesystem::exists(release.app.path() / "_internal/libveyra2.so"));
}

}  // namespace
}  // namespace veyra::selfupdate
