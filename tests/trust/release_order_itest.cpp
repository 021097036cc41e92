// The order and expiry of signed releases as carregar_assinatura enforces them against an envelope
// fetched from a server: the kept serie in the client folder, the refusals and their log lines and
// reports.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "net/failure.hpp"
#include "signing.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "support/temp_dir.hpp"
#include "trust/envelope.hpp"
#include "trust/kept_serie.hpp"
#include "trust/release_order.hpp"
#include "trust/signed_time.hpp"

namespace veyra::trust {
namespace {

namespace fs = std::filesystem;
using release::SigningKey;
using testing::HttpsServer;
using testing::Reply;
using testing::TempDir;

constexpr std::int64_t NOW = 1'765'000'000;  // 2025-12-06T05:46:40Z

struct LogEntry {
    std::string contexto;
    std::string failure_type;
    std::string extra;
};

// The temporary folder plays the client folder and lasts for the whole test. source() is built
// anew for each fetch, so a serie passes from one fetch to the next only through the file, as it
// would between two runs.
class ReleaseOrderFetch : public ::testing::Test {
protected:
    EnvelopeSource source() {
        EnvelopeSource s;
        s.url = server.base_url() + "/assinatura.json";
        s.public_key = key.public_key();
        s.options = testing::trusting_test_ca(std::chrono::milliseconds(3000));
        s.seconds_now = [] { return NOW; };
        // Naming a file is what switches the order check on; with an empty path no serie is read,
        // compared or written.
        s.serie_file = kept_file();
        s.log = [this](std::string_view contexto, const std::exception* failure, std::string_view extra) {
            log.push_back({std::string(contexto), failure ? net::failure_type_name(*failure) : "", std::string(extra)});
        };
        s.report = [this](std::string_view mensagem) { reports.emplace_back(mensagem); };
        return s;
    }

    fs::path kept_file() const { return kept_serie_file(folder.path()); }

    // Serves a manifest with `members` in front of "cliente", signed by `signer`, and fetches it.
    std::optional<json::Value> fetch(const std::string& members, const SigningKey& signer) {
        // With members "serie": 4 the signed text is {"serie": 4, "cliente": {"a.bin": "aa"}}.
        // Without members the comma is left out too, so the text stays valid JSON.
        const std::string manifest = "{" + members + (members.empty() ? "" : ", ") + R"("cliente": {"a.bin": "aa"}})";
        server.route("GET", "/assinatura.json", Reply::with(200, envelope_text(manifest, signer.sign(manifest))));
        return carregar_assinatura(source());
    }
    std::optional<json::Value> fetch(const std::string& members) { return fetch(members, key); }

    // Empty when there is no file or when the file names another key. A damaged file makes this
    // throw instead.
    std::optional<std::uint64_t> kept() const { return load_kept_serie(kept_file(), key.public_key()); }

    HttpsServer server;
    SigningKey key = SigningKey::generate();
    TempDir folder;
    std::vector<LogEntry> log;
    std::vector<std::string> reports;
};

// One fetch with the state before and after it. An empty kept_before means that no file exists
// when the fetch starts.
struct OrderCase {
    const char* name;
    std::optional<std::uint64_t> kept_before;
    std::string members;  // signed in front of "cliente"
    bool trusted;
    std::optional<std::uint64_t> kept_after;
    const char* contexto;  // the one log line, or "" for none
    const char* report;    // the one report, or "" for none
};

TEST_F(ReleaseOrderFetch, EachEnvelopeIsTrustedOrRefusedByItsSerieAndExpiry) {
    // The report expected below shows this as 2025-12-05T05:46:39Z, one day and one second before
    // NOW, so the tolerance is 86400 seconds. The next value, one second later, lies exactly on
    // the limit and is still accepted.
    const std::string expired = signed_time_text(NOW - EXPIRY_TOLERANCE_SECONDS - 1);
    const std::string at_tolerance = signed_time_text(NOW - EXPIRY_TOLERANCE_SECONDS);
    const std::string url = source().url;
    // The expiry is compared as an instant but reported as it was signed: 02:46:39-03:00 is the
    // same moment as 05:46:39Z. A serie or expiry of the wrong form makes the manifest unreadable,
    // which is logged but not reported. A refusal leaves the kept serie as it was, even if the
    // refused release carried a higher one.
    const OrderCase cases[] = {
        {"no members, none kept: as before", std::nullopt, "", true, std::nullopt, "", ""},
        {"a first serie is kept", std::nullopt, R"("serie": 1)", true, 1, "", ""},
        {"a higher serie is kept", 3, R"("serie": 4)", true, 4, "", ""},
        {"the same serie fetched again", 4, R"("serie": 4)", true, 4, "", ""},
        {"a lower serie", 5, R"("serie": 4)", false, 5, "assinatura do release ANTIGA",
         "assinatura do release antiga (serie 4, guardada 5)"},
        {"no serie once one was kept", 5, "", false, 5, "assinatura do release SEM SERIE",
         "assinatura do release sem serie (guardada 5)"},
        {"expired past the tolerance, higher serie not kept", 5, R"("serie": 6, "expira": ")" + expired + "\"", false,
         5, "assinatura do release EXPIRADA", "assinatura do release expirada (expira 2025-12-05T05:46:39Z)"},
        {"expired, but just inside the tolerance", 5, R"("serie": 6, "expira": ")" + at_tolerance + "\"", true, 6, "",
         ""},
        {"expired in another zone's spelling", std::nullopt, R"("expira": "2025-12-05T02:46:39-03:00")", false,
         std::nullopt, "assinatura do release EXPIRADA",
         "assinatura do release expirada (expira 2025-12-05T02:46:39-03:00)"},
        {"expiring later, without a serie while none is kept", std::nullopt, R"("expira": "2026-01-01T00:00:00Z")",
         true, std::nullopt, "", ""},
        {"a serie that is not a whole number", 2, R"("serie": 2.5)", false, 2, "manifesto assinado ilegivel", ""},
        {"a negative serie", std::nullopt, R"("serie": -1)", false, std::nullopt, "manifesto assinado ilegivel", ""},
        {"a serie written as text", std::nullopt, R"("serie": "7")", false, std::nullopt, "manifesto assinado ilegivel",
         ""},
        {"an expiry without its zone", std::nullopt, R"("expira": "2026-01-01T00:00:00")", false, std::nullopt,
         "manifesto assinado ilegivel", ""},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with nothing kept. Removing a file that does not exist is no error, so
        // the first case passes here as well.
        fs::remove(kept_file());
        log.clear();
        reports.clear();
        if (c.kept_before) save_kept_serie(kept_file(), key.public_key(), *c.kept_before);

        const std::optional<json::Value> manifest = fetch(c.members);

        EXPECT_EQ(manifest.has_value(), c.trusted);
        EXPECT_EQ(kept(), c.kept_after);
        if (std::string_view(c.contexto).empty()) {
            // front() is only evaluated when the check fails, and then the list has an entry to
            // show.
            EXPECT_TRUE(log.empty()) << log.front().contexto;
        } else {
            ASSERT_EQ(log.size(), 1U);
            EXPECT_EQ(log[0].contexto, c.contexto);
            // rfind with position 0 tests for a prefix, so the entry must begin with the address
            // but may say more after it.
            EXPECT_EQ(log[0].extra.rfind(url, 0), 0U) << log[0].extra;
        }
        if (std::string_view(c.report).empty()) {
            EXPECT_TRUE(reports.empty()) << reports.front();
        } else {
            // Comparing the whole list also proves that there was exactly one report.
            EXPECT_EQ(reports, std::vector<std::string>{c.report});
        }
        EXPECT_FALSE(fs::exists(kept_file().string() + ".tmp"));
    }
}

TEST_F(ReleaseOrderFetch, TheKeptSerieIsOneLineNamingTheKeyAndOnlyAVerifiedEnvelopeRaisesIt) {
    ASSERT_TRUE(fetch(R"("serie": 7)").has_value());
    // Fixes the file's exact text, with no line break at the end. The key is stored beside the
    // number so that a serie counts only for the key that signed it.
    EXPECT_EQ(testing::read_file(kept_file()), R"({"chave": ")" + key.public_key_hex() + R"(", "serie": 7})");

    // A forgery that claims a far higher serie is refused before its serie is looked at.
    const SigningKey other = SigningKey::generate();
    EXPECT_FALSE(fetch(R"("serie": 1000)", other).has_value());
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].contexto, "assinatura do release INVALIDA");
    // Had the forged 1000 been kept, the genuine serie 7 fetched next would be refused as older.
    EXPECT_EQ(kept(), 7U);
    EXPECT_TRUE(fetch(R"("serie": 7)").has_value());
}

TEST_F(ReleaseOrderFetch, ASerieKeptForAnotherKeyOrDamagedCountsAsNoneAndIsReplaced) {
    const SigningKey former = SigningKey::generate();
    // Higher than the serie 2 served below, which would be refused if the key in the file were not
    // compared. A change of key therefore starts the numbering afresh, without a log entry.
    save_kept_serie(kept_file(), former.public_key(), 90);
    EXPECT_EQ(kept(), std::nullopt);
    ASSERT_TRUE(fetch(R"("serie": 2)").has_value());
    EXPECT_EQ(kept(), 2U);
    EXPECT_TRUE(log.empty());

    // In order: a key that is not hexadecimal, JSON that breaks off, a negative serie under the
    // right key, and a file one byte over the size limit.
    for (const std::string& damaged :
         {std::string("{\"chave\": \"zz\", \"serie\": 9}"), std::string("{\"serie\": 9"),
          R"({"chave": ")" + key.public_key_hex() + R"(", "serie": -9})", std::string(MAX_SERIE_FILE_BYTES + 1, ' ')}) {
        // Shortened so that the oversized text does not fill the failure message.
        SCOPED_TRACE(damaged.substr(0, 40));
        log.clear();
        folder.write(std::string(SERIE_FILE_NAME), damaged);
        // Reading the file directly throws, while the fetch below catches that, logs it and goes
        // on as if nothing were kept. Its own serie then overwrites the damaged file.
        EXPECT_THROW(static_cast<void>(kept()), UnreadableEnvelope);
        ASSERT_TRUE(fetch(R"("serie": 3)").has_value());
        ASSERT_EQ(log.size(), 1U);
        EXPECT_EQ(log[0].contexto, "serie guardada ilegivel");
        EXPECT_EQ(kept(), 3U);
    }
}

TEST_F(ReleaseOrderFetch, AKeptSerieThatCannotBeWrittenIsLoggedAndTheReleaseStillTrusted) {
    EnvelopeSource s = source();
    // The parent folder does not exist and is not created, so the write fails whatever rights the
    // test runs with. Reading finds no file, which counts as none kept and gives no log entry of
    // its own.
    s.serie_file = folder.path() / "missing-folder" / SERIE_FILE_NAME;
    server.route("GET", "/assinatura.json",
                 Reply::with(200, release::sign_manifest(R"({"serie": 4, "cliente": {}})", key)));
    EXPECT_TRUE(carregar_assinatura(s).has_value());
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].contexto, "guardar serie do release");
    EXPECT_FALSE(fs::exists(s.serie_file));
    EXPECT_FALSE(fs::exists(s.serie_file.string() + ".tmp"));
}

TEST_F(ReleaseOrderFetch, WithoutAKeptFileNoOrderIsKeptOrChecked) {
    EnvelopeSource s = source();
    s.serie_file.clear();
    // With a kept file the second manifest would be refused as older than 9 and the third for
    // having no serie.
    for (const char* manifest :
         {R"({"serie": 9, "cliente": {}})", R"({"serie": 1, "cliente": {}})", R"({"cliente": {}})"}) {
        server.route("GET", "/assinatura.json", Reply::with(200, release::sign_manifest(manifest, key)));
        EXPECT_TRUE(carregar_assinatura(s).has_value()) << manifest;
    }
    EXPECT_TRUE(fs::is_empty(folder.path()));
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace veyra::trust
