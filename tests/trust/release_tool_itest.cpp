// The release tool as a release manager runs it: a key, then envelopes the launcher accepts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/json_text.hpp"
#include "support/command.hpp"
#include "support/temp_dir.hpp"
#include "trust/base64.hpp"
#include "trust/ed25519.hpp"
#include "trust/release_key.hpp"

namespace veyra::trust {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using Outcome = testing::CommandOutcome;
using testing::shell_quoted;

Outcome release_tool(const std::string& arguments) {
    return testing::run_command(shell_quoted(VEYRA2_RELEASE_TOOL) + " " + arguments);
}

std::string quoted(const fs::path& path) { return shell_quoted(path); }

bool verifies(const std::string& envelope_body, const PublicKey& key) {
    const json::Value envelope = json::parse(envelope_body);
    const std::string manifest = base64_decode(envelope.text("manifesto"));
    const std::string sig = base64_decode(envelope.text("sig"));
    const auto bytes = [](const std::string& s) {
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    return ed25519_verificar(key, bytes(manifest), bytes(sig));
}

TEST(ReleaseTool, KeygenWritesAnOwnerOnlyKeyAndSignMakesEnvelopesItVerifies) {
    TempDir dir;
    const fs::path key = dir.path() / "release.pem";
    const Outcome keygen = release_tool("keygen " + quoted(key));
    ASSERT_EQ(keygen.status, 0) << keygen.out;
    ASSERT_EQ(keygen.out.size(), 65U) << keygen.out;
    const std::string public_hex = keygen.out.substr(0, 64);
    EXPECT_EQ(public_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const Outcome pubkey = release_tool("pubkey " + quoted(key));
    EXPECT_EQ(pubkey.out, keygen.out);

    const std::string manifest = R"({"cliente": {"Veyra 2 Client.exe": "ab"}, "launcher": {"version": "1"}})";
    const fs::path manifest_file = dir.write("manifest.json", manifest);
    const fs::path envelope_file = dir.path() / "assinatura.json";
    const Outcome sign = release_tool("sign " + quoted(key) + " " + quoted(manifest_file) + " " + quoted(envelope_file));
    ASSERT_EQ(sign.status, 0) << sign.out;
    const std::string envelope = testing::read_file(envelope_file);
    EXPECT_EQ(base64_decode(json::parse(envelope).text("manifesto")), manifest);
    EXPECT_TRUE(verifies(envelope, public_key_from_hex(public_hex).value()));
    EXPECT_FALSE(fs::exists(dir.path() / "assinatura.json.tmp"));
}

TEST(ReleaseTool, RefusesWhatWouldLeakTheKeyOrMakeAnEnvelopeTheLauncherDrops) {
    TempDir dir;
    const fs::path key = dir.path() / "release.pem";
    ASSERT_EQ(release_tool("keygen " + quoted(key)).status, 0);
    const std::string original_key = testing::read_file(key);

    const Outcome again = release_tool("keygen " + quoted(key));
    EXPECT_NE(again.status, 0);
    EXPECT_EQ(testing::read_file(key), original_key);

    const fs::path envelope = dir.path() / "assinatura.json";
    const struct {
        const char* name;
        std::string manifest;
    } bad_manifests[] = {
        {"not ASCII", "{\"cliente\": {\"caf\xC3\xA9\": \"ab\"}}"},
        {"not JSON", "{\"cliente\": {}"},
        {"cliente not an object", R"({"cliente": []})"},
    };
    for (const auto& c : bad_manifests) {
        SCOPED_TRACE(c.name);
        const fs::path manifest_file = dir.write("bad.json", c.manifest);
        const Outcome sign = release_tool("sign " + quoted(key) + " " + quoted(manifest_file) + " " + quoted(envelope));
        EXPECT_NE(sign.status, 0);
        EXPECT_FALSE(fs::exists(envelope));
    }

    fs::permissions(key, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    const fs::path manifest_file = dir.write("good.json", R"({"cliente": {}})");
    const Outcome shared_key = release_tool("sign " + quoted(key) + " " + quoted(manifest_file) + " " + quoted(envelope));
    EXPECT_NE(shared_key.status, 0);
    EXPECT_NE(shared_key.out.find("other users"), std::string::npos) << shared_key.out;
    EXPECT_FALSE(fs::exists(envelope));

    EXPECT_EQ(release_tool("").status, 2);
}

#ifdef VEYRA2_DEV_RELEASE_KEY
// A build without a release key trusts the development key it made, so tests and the demo can
// sign releases that this very build accepts.
TEST(ReleaseTool, TheDevelopmentKeyIsTheKeyThisBuildTrusts) {
    const Outcome pubkey = release_tool(std::string("pubkey '") + VEYRA2_DEV_RELEASE_KEY + "'");
    ASSERT_EQ(pubkey.status, 0) << pubkey.out;
    EXPECT_EQ(pubkey.out, std::string(CHAVE_PUBLICA_RELEASE) + "\n");
}
#endif

}  // namespace
}  // namespace veyra::trust
