// The release tool as a release manager runs it: a key, then envelopes the launcher accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "base/json_text.hpp"
#include "support/command.hpp"
#include "support/temp_dir.hpp"
#include "trust/base64.hpp"
#include "trust/ed25519.hpp"
#include "trust/release_key.hpp"
#include "trust/signed_time.hpp"

namespace veyra::trust {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

using Outcome = testing::CommandOutcome;
using testing::shell_quoted;

// The arguments are passed on as command text, so callers must quote each path themselves.
Outcome release_tool(const std::string& arguments) {
    return testing::run_command(shell_quoted(VEYRA2_RELEASE_TOOL) + " " + arguments);
}

std::string quoted(const fs::path& path) { return shell_quoted(path); }

// Checks an envelope without the launcher's own reader: it decodes both members and tests the
// signature over the decoded manifest bytes.
bool verifies(const std::string& envelope_body, const PublicKey& key) {
    const json::Value envelope = json::parse(envelope_body);
    const std::string manifest = base64_decode(envelope.text("manifesto"));
    const std::string sig = base64_decode(envelope.text("sig"));
    const auto bytes = [](const std::string& s) {
        // The span only points into the string, so the argument must outlive the check. Both
        // callers pass a local variable that does.
        return std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    return ed25519_verificar(key, bytes(manifest), bytes(sig));
}

TEST(ReleaseTool, KeygenWritesAnOwnerOnlyKeyAndSignMakesEnvelopesItVerifies) {
    TempDir dir;
    const fs::path key = dir.path() / "release.pem";
    const Outcome keygen = release_tool("keygen " + quoted(key));
    ASSERT_EQ(keygen.status, 0) << keygen.out;
    // 64 lowercase hexadecimal digits and a line break.
    ASSERT_EQ(keygen.out.size(), 65U) << keygen.out;
    const std::string public_hex = keygen.out.substr(0, 64);
    EXPECT_EQ(public_hex.find_first_not_of("0123456789abcdef"), std::string::npos);
    // Masking with perms::all leaves only the permission bits to compare, which must be read and
    // write for the owner and nothing for anyone else.
    EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

    const Outcome pubkey = release_tool("pubkey " + quoted(key));
    // The key file alone is enough to print the public key again, in the same form keygen used.
    EXPECT_EQ(pubkey.out, keygen.out);

    const std::string manifest = R"({"cliente": {"Veyra 2 Client.exe": "ab"}, "launcher": {"version": "1"}})";
    const fs::path manifest_file = dir.write("manifest.json", manifest);
    const fs::path envelope_file = dir.path() / "assinatura.json";
    const Outcome sign = release_tool("sign " + quoted(key) + " " + quoted(manifest_file) + " " + quoted(envelope_file));
    ASSERT_EQ(sign.status, 0) << sign.out;
    const std::string envelope = testing::read_file(envelope_file);
    // The tool signs the file's bytes as they are; writing the JSON anew with other spacing would
    // break this equality.
    EXPECT_EQ(base64_decode(json::parse(envelope).text("manifesto")), manifest);
    EXPECT_TRUE(verifies(envelope, public_key_from_hex(public_hex).value()));
    EXPECT_FALSE(fs::exists(dir.path() / "assinatura.json.tmp"));
}

// The tool applies the launcher's own rules before it signs, so a manifest that every launcher
// would drop fails at the release manager's desk.
TEST(ReleaseTool, RefusesWhatWouldLeakTheKeyOrMakeAnEnvelopeTheLauncherDrops) {
    TempDir dir;
    const fs::path key = dir.path() / "release.pem";
    ASSERT_EQ(release_tool("keygen " + quoted(key)).status, 0);
    const std::string original_key = testing::read_file(key);

    const Outcome again = release_tool("keygen " + quoted(key));
    // A second keygen must not replace an existing key: launchers that trust the old public key
    // would refuse whatever the new one signs.
    EXPECT_NE(again.status, 0);
    EXPECT_EQ(testing::read_file(key), original_key);

    const fs::path envelope = dir.path() / "assinatura.json";
    // The launcher drops a "cliente" that is not an object without logging it, so the tool's
    // refusal is the place where that mistake becomes visible.
    const struct {
        const char* name;
        std::string manifest;
    } bad_manifests[] = {
        {"not ASCII", "{\"cliente\": {\"caf\xC3\xA9\": \"ab\"}}"},
        {"not JSON", "{\"cliente\": {}"},
        {"cliente not an object", R"({"cliente": []})"},
        {"serie not a whole number", R"({"serie": 1.5, "cliente": {}})"},
        {"expira without its zone", R"({"expira": "2026-01-01T00:00:00", "cliente": {}})"},
    };
    for (const auto& c : bad_manifests) {
        SCOPED_TRACE(c.name);
        const fs::path manifest_file = dir.write("bad.json", c.manifest);
        const Outcome sign = release_tool("sign " + quoted(key) + " " + quoted(manifest_file) + " " + quoted(envelope));
        EXPECT_NE(sign.status, 0);
        // All cases share one output path, so this also shows that no earlier case left an
        // envelope there.
        EXPECT_FALSE(fs::exists(envelope));
    }

    // Makes the key file readable by others. The manifest that follows is a good one, so the
    // file's permissions are the only reason left for a refusal.
    fs::permissions(key, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    const fs::path manifest_file = dir.write("good.json", R"({"cliente": {}})");
    const Outcome shared_key = release_tool("sign " + quoted(key) + " " + quoted(manifest_file) + " " + quoted(envelope));
    EXPECT_NE(shared_key.status, 0);
    EXPECT_NE(shared_key.out.find("other users"), std::string::npos) << shared_key.out;
    EXPECT_FALSE(fs::exists(envelope));

    // A call without a command ends with status 2, apart from the 1 that a refused value gives in
    // the publish test below.
    EXPECT_EQ(release_tool("").status, 2);
}

TEST(ReleaseTool, PublishNumbersEachReleaseAndSignsAnExpiryOnlyWhenAsked) {
    TempDir dir;
    const fs::path key = dir.path() / "release.pem";
    ASSERT_EQ(release_tool("keygen " + quoted(key)).status, 0);
    dir.write("client/a.txt", "one");
    const fs::path site = dir.path() / "site";
    const fs::path envelope = site / "templates/veyra2/assinatura.json";
    const std::string publish = "publish --key " + quoted(key) + " --client " + quoted(dir.path() / "client") +
                                " --site-url https://127.0.0.1:8443 --out " + quoted(site);
    // Reads the envelope from disk on each call, so it shows whichever release was published last.
    const auto signed_manifest = [&] {
        return json::parse(base64_decode(json::parse(testing::read_file(envelope)).text("manifesto")));
    };

    const auto seconds_of = [](std::chrono::system_clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
    };
    // Taken before publishing; with the reading made afterwards it encloses the first serie. A
    // number of seconds this size fits a double exactly, so the comparisons lose nothing.
    const std::int64_t started = seconds_of(std::chrono::system_clock::now());
    const Outcome first = release_tool(publish);
    ASSERT_EQ(first.status, 0) << first.out;
    // A new site's first serie is the time of publishing.
    const double first_serie = signed_manifest().number("serie", 0);
    EXPECT_GE(first_serie, static_cast<double>(started));
    EXPECT_LE(first_serie, static_cast<double>(seconds_of(std::chrono::system_clock::now())));
    // to_string on a double would add ".000000", so the value is turned into a whole number before
    // it is looked for in the output.
    const auto serie_text = [](double serie) { return std::to_string(static_cast<std::uint64_t>(serie)); };
    EXPECT_NE(first.out.find(" as serie " + serie_text(first_serie) + " in "), std::string::npos) << first.out;
    EXPECT_EQ(signed_manifest().find("expira"), nullptr);

    dir.write("client/a.txt", "two");
    const auto before = std::chrono::system_clock::now();
    const Outcome second = release_tool(publish + " --valid-days 7");
    ASSERT_EQ(second.status, 0) << second.out;
    // After the first release the serie is the previous one plus 1 and no longer the time, so it
    // rises even when two releases fall within the same second.
    EXPECT_NE(second.out.find(" as serie " + serie_text(first_serie + 1) + ", valid until "), std::string::npos)
        << second.out;
    const std::optional<std::int64_t> expira = parse_signed_time(signed_manifest().text("expira"));
    ASSERT_TRUE(expira.has_value());
    const auto week_on_time = before + std::chrono::hours(24 * 7);
    const std::int64_t week_on =
        std::chrono::duration_cast<std::chrono::seconds>(week_on_time.time_since_epoch()).count();
    // The lower limit allows for cutting to whole seconds, and the upper one gives the tool up to
    // a minute to run.
    EXPECT_GE(*expira, week_on - 1);
    EXPECT_LE(*expira, week_on + 60);

    const std::string kept = testing::read_file(envelope);
    // Not a number, a number with text behind it, zero, a negative count and a count too large to
    // accept.
    for (const char* days : {"x", "7d", "0", "-3", "99999999999"}) {
        const Outcome refused = release_tool(publish + " --valid-days " + days);
        EXPECT_EQ(refused.status, 1) << days << ": " << refused.out;
        // A refused publish leaves the previous envelope byte for byte in place, so the site keeps
        // serving the last good release.
        EXPECT_EQ(testing::read_file(envelope), kept) << days;
    }
}

#ifdef VEYRA2_DEV_RELEASE_KEY
// A build without a release key trusts the development key it made, so tests and the demo can
// sign releases that this very build accepts.
TEST(ReleaseTool, TheDevelopmentKeyIsTheKeyThisBuildTrusts) {
    const Outcome pubkey = release_tool(std::string("pubkey '") + VEYRA2_DEV_RELEASE_KEY + "'");
    ASSERT_EQ(pubkey.status, 0) << pubkey.out;
    // The tool ends its output with a line break that the constant does not have.
    EXPECT_EQ(pubkey.out, std::string(CHAVE_PUBLICA_RELEASE) + "\n");
}
#endif

}  // namespace
}  // namespace veyra::trust
