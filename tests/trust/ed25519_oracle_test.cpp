// The verifier against outside judgements: the shared vector files with the results published with
// them, OpenSSL's Ed25519 on many generated cases, and a slow reference made of _ed_mult and
// _ed_soma exactly as the verification algorithm reads, which checks the faster scalar
// multiplication on points of mixed order.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_text.hpp"
#include "trust/ed25519.hpp"

namespace veyra::trust {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes from_hex(std::string_view h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

std::string to_hex(std::span<const std::uint8_t> b) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : b) {
        out.push_back(digits[byte >> 4]);
        out.push_back(digits[byte & 15]);
    }
    return out;
}

struct Case {
    std::string nome;
    Bytes key, msg, sig;
    bool expected = false;  // whether a correct verifier accepts it
};

std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.nome << " key=" << to_hex(c.key) << " msg=" << to_hex(c.msg) << " sig=" << to_hex(c.sig);
}

// ---- OpenSSL as the second opinion ----

bool openssl_verifies(const Case& c) {
    static const std::uint8_t none = 0;
    EVP_PKEY* key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, c.key.data(), c.key.size());
    bool ok = false;
    if (key != nullptr) {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
             EVP_DigestVerify(ctx, c.sig.data(), c.sig.size(), c.msg.empty() ? &none : c.msg.data(), c.msg.size()) == 1;
        EVP_MD_CTX_free(ctx);
        EVP_PKEY_free(key);
    }
    ERR_clear_error();
    return ok;
}

// The encodings of x = 0 with the sign bit: y = 1 or y = p - 1 with bit 255 set.
bool is_negative_zero(std::span<const std::uint8_t> b) {
    if (b.size() != 32) return false;
    Bytes y1(32, 0), y_p_1(32, 0xff);
    y1[0] = 0x01;
    y1[31] = 0x80;
    y_p_1[0] = 0xec;
    return std::equal(b.begin(), b.end(), y1.begin()) || std::equal(b.begin(), b.end(), y_p_1.begin());
}

// The one known way OpenSSL departs from our rules: it accepts a key, or R, that encodes x = 0
// with the sign bit set. A disagreement is tolerated only in that shape.
bool known_difference(const Case& c, bool ours, bool theirs) {
    return !ours && theirs && c.sig.size() == 64 &&
           (is_negative_zero(c.key) || is_negative_zero(std::span(c.sig).first(32)));
}

struct Signer {
    EVP_PKEY* pkey = nullptr;
    Bytes public_key;

    explicit Signer(std::span<const std::uint8_t, 32> seed)
        : pkey(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size())), public_key(32) {
        std::size_t len = public_key.size();
        if (pkey == nullptr || EVP_PKEY_get_raw_public_key(pkey, public_key.data(), &len) != 1) public_key.clear();
    }
    ~Signer() { EVP_PKEY_free(pkey); }
    Signer(const Signer&) = delete;
    Signer& operator=(const Signer&) = delete;

    [[nodiscard]] Bytes sign(const Bytes& msg) const {
        static const std::uint8_t none = 0;
        Bytes sig(64);
        std::size_t len = sig.size();
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        if (EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, pkey) != 1 ||
            EVP_DigestSign(ctx, sig.data(), &len, msg.empty() ? &none : msg.data(), msg.size()) != 1 || len != 64) {
            sig.clear();
        }
        EVP_MD_CTX_free(ctx);
        return sig;
    }
};

// ---- the slow reference ----

U256 hash_h(std::span<const std::uint8_t> r, std::span<const std::uint8_t> a, std::span<const std::uint8_t> m) {
    Bytes all(r.begin(), r.end());
    all.insert(all.end(), a.begin(), a.end());
    all.insert(all.end(), m.begin(), m.end());
    std::array<std::uint8_t, 64> digest{};
    unsigned len = 0;
    EVP_Digest(all.data(), all.size(), digest.data(), &len, EVP_sha512(), nullptr);
    return reduce_mod_l(digest);
}

// Step by step as the algorithm is written: [S]B and R + [h]A each by double-and-add.
bool slow_verify(const Case& c) {
    if (c.key.size() != 32 || c.sig.size() != 64) return false;
    const auto r_bytes = std::span(c.sig).first<32>();
    const auto a = _ed_ponto(c.key);
    const auto r = _ed_ponto(r_bytes);
    if (!a || !r) return false;
    const U256 s = U256::from_le_bytes(std::span(c.sig).last<32>());
    if (s >= ED_L) return false;
    const U256 h = hash_h(r_bytes, c.key, c.msg);
    return same_point(_ed_mult(s, ED_G), _ed_soma(*r, _ed_mult(h, *a)));
}

// ---- the shared vector files ----

constexpr std::size_t kMaxVectorFile = 4 << 20;

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(kMaxVectorFile + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxVectorFile) return std::nullopt;
    return text;
}

std::string vectors_dir() {
    return std::string(VEYRA2_SHARED_TESTDATA) + "/ed25519/";
}

// Every case of the three files with its published result. Fails the calling test,
// naming the file, when one cannot be read.
std::vector<Case> shared_cases() {
    std::vector<Case> out;
    const auto wycheproof = read_file(vectors_dir() + "ed25519_test.json");
    const auto edge_cases = read_file(vectors_dir() + "cases.json");
    const auto scripts = read_file(vectors_dir() + "speccheck_scripts/cases.json");
    if (!wycheproof || !edge_cases || !scripts) {
        ADD_FAILURE() << "shared Ed25519 test vectors missing or unreadable under " << vectors_dir();
        return out;
    }
    const json::Value w = json::parse(*wycheproof);
    for (const json::Value& group : *w.find("testGroups")->if_array()) {
        const Bytes key = from_hex(group.find("publicKey")->text("pk"));
        for (const json::Value& t : *group.find("tests")->if_array()) {
            out.push_back({"wycheproof tcId " + std::to_string(static_cast<int>(t.number("tcId", -1))), key,
                           from_hex(t.text("msg")), from_hex(t.text("sig")), t.text("result") == "valid"});
        }
    }
    // Accepted cases by number; all others are refused.
    const std::pair<std::string_view, std::set<int>> arrays[] = {
        {*edge_cases, {0, 1, 2, 3}},
        {*scripts, {1, 3, 5, 7, 13}},
    };
    const char* names[] = {"cases.json #", "scripts cases.json #"};
    for (int f = 0; f < 2; ++f) {
        const json::Value doc = json::parse(arrays[f].first);
        int index = 0;
        for (const json::Value& c : *doc.if_array()) {
            out.push_back({names[f] + std::to_string(index), from_hex(c.text("pub_key")), from_hex(c.text("message")),
                           from_hex(c.text("signature")), arrays[f].second.count(index) != 0});
            ++index;
        }
    }
    return out;
}

TEST(SharedVectors, GiveTheirPublishedResults) {
    const auto cases = shared_cases();
    ASSERT_EQ(cases.size(), 151U + 12U + 15U);
    for (const Case& c : cases)
        EXPECT_EQ(ed25519_verificar(c.key, c.msg, c.sig), c.expected) << c;
}

TEST(SharedVectors, OpenSslAgreesSaveForTheKnownNegativeZeroKey) {
    for (const Case& c : shared_cases()) {
        const bool ours = ed25519_verificar(c.key, c.msg, c.sig), theirs = openssl_verifies(c);
        if (ours != theirs) {
            EXPECT_TRUE(known_difference(c, ours, theirs)) << "ours " << ours << ", OpenSSL " << theirs << ": " << c;
        }
    }
}

// ---- generated cases ----

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    Bytes bytes(std::size_t n) {
        Bytes b(n);
        for (auto& byte : b)
            byte = static_cast<std::uint8_t>(rng_());
        return b;
    }
    std::size_t below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
    void flip(Bytes& b) {
        const std::size_t bit = below(b.size() * 8);
        b[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
    }

private:
    std::mt19937_64 rng_;
};

// One OpenSSL key and signature, then six cases from it: the valid one, a bit flipped in the
// message, the signature or the key, and random key and signature bytes, once with S forced below
// 2^252 so that the decoding and the equation are reached, once entirely random.
std::vector<Case> six_cases(Generator& g, std::size_t series) {
    const Bytes seed = g.bytes(32);
    const Signer signer(std::span<const std::uint8_t, 32>(seed.data(), 32));
    Case valid{"valid #" + std::to_string(series), signer.public_key, g.bytes(g.below(200)), {}, true};
    valid.sig = signer.sign(valid.msg);

    std::vector<Case> out(6, valid);
    out[1].nome = "message bit";
    if (out[1].msg.empty()) out[1].msg.push_back(0);
    g.flip(out[1].msg);
    out[2].nome = "signature bit";
    g.flip(out[2].sig);
    out[3].nome = "key bit";
    g.flip(out[3].key);
    out[4].nome = "random key and signature, S < 2^252";
    out[4].key = g.bytes(32);
    out[4].sig = g.bytes(64);
    out[4].sig[63] &= 0x0f;
    out[5].nome = "random key and signature";
    out[5].key = g.bytes(32);
    out[5].sig = g.bytes(64);
    for (std::size_t i = 1; i < out.size(); ++i)
        out[i].expected = false;
    return out;
}

// 10,200 cases: at least ten thousand, with little margin because each case in an unoptimised or
// sanitized build costs about a millisecond.
constexpr std::size_t kSeries = 1700;

TEST(OpenSslDifferential, AgreesOnGeneratedCasesFromAFixedSeed) {
    Generator g(0x5eed2026);
    std::size_t valid = 0, tolerated = 0, cases = 0;
    for (std::size_t series = 0; series < kSeries; ++series) {
        for (const Case& c : six_cases(g, series)) {
            ++cases;
            const bool ours = ed25519_verificar(c.key, c.msg, c.sig), theirs = openssl_verifies(c);
            if (c.expected) {
                ASSERT_TRUE(ours && theirs) << c;
                ++valid;
            }
            if (ours == theirs) continue;
            ASSERT_TRUE(known_difference(c, ours, theirs)) << "ours " << ours << ", OpenSSL " << theirs << ": " << c;
            ++tolerated;
        }
    }
    EXPECT_GE(cases, 10000U);
    EXPECT_EQ(valid, kSeries);
    RecordProperty("tolerated_negative_zero", static_cast<int>(tolerated));
}

// Signatures over A = [a]B + T and R = [r]B + T' with T, T' small-order: they verify exactly when
// T' + [h]T is the neutral element, which exercises the fast path on mixed-order points.
TEST(SlowReference, AgreesWithTheVerifierOnVectorsAndMixedOrderSignatures) {
    std::vector<Case> cases = shared_cases();
    ASSERT_FALSE(cases.empty());

    // A point of order 8: [L]P for a P whose small-order part has order 8.
    std::optional<Point> t8;
    for (std::uint64_t y = 2; !t8; ++y) {
        const auto p = _ed_ponto(U256::from_u64(y).to_le_bytes());
        if (!p) continue;
        const Point t = _ed_mult(ED_L, *p);
        if (!same_point(_ed_mult(U256::from_u64(4), t), NEUTRAL)) t8 = t;
    }
    std::array<Point, 8> torsion{NEUTRAL};
    for (std::size_t j = 1; j < torsion.size(); ++j)
        torsion[j] = _ed_soma(torsion[j - 1], *t8);

    auto encode = [](const Point& p) {
        const Fe zi = inverse(p.Z);
        std::array<std::uint8_t, 32> out = (p.Y * zi).to_bytes();
        out[31] = static_cast<std::uint8_t>(out[31] | ((p.X * zi).is_odd() << 7));
        return Bytes(out.begin(), out.end());
    };
    using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
    auto bn_of = [](const U256& a) {
        const auto b = a.to_le_bytes();
        return BnPtr(BN_lebin2bn(b.data(), static_cast<int>(b.size()), nullptr), &BN_free);
    };
    std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
    const BnPtr l = bn_of(ED_L);

    Generator g(0x70c5);
    for (int i = 0; i < 240; ++i) {
        auto random_scalar = [&g] {
            U256 k = U256::from_le_bytes(std::span<const std::uint8_t, 32>(g.bytes(32).data(), 32));
            k.w[3] &= 0x0fffffffffffffff;
            return k;
        };
        const U256 a = i % 10 == 0 ? U256{} : random_scalar();
        const U256 r = i % 10 == 1 ? U256{} : random_scalar();
        const Point pa = _ed_soma(_ed_mult(a, ED_G), torsion[g.below(8)]);
        const Point pr = _ed_soma(_ed_mult(r, ED_G), torsion[g.below(8)]);
        Case c{"mixed order #" + std::to_string(i), encode(pa), g.bytes(g.below(40)), encode(pr), false};
        // S = r + h a mod L, one more on every fourth case.
        BnPtr s(BN_new(), &BN_free);
        BN_mod_mul(s.get(), bn_of(hash_h(c.sig, c.key, c.msg)).get(), bn_of(a).get(), l.get(), ctx.get());
        BN_mod_add(s.get(), s.get(), bn_of(r).get(), l.get(), ctx.get());
        if (i % 4 == 3) BN_mod_add(s.get(), s.get(), BN_value_one(), l.get(), ctx.get());
        c.sig.resize(64);
        BN_bn2lebinpad(s.get(), c.sig.data() + 32, 32);
        cases.push_back(c);
    }

    int accepted = 0;
    for (const Case& c : cases) {
        const bool slow = slow_verify(c);
        EXPECT_EQ(ed25519_verificar(c.key, c.msg, c.sig), slow) << c;
        accepted += slow ? 1 : 0;
    }
    // Both outcomes must be well represented for the comparison to mean anything.
    EXPECT_GT(accepted, 50);
    EXPECT_LT(accepted, static_cast<int>(cases.size()) - 50);
}

}  // namespace
}  // namespace veyra::trust
