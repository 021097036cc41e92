// The integer and field arithmetic under Ed25519, checked against OpenSSL's BIGNUM on random and
// boundary operands, including the widest limb values each operation promises to accept.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "trust/ed25519.hpp"

namespace veyra::trust {
namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using CtxPtr = std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)>;

// A new BIGNUM is zero, and the callers that shift or add into one rely on that starting value.
BnPtr bn() {
    return BnPtr(BN_new(), &BN_free);
}

BnPtr bn_of(const U256& a) {
    const auto bytes = a.to_le_bytes();
    return BnPtr(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr), &BN_free);
}

BnPtr bn_of(std::span<const std::uint8_t> le) {
    return BnPtr(BN_lebin2bn(le.data(), static_cast<int>(le.size()), nullptr), &BN_free);
}

// The integer the limbs carry, without any reduction.
BnPtr bn_of(const Fe& f) {
    // Goes from the top limb down, shifting by 51 bits and adding, so limb i gets the weight
    // 2^(51*i). A limb wider than 51 bits carries into the ones above: limbs {2^51, 1, 0, 0, 0}
    // give 2 * 2^51.
    BnPtr r = bn(), limb = bn();
    for (int i = 4; i >= 0; --i) {
        BN_lshift(r.get(), r.get(), 51);
        BN_set_word(limb.get(), f.v[static_cast<std::size_t>(i)]);
        BN_add(r.get(), r.get(), limb.get());
    }
    return r;
}

// BN_dec2bn allocates the number when handed a null pointer, and the returned BnPtr then owns it.
BnPtr bn_dec(const char* digits) {
    BIGNUM* r = nullptr;
    BN_dec2bn(&r, digits);
    return BnPtr(r, &BN_free);
}

// p = 2^255 - 19, built here from its definition so that a wrong constant in the code under test
// cannot agree with itself.
BnPtr bn_p() {
    BnPtr p = bn();
    BN_set_bit(p.get(), 255);
    BN_sub_word(p.get(), 19);
    return p;
}

// The group order L, as 2^252 plus the decimal part, again independent of the tested constants.
BnPtr bn_l() {
    BnPtr l = bn_dec("27742317777372353535851937790883648493");
    BnPtr two252 = bn();
    BN_set_bit(two252.get(), 252);
    BN_add(l.get(), l.get(), two252.get());
    return l;
}

// OpenSSL allocates the text, so it is copied before being freed with OpenSSL's own function.
std::string hex(const BIGNUM* b) {
    char* s = BN_bn2hex(b);
    std::string out(s);
    OPENSSL_free(s);
    return out;
}

// Exclusive limit for the limbs of a carried result: slightly more than 51 bits, since a carry may
// leave a small excess in a limb.
constexpr std::uint64_t TIGHT = (std::uint64_t{1} << 51) + (std::uint64_t{1} << 18);

// GoogleTest builds a new fixture for each test, so the generator restarts from the same seed and
// a failing operand comes back on the next run, whatever other tests ran before it.
class Fixture : public ::testing::Test {
protected:
    std::mt19937_64 rng{20261011};
    CtxPtr ctx{BN_CTX_new(), &BN_CTX_free};
    BnPtr p = bn_p();

    // Each limb falls in [0, bound), so `bound` must not be zero, and a bound of 1 gives the zero
    // element. Limbs may pass 2^51, which makes the element an unreduced one.
    Fe random_fe(std::uint64_t bound) {
        Fe f;
        for (auto& limb : f.v)
            limb = rng() % bound;
        return f;
    }

    // Random operands plus the edges: zero, every limb at the bound, and p, p-1, p+1,
    // 2^255 - 1 written with limbs below 2^51.
    std::vector<Fe> operands(std::uint64_t bound, int random_count) {
        // The list holds 7 fixed elements followed by the random ones, so 300 random operands make
        // 307.
        std::vector<Fe> out;
        const Fe top{{bound - 1, bound - 1, bound - 1, bound - 1, bound - 1}};
        out.push_back(Fe{});
        out.push_back(top);
        for (const U256& edge : {FIELD_P, FIELD_P - U256::from_u64(1), FIELD_P + U256::from_u64(1),
                                 U256::pow2(255) - U256::from_u64(1), U256::from_u64(1)}) {
            out.push_back(Fe::from_u256(edge));
        }
        for (int i = 0; i < random_count; ++i)
            out.push_back(random_fe(bound));
        return out;
    }

    // BN_nnmod returns a residue in [0, p) even for a negative number, which the reference
    // subtraction can produce: 1 - 2 becomes p - 1, where BN_mod would leave -1.
    BnPtr mod_p(const BIGNUM* x) {
        BnPtr r = bn();
        BN_nnmod(r.get(), x, p.get(), ctx.get());
        return r;
    }
};

using FieldFixture = Fixture;

// Runs each operation on operands as wide as its bounds allow and compares the residue with
// BIGNUM's. It then checks that the canonical form is that same residue and that the limbs stay
// narrow enough to feed the next operation.
TEST_F(FieldFixture, OperationsAgreeWithBignumModPAndKeepTheirLimbBounds) {
    using Ours = std::function<Fe(const Fe&, const Fe&)>;
    using Theirs = std::function<void(BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*)>;
    const BIGNUM* pp = p.get();
    // p leaves 5 when divided by 8, so p + 3 and p - 5 are both multiples of 8 and the shifts by 3
    // lose nothing.
    auto exp_of = [pp](const char* what) {
        // (p-2), (p+3)/8, (p-5)/8 from p itself.
        BnPtr e = bn();
        BN_copy(e.get(), pp);
        if (std::string(what) == "p-2") BN_sub_word(e.get(), 2);
        if (std::string(what) == "(p+3)/8") {
            BN_add_word(e.get(), 3);
            BN_rshift(e.get(), e.get(), 3);
        }
        if (std::string(what) == "(p-5)/8") {
            BN_sub_word(e.get(), 5);
            BN_rshift(e.get(), e.get(), 3);
        }
        return e;
    };
    // Shared ownership, because the lambdas that capture the exponents are stored in
    // std::function, which needs copyable callables; a BnPtr cannot be copied.
    std::shared_ptr<BIGNUM> e_inv(exp_of("p-2").release(), &BN_free);
    std::shared_ptr<BIGNUM> e_p38(exp_of("(p+3)/8").release(), &BN_free);
    std::shared_ptr<BIGNUM> e_p58(exp_of("(p-5)/8").release(), &BN_free);
    // Zero is among the operands: 0^(p-2) mod p is 0, so this reference expects inverse(0) to be 0
    // and not an error.
    auto pow_with = [pp](const std::shared_ptr<BIGNUM>& e) {
        return [pp, e](BIGNUM* r, const BIGNUM* a, const BIGNUM*, BN_CTX* c) { BN_mod_exp(r, a, e.get(), pp, c); };
    };

    struct Case {
        const char* name;
        std::uint64_t bound_a, bound_b;  // widest limbs each side may carry
        Ours ours;
        Theirs theirs;
    };
    const std::uint64_t below_2_54 = std::uint64_t{1} << 54;
    // Bounds are exclusive. Subtraction takes a right side up to 2 * TIGHT, so an uncarried sum
    // can be subtracted directly. Operations on one operand ignore b, and their bound of 1 just
    // makes its random values zero.
    const Case cases[] = {
        {"add", TIGHT, TIGHT, [](const Fe& a, const Fe& b) { return a + b; },
         [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, BN_CTX*) { BN_add(r, a, b); }},
        {"sub", std::uint64_t{1} << 62, 2 * TIGHT, [](const Fe& a, const Fe& b) { return a - b; },
         [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, BN_CTX*) { BN_sub(r, a, b); }},
        {"mul", below_2_54, below_2_54, [](const Fe& a, const Fe& b) { return a * b; },
         [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, BN_CTX* c) { BN_mul(r, a, b, c); }},
        {"sq", below_2_54, 1, [](const Fe& a, const Fe&) { return sq(a); },
         [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, BN_CTX* c) { BN_sqr(r, a, c); }},
        {"carried", std::uint64_t{1} << 62, 1, [](const Fe& a, const Fe&) { return a.carried(); },
         [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, BN_CTX*) { BN_copy(r, a); }},
        {"inverse", below_2_54, 1, [](const Fe& a, const Fe&) { return inverse(a); }, pow_with(e_inv)},
        {"pow_p38", below_2_54, 1, [](const Fe& a, const Fe&) { return pow_p38(a); }, pow_with(e_p38)},
        {"pow_p58", below_2_54, 1, [](const Fe& a, const Fe&) { return pow_p58(a); }, pow_with(e_p58)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto as = operands(c.bound_a, 300);
        const auto bs = operands(c.bound_b, 300);
        for (std::size_t i = 0; i < as.size(); ++i) {
            const Fe& a = as[i];
            // A stride of 7 pairs different positions of the two lists. Both have 307 entries,
            // which 7 does not divide, so each b is used once: a[1] meets b[7], and a[44] meets
            // b[308 % 307], that is b[1].
            const Fe& b = bs[(i * 7) % bs.size()];
            const Fe got = c.ours(a, b);
            BnPtr want = bn(), in_a = mod_p(bn_of(a).get()), in_b = mod_p(bn_of(b).get());
            c.theirs(want.get(), in_a.get(), in_b.get(), ctx.get());
            const BnPtr want_p = mod_p(want.get()), got_p = mod_p(bn_of(got).get());
            ASSERT_EQ(BN_cmp(got_p.get(), want_p.get()), 0)
                << "a=" << hex(bn_of(a).get()) << " b=" << hex(bn_of(b).get());
            // The canonical form is the same residue, below p.
            const BnPtr canon = bn_of(got.to_u256());
            ASSERT_EQ(BN_cmp(canon.get(), want_p.get()), 0) << "a=" << hex(bn_of(a).get());
            // A sum of two tight elements may have limbs up to twice as wide; the other results
            // must be back under TIGHT.
            const std::uint64_t promised = std::string(c.name) == "add" ? 2 * TIGHT : TIGHT;
            for (std::uint64_t limb : got.v)
                ASSERT_LT(limb, promised) << "a=" << hex(bn_of(a).get());
        }
    }
}

// The exponents fill all 256 bits, so many are larger than p; they are used as they are, with no
// reduction first.
TEST_F(FieldFixture, GenericPowerAgreesWithBignum) {
    for (int i = 0; i < 40; ++i) {
        const Fe a = random_fe(TIGHT);
        U256 e;
        for (auto& w : e.w)
            w = rng();
        BnPtr want = bn();
        BN_mod_exp(want.get(), mod_p(bn_of(a).get()).get(), bn_of(e).get(), p.get(), ctx.get());
        EXPECT_EQ(BN_cmp(bn_of(pow(a, e).to_u256()).get(), want.get()), 0);
    }
}

// Decoding drops bit 255 and then reduces mod p, so several byte strings stand for one element.
// FIELD_P + 18 is 2^255 - 1, the largest value without that bit, and decodes to 18. Encoding gives
// back the reduced bytes, not the ones read.
TEST_F(FieldFixture, EncodingIgnoresBit255AndDecodingIsCanonical) {
    struct Case {
        U256 raw;    // 32 bytes as read
        U256 value;  // the element they stand for
    };
    const U256 bit255 = U256::pow2(255);
    const Case cases[] = {
        {U256::from_u64(0), U256::from_u64(0)},
        {bit255, U256::from_u64(0)},
        {FIELD_P - U256::from_u64(1), FIELD_P - U256::from_u64(1)},
        {FIELD_P, U256::from_u64(0)},
        {FIELD_P + U256::from_u64(18), U256::from_u64(18)},
        {FIELD_P + bit255, U256::from_u64(0)},
    };
    for (const Case& c : cases) {
        const auto bytes = c.raw.to_le_bytes();
        const Fe f = Fe::from_bytes(bytes);
        EXPECT_EQ(f.to_u256(), c.value);
        EXPECT_EQ(f.to_bytes(), c.value.to_le_bytes());
        EXPECT_EQ(f, Fe::from_u256(c.value));
    }
}

using ScalarFixture = Fixture;

TEST_F(ScalarFixture, ReductionModLAgreesWithBignum) {
    const BnPtr l = bn_l();
    std::vector<std::array<std::uint8_t, 64>> inputs;
    // Writes the number as 64 little-endian bytes, padded with zeros at the top. BN_bn2lebinpad
    // fails on a number that does not fit, hence the 512-bit check before the call.
    auto from_bn = [&inputs](const BIGNUM* x) {
        std::array<std::uint8_t, 64> b{};
        BN_bn2lebinpad(x, b.data(), static_cast<int>(b.size()));
        inputs.push_back(b);
    };
    std::array<std::uint8_t, 64> all_ones{};
    all_ones.fill(0xff);
    inputs.push_back({});
    inputs.push_back(all_ones);
    // Multiples of L and their neighbours, small and near 2^512.
    for (const char* k : {"1", "2", "16", "340282366920938463463374607431768211455",
                          "3618502788666131106986593281521497120414687020801267626233049500247285301247"}) {
        // Around a multiple of L the result jumps: kL - 1 must give L - 1, kL gives 0 and kL + 1
        // gives 1. An error of one subtraction of L shows up here, where random inputs would
        // hardly meet it.
        for (long delta : {-1L, 0L, 1L}) {
            BnPtr x = bn();
            BN_mul(x.get(), l.get(), bn_dec(k).get(), ctx.get());
            if (delta < 0) BN_sub_word(x.get(), 1);
            if (delta > 0) BN_add_word(x.get(), 1);
            if (BN_num_bits(x.get()) <= 512) from_bn(x.get());
        }
    }
    for (int i = 0; i < 2000; ++i) {
        std::array<std::uint8_t, 64> b{};
        for (auto& byte : b)
            byte = static_cast<std::uint8_t>(rng());
        inputs.push_back(b);
    }
    for (const auto& in : inputs) {
        BnPtr want = bn();
        BN_nnmod(want.get(), bn_of(in).get(), l.get(), ctx.get());
        ASSERT_EQ(BN_cmp(bn_of(reduce_mod_l(in)).get(), want.get()), 0) << hex(bn_of(in).get());
    }
}

// Checks the digits' form and then their sum of d * 2^i. With w = 2, 3 becomes -1 at index 0 and
// +1 at index 2 (4 - 1): odd digits, below 2 in size and two places apart.
TEST_F(ScalarFixture, WindowedNafRebuildsTheScalarWithSparseOddDigits) {
    std::vector<U256> scalars = {
        U256{},
        U256::from_u64(1),
        ORDER_L - U256::from_u64(1),
        ORDER_L,
        U256::pow2(255) - U256::from_u64(1),
        U256{{0x5555555555555555, 0xaaaaaaaaaaaaaaaa, 0x5555555555555555, 0x2aaaaaaaaaaaaaaa}}};
    for (int i = 0; i < 200; ++i) {
        U256 k;
        for (auto& w : k.w)
            w = rng();
        // Shifts by 1 to 8 bits, so the scalar stays below 2^255 and its length varies. The clear
        // top bit leaves room for a carry: 2^255 - 1 becomes -1 at index 0 and +1 at index 255,
        // the last digit.
        k.w[3] >>= 1 + rng() % 8;
        scalars.push_back(k);
    }
    for (unsigned w : {2U, 5U, 7U, 8U}) {
        for (const U256& k : scalars) {
            const auto naf = window_naf(k, w);
            BnPtr sum = bn(), term = bn();
            // Far enough above 255 that the first non-zero digit from the top passes the distance
            // check.
            int last_nonzero = 1000;  // index of the previous non-zero digit, above i
            for (int i = 255; i >= 0; --i) {
                const int d = naf[static_cast<std::size_t>(i)];
                if (d == 0) continue;
                // Compared with 0 and not with 1, because the remainder of a negative odd digit is
                // -1.
                ASSERT_NE(d % 2, 0) << "even digit " << d;
                ASSERT_LT(std::abs(d), 1 << (w - 1));
                ASSERT_GE(last_nonzero - i, static_cast<int>(w)) << "digits too close at " << i;
                last_nonzero = i;
                // BN_set_word takes an unsigned word, so the magnitude goes in here and the sign
                // chooses between adding and subtracting.
                BN_set_word(term.get(), static_cast<BN_ULONG>(std::abs(d)));
                BN_lshift(term.get(), term.get(), i);
                if (d > 0)
                    BN_add(sum.get(), sum.get(), term.get());
                else
                    BN_sub(sum.get(), sum.get(), term.get());
            }
            ASSERT_EQ(BN_cmp(sum.get(), bn_of(k).get()), 0) << "w=" << w << " k=" << hex(bn_of(k).get());
        }
    }
}

TEST(CurveConstants, MatchTheirDefinitions) {
    const Fe one = Fe::from_u64(1);
    const Fe minus_one = Fe{} - one;
    const Fe x = ED_GX, y = ED_GY;
    // RFC 8032's encoding of B: y = 4/5 with an even x.
    std::array<std::uint8_t, 32> b_encoded{};
    // The bytes are little-endian, so 0x58 is the lowest. The number is 4(p + 1)/5, which times 5
    // leaves 4 mod p. The top bit of the last byte, 0x66, is clear, which stands for an even x.
    b_encoded.fill(0x66);
    b_encoded[0] = 0x58;

    EXPECT_EQ(BN_cmp(bn_of(ED_P).get(), bn_p().get()), 0);
    EXPECT_EQ(BN_cmp(bn_of(ED_L).get(), bn_l().get()), 0);
    // d = -121665/121666, checked by multiplying out so that the test does not depend on
    // inverse().
    EXPECT_EQ(ED_D * Fe::from_u64(121666), Fe{} - Fe::from_u64(121665));
    EXPECT_EQ(sq(ED_I), minus_one);
    EXPECT_EQ(ED_GY * Fe::from_u64(5), Fe::from_u64(4));
    EXPECT_EQ(ED_GX.is_odd(), 0U);
    // The curve equation -x^2 + y^2 = 1 + d x^2 y^2, at the base point.
    EXPECT_EQ(sq(y) - sq(x), one + ED_D * sq(x) * sq(y));
    // Extended coordinates carry T = XY/Z, so with Z = 1 it is simply x * y.
    EXPECT_EQ(ED_G.X, x);
    EXPECT_EQ(ED_G.Y, y);
    EXPECT_EQ(ED_G.Z, one);
    EXPECT_EQ(ED_G.T, x * y);
    EXPECT_EQ(ED_GY.to_bytes(), b_encoded);
    // d must not be a square for the addition to be complete.
    EXPECT_EQ(pow(ED_D, (FIELD_P - one.to_u256()) >> 1), minus_one);
    // L is prime and the base point is not the neutral one, so reaching the neutral point here
    // means its order is exactly L.
    EXPECT_TRUE(same_point(_ed_mult(ED_L, ED_G), NEUTRAL));
}

}  // namespace
}  // namespace veyra::trust
