// The signed release envelope as the update worker fetches it from a server.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json_text.hpp"
#include "net/failure.hpp"
#include "signing.hpp"
#include "support/https_server.hpp"
#include "support/request_options.hpp"
#include "trust/base64.hpp"
#include "trust/ed25519.hpp"
#include "trust/envelope.hpp"

namespace veyra::trust {
namespace {

using release::SigningKey;
using testing::HttpsServer;
using testing::Reply;

// The signed text most tests serve. Of its two members only "cliente" is required, and it must
// hold an object; "launcher" may be left out.
constexpr std::string_view MANIFEST = R"({"cliente": {"data/a.bin": "aa"}, "launcher": {"version": "v"}})";

// One call of the source's log function. The callback receives views and a pointer that may not
// outlive the call, so the entry owns copies of the text and keeps only the type name of the
// failure.
struct LogEntry {
    std::string contexto;
    std::string failure_type;  // empty when no failure was given
    std::string extra;
};

// Each test runs the real fetch against a local HTTPS server and then looks at three outcomes: the
// returned manifest, the log entries and the reports. The functions that source() installs capture
// this fixture, so an EnvelopeSource made here must not outlive the test.
class EnvelopeFetch : public ::testing::Test {
protected:
    EnvelopeSource source() {
        EnvelopeSource s;
        s.url = server.base_url() + "/release/assinatura.json";
        s.public_key = key.public_key();
        s.options = testing::trusting_test_ca(std::chrono::milliseconds(3000));
        // Reads the member when the fetch asks for the time, not when source() runs, so a test can
        // move the clock after it has built its source.
        s.seconds_now = [this] { return clock_seconds; };
        s.log = [this](std::string_view contexto, const std::exception* failure, std::string_view extra) {
            log.push_back({std::string(contexto), failure ? net::failure_type_name(*failure) : "", std::string(extra)});
        };
        s.report = [this](std::string_view mensagem) { reports.emplace_back(mensagem); };
        return s;
    }

    // Sets the route again on each call, so a loop can serve one body after another at the same
    // address. The reply has status 200, which leaves the body as the reason for any refusal.
    std::optional<json::Value> fetch_body(const std::string& body) {
        server.route("GET", "/release/assinatura.json", Reply::with(200, body));
        return carregar_assinatura(source());
    }

    // An envelope over `manifest` as given, signed by `signer`.
    static std::string signed_envelope(std::string_view manifest, const SigningKey& signer) {
        // The signature covers the manifest's own bytes, not the base64 text that carries them
        // inside the envelope.
        return envelope_text(manifest, signer.sign(manifest));
    }

    HttpsServer server;
    // gtest builds a new fixture for each test, so the key differs every time. Signatures
    // therefore have to be made at run time and cannot be written down as expected values.
    SigningKey key = SigningKey::generate();
    // A fixed time makes the query predictable: the first request of a test asks for
    // "?t=1765000000".
    std::int64_t clock_seconds = 1'765'000'000;
    std::vector<LogEntry> log;
    std::vector<std::string> reports;
};

TEST_F(EnvelopeFetch, AVerifiedManifestComesBackWhole) {
    const auto manifest = fetch_body(release::sign_manifest(MANIFEST, key));
    ASSERT_TRUE(manifest.has_value());
    // Compares parsed values rather than text. The two checks below add that a successful fetch is
    // silent, with no log entry and no report.
    EXPECT_EQ(*manifest, json::parse(MANIFEST));
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(EnvelopeFetch, AManifestWithoutLauncherEntryIsAccepted) {
    const auto manifest = fetch_body(release::sign_manifest(R"({"cliente": {}})", key));
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->find("launcher"), nullptr);
}

// The fetch appends "?t=" and the whole seconds to the address without looking at what the address
// already holds. Four fetches are made first and their targets are compared at the end, in the
// order the server received them.
TEST_F(EnvelopeFetch, TheQueryCarriesTheWholeSecondAppendedUnchanged) {
    server.route("GET", "/release/assinatura.json", Reply::with(200, release::sign_manifest(MANIFEST, key)));
    EnvelopeSource s = source();
    ASSERT_TRUE(carregar_assinatura(s).has_value());
    ASSERT_TRUE(carregar_assinatura(s).has_value());
    // s was built before this step, but its clock function reads the member, so the third request
    // already carries 1765000001.
    clock_seconds += 1;
    ASSERT_TRUE(carregar_assinatura(s).has_value());
    // An address that already holds a query gets the text appended all the same.
    s.url += "?canal=beta";
    EXPECT_TRUE(carregar_assinatura(s).has_value());

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 4U);
    EXPECT_EQ(requests[0].target, "/release/assinatura.json?t=1765000000");
    // Two fetches within the same second ask for the same target, because nothing finer than a
    // second goes into the query.
    EXPECT_EQ(requests[1].target, requests[0].target);
    EXPECT_EQ(requests[2].target, "/release/assinatura.json?t=1765000001");
    EXPECT_EQ(requests[3].target, "/release/assinatura.json?canal=beta?t=1765000001");
}

// The real clock cannot be predicted, so the value sent is held between two readings taken around
// the fetch.
TEST_F(EnvelopeFetch, TheStandardClockIsTheSystemTimeInSeconds) {
    EnvelopeSource s = source();
    s.seconds_now = EnvelopeSource::standard().seconds_now;
    server.route("GET", "/release/assinatura.json", Reply::with(200, release::sign_manifest(MANIFEST, key)));
    // Cut down to whole seconds like the value in the query. If all three readings fall in one
    // second they are equal, which is why the checks below allow equality at both ends.
    const auto before = std::chrono::duration_cast<std::chrono::seconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    ASSERT_TRUE(carregar_assinatura(s).has_value());
    const auto after = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string target = server.requests().at(0).target;
    // The 3 is the length of "?t=", so the number is read from the first digit after it. The
    // fixture's address has no query of its own, so there is only one such mark to find.
    const std::int64_t sent = std::stoll(target.substr(target.find("?t=") + 3));
    EXPECT_GE(sent, before);
    EXPECT_LE(sent, after);
}

// A status of 404 counts as a failed download. The body "{}" would give a different log line if it
// were read as an envelope.
TEST_F(EnvelopeFetch, AFailedRequestIsLoggedWithTheAddress) {
    server.route("GET", "/release/assinatura.json", Reply::with(404, "{}"));
    EXPECT_FALSE(carregar_assinatura(source()).has_value());
    ASSERT_EQ(log.size(), 1U);
    EXPECT_EQ(log[0].contexto, "baixar assinatura do release");
    EXPECT_EQ(log[0].failure_type, "HTTPError");
    // The logged address is the configured one, without the "?t=" text that the request itself
    // carried.
    EXPECT_EQ(log[0].extra, source().url);
    EXPECT_TRUE(reports.empty());
}

// Each body fails before any signature can be checked, either as an envelope or as base64. That
// earns a log entry naming the failure type, but no report; reports are kept for a signature that
// was checked and did not hold.
TEST_F(EnvelopeFetch, UnreadableEnvelopesAreLoggedAndNotReported) {
    const std::string good = release::sign_manifest(MANIFEST, key);
    const json::Value parsed = json::parse(good);
    const std::string manifesto = parsed.text("manifesto");
    const std::string sig = parsed.text("sig");
    std::string wrapped;  // a line break every 76 characters, as mail-style encoders write
    // In C++ this adds a backslash and an "n", the JSON escape for a line break. The body thus
    // stays valid JSON, and the break only appears once the member is decoded, where the base64
    // reader refuses it.
    for (std::size_t i = 0; i < manifesto.size(); i += 76) wrapped += manifesto.substr(i, 76) + "\\n";

    struct Case {
        const char* name;
        std::string body;
        const char* failure_type;
    };
    // The signature has 64 bytes, which base64 writes as 88 characters ending in "==". Cutting two
    // characters therefore removes exactly the padding, and adding "AAAA" places text behind it.
    // The "é" stands in a member of its own beside a good manifesto and sig, which shows that one
    // non-ASCII character anywhere refuses the whole body.
    const Case cases[] = {
        {"byte-order mark", "\xEF\xBB\xBF" + good, "UnreadableEnvelope"},
        {"non-ASCII in a member", R"({"manifesto": ")" + manifesto + R"(", "sig": ")" + sig + R"(", "n": "é"})",
         "UnreadableEnvelope"},
        {"not JSON", "manifesto=" + manifesto, "JSONDecodeError"},
        {"array at the top", "[" + good + "]", "UnreadableEnvelope"},
        {"no manifesto", R"({"sig": ")" + sig + R"("})", "UnreadableEnvelope"},
        {"no sig", R"({"manifesto": ")" + manifesto + R"("})", "UnreadableEnvelope"},
        {"sig not text", R"({"manifesto": ")" + manifesto + R"(", "sig": 64})", "UnreadableEnvelope"},
        {"line breaks in base64", R"({"manifesto": ")" + wrapped + R"(", "sig": ")" + sig + R"("})", "Base64Error"},
        {"blank in base64", R"({"manifesto": " )" + manifesto + R"(", "sig": ")" + sig + R"("})", "Base64Error"},
        {"padding missing", R"({"manifesto": ")" + manifesto + R"(", "sig": ")" + sig.substr(0, sig.size() - 2) +
                                R"("})", "Base64Error"},
        {"text after padding", R"({"manifesto": ")" + manifesto + R"(", "sig": ")" + sig + R"(AAAA"})",
         "Base64Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the entries of earlier cases would add up and the check for exactly one
        // entry would fail from the second case on.
        log.clear();
        EXPECT_FALSE(fetch_body(c.body).has_value());
        ASSERT_EQ(log.size(), 1U);
        EXPECT_EQ(log[0].contexto, "assinatura do release ilegivel");
        EXPECT_EQ(log[0].failure_type, c.failure_type);
        EXPECT_EQ(log[0].extra, source().url);
    }
    // reports is not cleared inside the loop, so this one check covers every case.
    EXPECT_TRUE(reports.empty());
}

// These bodies all parse as envelopes and decode as base64, so the signature check is what refuses
// them. This is the one kind of refusal in this fixture that is reported as well as logged.
TEST_F(EnvelopeFetch, ABadSignatureIsLoggedAndReportedWithTheEnvelopeSize) {
    const SigningKey stranger = SigningKey::generate();
    // A genuine signature by the trusted key, which the cases below shorten, lengthen or attach to
    // another manifest.
    const std::string signature = key.sign(MANIFEST);
    struct Case {
        const char* name;
        std::string body;
    };
    // A signature of the wrong length counts as a bad signature, not as an unreadable envelope,
    // because 63 or 65 bytes are still valid base64.
    const Case cases[] = {
        {"signed by another key", signed_envelope(MANIFEST, stranger)},
        {"63-byte signature", envelope_text(MANIFEST, signature.substr(0, 63))},
        {"65-byte signature", envelope_text(MANIFEST, signature + '\0')},
        {"manifest changed after signing", envelope_text(R"({"cliente": {"data/a.bin": "bb"}})", signature)},
        // The manifest is never read before its signature holds, so garbage reads as a bad signature.
        {"unsigned garbage", envelope_text("\xFF not json", signature)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        reports.clear();
        EXPECT_FALSE(fetch_body(c.body).has_value());
        ASSERT_EQ(log.size(), 1U);
        EXPECT_EQ(log[0].contexto, "assinatura do release INVALIDA");
        // The log call carries no exception here: a signature that does not hold is an ordinary
        // result of the check, not a thrown failure.
        EXPECT_EQ(log[0].failure_type, "");
        EXPECT_EQ(log[0].extra, source().url);
        ASSERT_EQ(reports.size(), 1U);
        // The size is that of the whole body as served, base64 and member names included, not that
        // of the decoded manifest.
        EXPECT_EQ(reports[0], "assinatura do release invalida (" + std::to_string(c.body.size()) + " bytes)");
    }
}

// The signature is good in each case, so the fetch gets as far as reading the manifest and fails
// there. The log line differs from the one for an unreadable envelope, and nothing is reported.
TEST_F(EnvelopeFetch, AVerifiedManifestThatDoesNotReadIsLogged) {
    // In order: well-formed JSON holding the two UTF-8 bytes of "é", an object whose last brace is
    // missing, and no text at all.
    const char* const manifests[] = {"{\"cliente\": {\"caf\xC3\xA9\": \"aa\"}}", "{\"cliente\": {}", ""};
    for (const char* manifest : manifests) {
        SCOPED_TRACE(manifest);
        log.clear();
        EXPECT_FALSE(fetch_body(signed_envelope(manifest, key)).has_value());
        ASSERT_EQ(log.size(), 1U);
        EXPECT_EQ(log[0].contexto, "manifesto assinado ilegivel");
        // Only asks that an exception was passed to the log, without fixing its type, since the
        // three texts fail in different ways.
        EXPECT_FALSE(log[0].failure_type.empty());
    }
    EXPECT_TRUE(reports.empty());
}

// The manifest must be an object whose "cliente" is itself an object. Anything else that is valid
// JSON gives an empty result with no log entry or report, so a caller learns of it only from the
// missing value.
TEST_F(EnvelopeFetch, AVerifiedManifestOfTheWrongShapeYieldsNothingSilently) {
    const char* const manifests[] = {R"({"cliente": ["a", "b"]})", R"({"cliente": "x"})", R"({"launcher": {}})",
                                     R"([{"cliente": {}}])", "7"};
    for (const char* manifest : manifests) {
        SCOPED_TRACE(manifest);
        EXPECT_FALSE(fetch_body(signed_envelope(manifest, key)).has_value());
    }
    // Neither list is cleared in the loop, so these two checks hold for all five manifests
    // together.
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(reports.empty());
}

TEST_F(EnvelopeFetch, AKeyThatCannotBeUsedTrustsNothingNotEvenAForgeryTheZeroKeyAccepts) {
    // A signature anyone can make: R the neutral point, S = 0. Under the 32 zero bytes, a point of
    // order 4, it verifies every manifest whose h is a multiple of 4.
    std::string signature(64, '\0');
    signature[0] = '\x01';
    const PublicKey zero_key{};
    const auto bytes = [](std::string_view text) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    };
    std::string manifest;
    // Changing n changes the signed text and with it h, which is a multiple of 4 for about one
    // text in four. The chance that all 256 tries miss is about 1 in 10^32. The loop stops at the
    // first text that verifies.
    for (int n = 0; n < 256 && manifest.empty(); ++n) {
        const std::string candidate = R"({"cliente": {"data/a.bin": "aa"}, "n": )" + std::to_string(n) + "}";
        if (ed25519_verificar(zero_key, bytes(candidate), bytes(signature))) manifest = candidate;
    }
    ASSERT_FALSE(manifest.empty()) << "no forgery found for the zero key";
    const std::string body = envelope_text(manifest, signature);
    server.route("GET", "/release/assinatura.json", Reply::with(200, body));

    // Named rather than temporary, because the array below keeps the pointer from c_str() and
    // needs the string to stay alive.
    const std::string zeros(64, '0');
    const char* unusable[] = {
        "",                                                                   // nothing at all
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511",    // 63 characters
        "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511g",   // not hexadecimal
        zeros.c_str(),                                                        // order 4
        "0100000000000000000000000000000000000000000000000000000000000000",   // the neutral point
        "c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a",   // order 8
        "0200000000000000000000000000000000000000000000000000000000000000",   // no point
    };
    for (const char* hex : unusable) {
        SCOPED_TRACE(hex);
        log.clear();
        EnvelopeSource s = source();
        s.public_key = release_public_key(hex);
        // release_public_key gives an empty result for each of these texts, so the source holds no
        // key at all rather than a weak one.
        EXPECT_FALSE(s.public_key.has_value());
        EXPECT_FALSE(carregar_assinatura(s).has_value());
        // Passes the forged body directly, without a fetch. The key is checked on this path too,
        // hence the two identical log entries below, one from each call.
        EXPECT_FALSE(manifest_from_envelope(body, s).has_value());
        ASSERT_EQ(log.size(), 2U);
        EXPECT_EQ(log[0].contexto, "chave publica do release ilegivel");
        EXPECT_EQ(log[1].contexto, "chave publica do release ilegivel");
    }
    // No request reached the server, so the key is checked before anything is downloaded.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(reports.empty());

    // The same envelope is only refused for its signature under a key that is usable.
    EnvelopeSource real = source();
    EXPECT_FALSE(carregar_assinatura(real).has_value());
    ASSERT_FALSE(log.empty());
    // Takes the last entry because log still holds the two from the final round of the loop.
    EXPECT_EQ(log.back().contexto, "assinatura do release INVALIDA");
    // And this build's own key is one.
    EXPECT_EQ(EnvelopeSource::standard().public_key, public_key_from_hex(CHAVE_PUBLICA_RELEASE));
    EXPECT_TRUE(EnvelopeSource::standard().public_key.has_value());
}

}  // namespace
}  // namespace veyra::trust
