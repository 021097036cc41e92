// The packaged launcher folder made from this build, published as a launcher release with the
// release tool and fetched back through the launcher's own envelope check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json_text.hpp"
#include "signing.hpp"
#include "support/command.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "support/update_site.hpp"
#include "trust/envelope.hpp"

namespace veyra::release {
namespace {

namespace fs = std::filesystem;
using testing::read_file;
using testing::TempDir;

using Outcome = testing::CommandOutcome;
using testing::run_command;

std::string quoted(const fs::path& path) { return testing::shell_quoted(path); }

TEST(PackagedLauncher, RunsOnItsOwnRuntimeLibraryAndPublishesAsASignedRelease) {
    // The binary lies one folder below the top of the build tree, hence two parent_path steps;
    // this file lies two folders below the source root, hence three. CMakeCache.txt stands at the
    // top of a build tree, so finding it confirms the first count.
    const fs::path build = fs::path(VEYRA2_LAUNCHER_BINARY).parent_path().parent_path();
    const fs::path script = fs::path(__FILE__).parent_path().parent_path().parent_path() / "scripts" / "package";
    ASSERT_TRUE(fs::exists(build / "CMakeCache.txt")) << build;

    TempDir dir;
    // The bundle is compared as text below, so the block needs no real certificate inside.
    const std::string extra_ca = "-----BEGIN CERTIFICATE-----\nTESTCA\n-----END CERTIFICATE-----\n";
    const fs::path package = dir.path() / "Veyra 2";
    const Outcome packaged =
        run_command("bash " + quoted(script) + " " + quoted(build) + " " + quoted(package) + " --extra-ca " +
            quoted(dir.write("extra.pem", extra_ca)));
    ASSERT_EQ(packaged.status, 0) << packaged.out;

    const fs::path exe = package / "Veyra 2.exe";
    EXPECT_NE(fs::status(exe).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_TRUE(fs::is_regular_file(package / "_internal/libveyra2.so"));
    EXPECT_FALSE(fs::is_empty(package / "_internal/assets/fonts"));
    const std::string bundle = read_file(package / "_internal/cacert.pem");
    const std::string system_bundle = read_file("/etc/ssl/certs/ca-certificates.crt");
    // The bundle must be the system's certificates followed by the extra one: this pins its start
    // and the next line its end.
    EXPECT_EQ(bundle.compare(0, system_bundle.size(), system_bundle), 0);
    EXPECT_TRUE(bundle.ends_with(extra_ca));
    // The library beside the executable, not the build tree's, even while the build tree exists.
    const Outcome ldd = run_command("ldd " + quoted(exe));
    // ldd prints "name => path" as the loader resolves it, so name and path are matched together.
    EXPECT_NE(ldd.out.find("libveyra2.so => " + (package / "_internal/libveyra2.so").string()), std::string::npos)
        << ldd.out;

    // The package as a launcher release, through the tool as operators run it.
    const SigningKey key = SigningKey::generate();
    const fs::path key_file = dir.path() / "release.pem";
    write_private_key(key_file, key);
    dir.write("client/readme.txt", "leia-me");
    // The server is made before publishing because its address is written into the published
    // files.
    testing::HttpsServer server;
    const fs::path site = dir.path() / "site";
    const Outcome published =
        run_command(quoted(VEYRA2_RELEASE_TOOL) + " publish --key " + quoted(key_file) + " --client " + quoted(dir.path() / "client") +
            " --site-url " + server.base_url() + " --out " + quoted(site) + " --launcher " + quoted(package) +
            " --launcher-version 2026-12-01.2");
    ASSERT_EQ(published.status, 0) << published.out;

    // Read from the site folder, as the unsigned launcher.json and the signed manifest must both
    // agree with these bytes: the first by CRC, the second by SHA-256.
    const std::string zip = read_file(site / "launcher/veyra2-launcher-2026-12-01.2.zip");
    const json::Value info = json::parse(read_file(site / "templates/veyra2/launcher.json"));
    EXPECT_EQ(info.text("url"), server.base_url() + "/launcher/veyra2-launcher-2026-12-01.2.zip");
    EXPECT_EQ(info.text("zip_crc"), testing::crc_text_of(zip));

    // The envelope alone travels over HTTPS in this test; the other published files are read from
    // disk.
    server.route("GET", "/templates/veyra2/assinatura.json",
                 testing::Reply::with(200, read_file(site / "templates/veyra2/assinatura.json")));
    trust::EnvelopeSource source;
    source.url = server.base_url() + "/templates/veyra2/assinatura.json";
    source.public_key = key.public_key();
    source.options = testing::trusting_test_ca();
    // A fixed time keeps the outcome of the check from depending on the day the test runs.
    source.seconds_now = [] { return std::int64_t{1'765'000'000}; };
    // Both callbacks fail the test when called, so a complaint counts even if a manifest still
    // comes back.
    source.log = [](std::string_view contexto, const std::exception*, std::string_view) { ADD_FAILURE() << contexto; };
    source.report = [](std::string_view mensagem) { ADD_FAILURE() << mensagem; };
    const std::optional<json::Value> manifest = trust::carregar_assinatura(source);
    ASSERT_TRUE(manifest.has_value());
    const json::Value* launcher = manifest->find("launcher");
    ASSERT_NE(launcher, nullptr);
    EXPECT_EQ(launcher->text("version"), "2026-12-01.2");
    EXPECT_EQ(launcher->text("zip_sha256"), testing::sha256_hex_of(zip));
    // "leia-me" is the content given to readme.txt above, so this ties the signed hash to the
    // source file rather than to the published copy.
    EXPECT_EQ(manifest->find("cliente")->text("readme.txt"), testing::sha256_hex_of("leia-me"));
}

}  // namespace
}  // namespace veyra::release
