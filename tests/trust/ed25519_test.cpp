// Ed25519 verification: RFC 8032's vectors, the decoding and range rules, and signatures forged so
// that a verifier which relaxed one rule would accept them.
#include "trust/ed25519.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace veyra::trust {
namespace {

using Bytes = std::vector<std::uint8_t>;
using B32 = std::array<std::uint8_t, 32>;

// Two digits make one byte, so an odd last digit is dropped and an empty string gives no bytes.
// std::stoi throws when a pair does not start with a hex digit, which fails the test that made the
// call.
Bytes from_hex(std::string_view h) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return out;
}

// The copy goes into a fixed array, so `h` must hold at most 64 digits. A shorter string fills the
// low bytes and leaves the rest zero.
B32 b32(std::string_view h) {
    B32 out{};
    const Bytes b = from_hex(h);
    std::copy(b.begin(), b.end(), out.begin());
    return out;
}

// The spans only view the callers' buffers, so temporaries may be passed: they last until the call
// has copied them.
Bytes concat(std::initializer_list<std::span<const std::uint8_t>> parts) {
    Bytes out;
    for (auto part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Divides by Z to get the affine x and y, writes y as 32 little-endian bytes and puts the parity
// of x in bit 255. That bit is free because a reduced y is below p = 2^255 - 19. The point (0, -1)
// gives y = p - 1 and even x, hence ec ff ... ff 7f.
B32 encode(const Point& p) {
    const Fe zi = inverse(p.Z);
    B32 out = (p.Y * zi).to_bytes();
    out[31] = static_cast<std::uint8_t>(out[31] | ((p.X * zi).is_odd() << 7));
    return out;
}

// h = SHA-512(R || A || M) mod L, computed apart from the verifier.
U256 hash_h(std::span<const std::uint8_t> r, std::span<const std::uint8_t> a, std::span<const std::uint8_t> m) {
    // The order R, A, M is fixed by the standard. R and A go in as the bytes given, not re-encoded
    // from points, so a forged encoding is hashed in the very form the verifier receives.
    const Bytes all = concat({r, a, m});
    std::array<std::uint8_t, 64> digest{};
    unsigned len = 0;
    EVP_Digest(all.data(), all.size(), digest.data(), &len, EVP_sha512(), nullptr);
    return reduce_mod_l(digest);
}

// All fields but the name are hex: the key 32 bytes, the signature 64 as R followed by S.
struct Vector {
    const char* name;
    const char* key;
    const char* msg;  // hex
    const char* sig;
};

// RFC 8032, section 7.1.
constexpr char kMessage1024[] =
    "08b8b2b733424243760fe426a4b54908632110a66c2f6591eabd3345e3e4eb98fa6e264bf09efe12ee50f8f54e9f77b1e355f6c50544e23f"
    "b1433ddf73be84d879de7c0046dc4996d9e773f4bc9efe5738829adb26c81b37c93a1b270b20329d658675fc6ea534e0810a4432826bf58c"
    "941efb65d57a338bbd2e26640f89ffbc1a858efcb8550ee3a5e1998bd177e93a7363c344fe6b199ee5d02e82d522c4feba15452f80288a82"
    "1a579116ec6dad2b3b310da903401aa62100ab5d1a36553e06203b33890cc9b832f79ef80560ccb9a39ce767967ed628c6ad573cb116dbef"
    "efd75499da96bd68a8a97b928a8bbc103b6621fcde2beca1231d206be6cd9ec7aff6f6c94fcd7204ed3455c68c83f4a41da4af2b74ef5c53"
    "f1d8ac70bdcb7ed185ce81bd84359d44254d95629e9855a94a7c1958d1f8ada5d0532ed8a5aa3fb2d17ba70eb6248e594e1a2297acbbb39d"
    "502f1a8c6eb6f1ce22b3de1a1f40cc24554119a831a9aad6079cad88425de6bde1a9187ebb6092cf67bf2b13fd65f27088d78b7e883c8759"
    "d2c4f5c65adb7553878ad575f9fad878e80a0c9ba63bcbcc2732e69485bbc9c90bfbd62481d9089beccf80cfe2df16a2cf65bd92dd597b07"
    "07e0917af48bbb75fed413d238f5555a7a569d80c3414a8d0859dc65a46128bab27af87a71314f318c782b23ebfe808b82b0ce26401d2e22"
    "f04d83d1255dc51addd3b75a2b1ae0784504df543af8969be3ea7082ff7fc9888c144da2af58429ec96031dbcad3dad9af0dcbaaaf268cb8"
    "fcffead94f3c7ca495e056a9b47acdb751fb73e666c6c655ade8297297d07ad1ba5e43f1bca32301651339e22904cc8c42f58c30c04aafdb"
    "038dda0847dd988dcda6f3bfd15c4b4c4525004aa06eeff8ca61783aacec57fb3d1f92b0fe2fd1a85f6724517b65e614ad6808d6f6ee34df"
    "f7310fdc82aebfd904b01e1dc54b2927094b2db68d6f903b68401adebf5a7e08d78ff4ef5d63653a65040cf9bfd4aca7984a74d371459867"
    "80fc0b16ac451649de6188a7dbdf191f64b5fc5e2ab47b57f7f7276cd419c17a3ca8e1b939ae49e488acba6b965610b5480109c8b17b80e1"
    "b7b750dfc7598d5d5011fd2dcc5600a32ef5b52a1ecc820e308aa342721aac0943bf6686b64b2579376504ccc493d97e6aed3fb0f9cd71a4"
    "3dd497f01f17c0e2cb3797aa2a2f256656168e6c496afc5fb93246f6b1116398a346f1a641f3b041e989f7914f90cc2c7fff357876e506b5"
    "0d334ba77c225bc307ba537152f3f1610e4eafe595f6d9d90d11faa933a15ef1369546868a7f3a45a96768d40fd9d03412c091c6315cf4fd"
    "e7cb68606937380db2eaaa707b4c4185c32eddcdd306705e4dc1ffc872eeee475a64dfac86aba41c0618983f8741c5ef68d3a101e8a3b8ca"
    "c60c905c15fc910840b94c00a0b9d0";

// Other tests pick entries by index: [0] for its empty message, [1] for a key, message and
// signature to resize, [2] for a key that decodes to a point. Add new vectors at the end to keep
// those meanings.
const Vector kRfc[] = {
    {"TEST 1", "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe246"
     "55141438e7a100b"},
    {"TEST 2", "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
     "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb"
     "00d291612bb0c00"},
    {"TEST 3", "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
     "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc"
     "027beceea1ec40a"},
    {"TEST 1024", "278117fc144c72340f67d0f2316e8386ceffbf2b2428c9c51fef7c597f1d426e", kMessage1024,
     "0aab4c900501b3e24d7cdf4663326a3a87df5e4843b2cbdb67cbf6e460fec350aa5371b1508f9f4528ecea23c436d94b5e8fcd4f681e30a6a"
     "c00a9704a188a03"},
    {"TEST SHA(abc)", "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2"
     "a9ac94fa54ca49f",
     "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac17ad"
     "9bef1177331a704"},
};

// Starts from a signature that must verify, since a refusal after a flip tells nothing if the
// untouched input is refused too.
TEST(Rfc8032Vectors, VerifyAndFailAfterAnySingleBitFlip) {
    for (const Vector& v : kRfc) {
        SCOPED_TRACE(v.name);
        const Bytes key = from_hex(v.key), msg = from_hex(v.msg), sig = from_hex(v.sig);
        ASSERT_TRUE(ed25519_verificar(key, msg, sig));
        // Every bit of TEST 1024's key and signature; of the others every fifth bit, which still
        // visits each bit position of a byte. Every bit of the short messages; of the long one every
        // 61st, and its last.
        const std::size_t step = msg.size() > 64 ? 1 : 5;
        // With step 5 the positions within a byte run 0, 5, 2, 7, 4, 1, 6, 3 and repeat, because 5
        // and 8 share no factor. A step of 4 or 6 would miss some positions.
        for (std::size_t bit = 0; bit < sig.size() * 8; bit += step) {
            Bytes bad = sig;
            // Bits count from the low end of each byte: bit 255 is the top bit of byte 31, the
            // sign of x in R, and from bit 256 on the flips fall in S.
            bad[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
            EXPECT_FALSE(ed25519_verificar(key, msg, bad)) << "signature bit " << bit;
        }
        for (std::size_t bit = 0; bit < key.size() * 8; bit += step) {
            Bytes bad = key;
            bad[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
            EXPECT_FALSE(ed25519_verificar(bad, msg, sig)) << "key bit " << bit;
        }
        // The bound is strict, so the 64-byte message of TEST SHA(abc) still counts as short and
        // has all its 512 bits tried.
        const std::size_t msg_step = msg.size() > 64 ? 61 : 1;
        for (std::size_t bit = 0; bit < msg.size() * 8; bit += msg_step) {
            Bytes bad = msg;
            bad[bit / 8] ^= static_cast<std::uint8_t>(1U << (bit % 8));
            EXPECT_FALSE(ed25519_verificar(key, bad, sig)) << "message bit " << bit;
        }
        // 0x80 in the last byte is the highest bit index, which steps of 61 need not land on. The
        // guard is needed because back() on an empty vector is undefined.
        if (!msg.empty()) {
            Bytes bad = msg;
            bad.back() ^= 0x80;
            EXPECT_FALSE(ed25519_verificar(key, bad, sig)) << "last message bit";
        }
        // A zero byte changes the length but adds no set bit, so this fails only if the length
        // takes part in the hash. For the empty message it compares no bytes with one zero byte.
        Bytes longer = msg;
        longer.push_back(0);
        EXPECT_FALSE(ed25519_verificar(key, longer, sig)) << "one more message byte";
    }
}

// A default span has a null data pointer and size 0, so the verifier has to accept a null pointer
// for the message when there is nothing to read.
TEST(Ed25519Verify, EmptyMessageIsRAndKeyAloneEvenWithoutABuffer) {
    const Vector& v = kRfc[0];
    EXPECT_TRUE(ed25519_verificar(from_hex(v.key), std::span<const std::uint8_t>{}, from_hex(v.sig)));
}

TEST(Ed25519Verify, RefusesKeysAndSignaturesOfOtherLengths) {
    const Vector& v = kRfc[1];
    const Bytes key = from_hex(v.key), msg = from_hex(v.msg), sig = from_hex(v.sig);
    // Takes the vector by value, so `key` and `sig` stay intact for the other rows. Growing pads
    // with zeros after the real bytes: a verifier that read only the first 32 or 64 would find a
    // valid key or signature and accept the longer rows.
    auto resized = [](Bytes b, std::size_t n) {
        b.resize(n, 0);
        return b;
    };
    struct Case {
        const char* what;
        Bytes key, sig;
    };
    const Case cases[] = {
        {"key of 31 bytes", resized(key, 31), sig},
        {"key of 33 bytes", resized(key, 33), sig},
        {"empty key", Bytes{}, sig},
        {"signature of 63 bytes", key, resized(sig, 63)},
        {"signature of 65 bytes", key, resized(sig, 65)},
        {"empty signature", key, Bytes{}},
    };
    // In each row one of key and signature keeps its right length and bytes, so the refusal comes
    // from the other.
    for (const Case& c : cases)
        EXPECT_FALSE(ed25519_verificar(c.key, msg, c.sig)) << c.what;
}

// A small-order point and its helpers: (x, 0) with x^2 = -1 has order 4; (0, -1) has order 2.
Point affine(const Fe& x, const Fe& y) {
    // Extended coordinates with Z = 1, where T must equal XY/Z, here simply x * y. Points built by
    // hand have to keep that relation.
    return Point{x, y, Fe::from_u64(1), x * y};
}
// With y = 0 the curve equation -x^2 + y^2 = 1 + d x^2 y^2 leaves x^2 = -1. A root exists because
// p = 1 mod 4, so the optional can be dereferenced. The two roots are x and p - x, of opposite
// parity as p is odd, and `sinal` picks between them: 0 for the even one, 1 for the odd one.
Point order4(unsigned sinal) {
    return affine(*_ed_x(U256{}, sinal), Fe{});
}
Point order2() {
    // Subtraction from zero wraps in the field, giving y = p - 1. The point is its own negation,
    // hence order 2.
    return affine(Fe{}, Fe{} - Fe::from_u64(1));
}

TEST(Ed25519Decode, FollowsTheEncodingRules) {
    const Point b = ED_G;
    // Negating a point negates x and keeps y. B has even x, so -B has odd x, and its encoding
    // differs only in bit 255: the last byte 66 becomes e6.
    const Point minus_b = affine(Fe{} - ED_GX, ED_GY);
    struct Case {
        const char* what;
        const char* hex;
        // Empty where the bytes must be refused.
        std::optional<Point> want;
    };
    const Case cases[] = {
        {"y = 1, x = 0: the neutral element", "0100000000000000000000000000000000000000000000000000000000000000",
         NEUTRAL},
        {"x = 0 with the sign bit", "0100000000000000000000000000000000000000000000000000000000000080", std::nullopt},
        {"y = p - 1, x = 0", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", order2()},
        {"y = p - 1, x = 0 with the sign bit", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
         std::nullopt},
        {"y = 0, even x", "0000000000000000000000000000000000000000000000000000000000000000", order4(0)},
        {"y = 0, odd x", "0000000000000000000000000000000000000000000000000000000000000080", order4(1)},
        {"base point", "5866666666666666666666666666666666666666666666666666666666666666", b},
        {"base point negated", "58666666666666666666666666666666666666666666666666666666666666e6", minus_b},
        {"y = 2 has no x", "0200000000000000000000000000000000000000000000000000000000000000", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = _ed_ponto(b32(c.hex));
        // The assertion ends the test on a mismatch, so past it `got` and `want` are both present
        // or both empty, and the dereferences below the `continue` have a value.
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (!got) continue;
        EXPECT_TRUE(same_point(*got, *c.want));
        // T = XY/Z, so this equality also expects the decoder to return points with Z = 1.
        EXPECT_EQ(got->T, got->X * got->Y);
        EXPECT_EQ(encode(*got), b32(c.hex));
    }
    // Ties sign 0 to the even root directly, apart from any comparison between decoded points.
    EXPECT_EQ(order4(0).X.is_odd(), 0U);
    // 32 zero bytes decode to a point of order 4, as the y = 0 row shows, so here the length alone
    // is the reason to refuse.
    EXPECT_FALSE(_ed_ponto(Bytes(31, 0)).has_value());
    EXPECT_FALSE(_ed_ponto(Bytes(33, 0)).has_value());
}

TEST(Ed25519Decode, RefusesEveryYFromPTo2To255) {
    const Vector& v = kRfc[0];
    const Bytes key = from_hex(v.key), sig = from_hex(v.sig);
    int twins_on_curve = 0;
    // The 19 values p to p + 18 = 2^255 - 1 are all that fit in 255 bits without being reduced. p
    // + 19 would already need bit 255, which holds the sign.
    for (std::uint64_t k = 0; k < 19; ++k) {
        const U256 y = FIELD_P + U256::from_u64(k);
        for (unsigned sinal : {0U, 1U}) {
            SCOPED_TRACE("y = p + " + std::to_string(k) + ", sign " + std::to_string(sinal));
            B32 enc = y.to_le_bytes();
            // y stays below 2^255, so bit 255 is clear before the sign is put there.
            enc[31] = static_cast<std::uint8_t>(enc[31] | (sinal << 7));
            EXPECT_FALSE(_ed_x(y, sinal).has_value());
            EXPECT_FALSE(_ed_ponto(enc).has_value());
            // The same point written with y - p: a decoder that reduced y would take these.
            twins_on_curve += _ed_x(U256::from_u64(k), sinal).has_value() ? 1 : 0;
            // Keeps S from TEST 1, which was made for another R. The direct _ed_x and _ed_ponto
            // checks above are therefore what pins the range rule; the forged signatures further
            // down test it through the whole verifier with an equation that holds.
            const Bytes as_r = concat({enc, std::span(sig).subspan(32)});
            EXPECT_FALSE(ed25519_verificar(enc, Bytes{}, sig)) << "as the key";
            EXPECT_FALSE(ed25519_verificar(key, Bytes{}, as_r)) << "as R";
        }
    }
    // If no y - p were on the curve, the refusals above could all come from a missing x and not
    // from the range rule. k = 1 with sign 0 is one that counts: y = 1 is the neutral element.
    EXPECT_GT(twins_on_curve, 0);
}

// A signature over the given key and R bytes that holds the group equation for the points
// `a_pt` and `r_pt` which a relaxed decoder would read from those bytes. a_pt must be a small-order
// point or B plus one; r_pt small-order or [r]B. The message is searched so that the small-order
// parts cancel.
struct Forged {
    B32 key, r;
    Bytes msg;
    U256 s;
    // R followed by S, 64 bytes in the verifier's layout.
    [[nodiscard]] Bytes sig() const { return concat({r, s.to_le_bytes()}); }
};

// Let T be the small-order part. With A = T and R = [r]B the equation needs [h]T neutral, and S =
// r. With A = B + T and R = T it becomes [S]B = [h]B + [h + 1]T, so S = h and h must be -1 modulo
// the order of T. A new message changes h: for order 4 about one in four fits, so 64 tries are
// ample.
Forged forge(const B32& key, const Point& a_pt, bool a_has_b, const B32& r, const Point& r_pt, std::uint64_t r_log) {
    for (std::uint8_t counter = 0; counter < 64; ++counter) {
        // The braces make a one-byte message holding `counter`; parentheses would make `counter`
        // zero bytes.
        const Bytes msg{counter};
        const U256 h = hash_h(r, key, msg);
        // The sum is not reduced modulo L. The test below skips a message whose sum reaches L,
        // since S has to be in range for the encoding to be the only rule broken.
        const U256 s = U256::from_u64(r_log) + (a_has_b ? h : U256{});
        // [S]B = R + [h]A, evaluated with the reference operations on the intended points.
        if (s < ORDER_L && same_point(_ed_mult(s, ED_G), _ed_soma(r_pt, _ed_mult(h, a_pt)))) return {key, r, msg, s};
    }
    // ADD_FAILURE records the failure and goes on, so a value must still be returned; the test is
    // already marked as failed.
    ADD_FAILURE() << "no message makes the small-order parts cancel";
    return {};
}

TEST(Ed25519Verify, RefusesSignaturesThatOnlyRelaxedDecodingOrRangeChecksAccept) {
    constexpr std::uint64_t r_log = 7;
    const Point r7 = _ed_mult(U256::from_u64(r_log), ED_G);
    struct Bad {
        const char* what;
        const char* hex;
        Point relaxed;  // what a decoder without the rule would read
    };
    // Reduced modulo p, y = p reads as 0 and gives the order-4 points, and y = p + 1 reads as 1,
    // the neutral element. Where x = 0, a decoder that ignores the sign bit reads the same point
    // as without it.
    const Bad bad[] = {
        {"y = p, sign 0", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", order4(0)},
        {"y = p, sign 1", "edffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", order4(1)},
        {"y = p + 1, sign 0", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f", NEUTRAL},
        {"y = p + 1, sign 1", "eeffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", NEUTRAL},
        {"x = 0, y = 1, sign 1", "0100000000000000000000000000000000000000000000000000000000000080", NEUTRAL},
        {"x = 0, y = p - 1, sign 1", "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff", order2()},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        const B32 enc = b32(b.hex);
        {  // as the key: A is small-order, R = [7]B
            // R = [7]B is properly encoded and S = 7 is in range, so nothing but the key's
            // encoding can cause the refusal.
            const Forged f = forge(enc, b.relaxed, false, encode(r7), r7, r_log);
            EXPECT_FALSE(ed25519_verificar(f.key, f.msg, f.sig())) << "as the key";
        }
        {  // as R: A = B + R's small-order point, so [h]A brings its negation when h = 3 mod 4
            const Point a = _ed_soma(ED_G, b.relaxed);
            // `a` is a real point with a proper encoding, which leaves R as the only offender. R
            // has no part in B, hence the 0. For the order-2 point any odd h will do, and for the
            // neutral element any h, so the first message serves.
            const Forged f = forge(encode(a), a, true, enc, b.relaxed, 0);
            EXPECT_FALSE(ed25519_verificar(f.key, f.msg, f.sig())) << "as R";
        }
    }

    // S = L: R and A neutral make [L]B = R + [h]A hold, so only the range check refuses it.
    const B32 neutral = encode(NEUTRAL);
    const Bytes msg{1, 2, 3};
    // Confirms the premise of the next check: S = L gives the same point as S = 0.
    EXPECT_TRUE(same_point(_ed_mult(ORDER_L, ED_G), NEUTRAL));
    EXPECT_FALSE(ed25519_verificar(neutral, msg, concat({neutral, ORDER_L.to_le_bytes()}))) << "S = L";
    // S = L - 1 is in range and reaches the equation: [L-1]B = -B.
    const B32 minus_b = encode(affine(Fe{} - ED_GX, ED_GY));
    // The largest S allowed.
    const B32 l_minus_1 = (ORDER_L - U256::from_u64(1)).to_le_bytes();
    // The neutral key makes [h]A vanish, so the equation is [S]B = R for any message. It also
    // records that a small-order key in its proper encoding is accepted: a verifier changed to
    // refuse such keys would fail here.
    EXPECT_TRUE(ed25519_verificar(neutral, msg, concat({minus_b, l_minus_1}))) << "S = L - 1";
    // Same key and S with B in place of -B, so the acceptance above rests on the equation and not
    // on the key.
    EXPECT_FALSE(ed25519_verificar(neutral, msg, concat({encode(ED_G), l_minus_1}))) << "S = L - 1, wrong R";
}

TEST(Ed25519Points, NeutralElementAndBaseMultiples) {
    // Covers the base point, orders 4 and 2, and a point that came through the decoder.
    const Point points[] = {ED_G, order4(1), order2(), *_ed_ponto(from_hex(kRfc[2].key))};
    for (const Point& p : points) {
        EXPECT_TRUE(same_point(_ed_mult(U256{}, p), NEUTRAL));
        EXPECT_TRUE(same_point(_ed_soma(p, NEUTRAL), p));
        EXPECT_TRUE(same_point(_ed_soma(NEUTRAL, p), p));
        EXPECT_TRUE(same_point(_ed_mult(U256::from_u64(1), p), p));
        // Compares the scalar multiplication with plain additions. For the order-4 point both
        // sides are its negation, for the order-2 point the point itself.
        EXPECT_TRUE(same_point(_ed_mult(U256::from_u64(3), p), _ed_soma(p, _ed_soma(p, p))));
        // P + P = P holds only for the neutral element, which is not in the list. It also shows
        // that same_point can say no.
        EXPECT_FALSE(same_point(_ed_soma(p, p), p));
    }
    // [4]P neutral and [2]P not neutral together prove that the order is exactly 4.
    EXPECT_TRUE(same_point(_ed_mult(U256::from_u64(4), order4(0)), NEUTRAL));
    EXPECT_FALSE(same_point(_ed_mult(U256::from_u64(2), order4(0)), NEUTRAL));
}

// [a]B by _ed_mult, with a the clamped secret scalar, is the public key OpenSSL derives.
TEST(Ed25519Points, BaseMultiplesMatchOpenSslPublicKeys) {
    const char* seeds[] = {
        "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
        "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
        "0000000000000000000000000000000000000000000000000000000000000000",
        "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
    };
    for (const char* seed_hex : seeds) {
        const Bytes seed = from_hex(seed_hex);
        EVP_PKEY* pkey = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed.data(), seed.size());
        ASSERT_NE(pkey, nullptr);
        B32 want{};
        // In and out: the call takes the buffer size and stores the length written.
        std::size_t len = want.size();
        ASSERT_EQ(EVP_PKEY_get_raw_public_key(pkey, want.data(), &len), 1);
        EVP_PKEY_free(pkey);

        std::array<std::uint8_t, 64> digest{};
        unsigned dlen = 0;
        EVP_Digest(seed.data(), seed.size(), digest.data(), &dlen, EVP_sha512(), nullptr);
        // Clamping as in RFC 8032: the low three bits are cleared, making the scalar a multiple of
        // 8, then bit 255 is cleared and bit 254 set. A top byte of 00 becomes 40 and ff becomes
        // 7f.
        digest[0] &= 248;
        digest[31] = static_cast<std::uint8_t>((digest[31] & 127) | 64);
        // Only the first half of the digest makes the scalar. It lies between 2^254 and 2^255,
        // above L, and is passed on without reduction, so this also runs _ed_mult on scalars
        // larger than the group order.
        const U256 a = U256::from_le_bytes(std::span(digest).first<32>());
        EXPECT_EQ(encode(_ed_mult(a, ED_G)), want) << seed_hex;
    }
}

}  // namespace
}  // namespace veyra::trust
