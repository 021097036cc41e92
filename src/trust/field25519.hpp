// Elements of the field of p = 2^255 - 19, five limbs of 51 bits with 128-bit products: the
// arithmetic under Ed25519. Everything is constexpr so that the curve constants can be computed
// from their definitions while compiling.
//
// Limb bounds, which the operations rely on: the results of -, *, sq(), carried() and the pow
// functions are "tight" (every limb below 2^51 + 2^18); + does not carry, so the sum of two tight
// values has limbs below 2^52 + 2^19. * and sq() accept limbs below 2^54 (a sum of up to four tight
// values); a - b accepts limbs below 2^62 in a and up to the sum of two tight values in b.
// Anything wider needs carried() first.
//
// Threads: any; everything here is a pure function of its arguments.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "trust/scalar25519.hpp"

namespace veyra::trust {

// p = 2^255 - 19.
inline constexpr U256 FIELD_P = U256::pow2(255) - U256::from_u64(19);

struct Fe {
    static constexpr std::uint64_t MASK51 = (std::uint64_t{1} << 51) - 1;

    // value = sum of v[i] * 2^(51 i), modulo p; the same element has several representations.
    std::array<std::uint64_t, 5> v{};

    static constexpr Fe from_u64(std::uint64_t x) { return from_u256(U256::from_u64(x)); }

    // Bit 255 of `a` is ignored.
    static constexpr Fe from_u256(const U256& a) {
        return Fe{{a.w[0] & MASK51, ((a.w[0] >> 51) | (a.w[1] << 13)) & MASK51,
                   ((a.w[1] >> 38) | (a.w[2] << 26)) & MASK51, ((a.w[2] >> 25) | (a.w[3] << 39)) & MASK51,
                   (a.w[3] >> 12) & MASK51}};
    }

    // Bit 255 is ignored; values from p to 2^255 - 1 are taken modulo p.
    static constexpr Fe from_bytes(std::span<const std::uint8_t, 32> b) { return from_u256(U256::from_le_bytes(b)); }

    // The canonical value, in [0, p).
    [[nodiscard]] constexpr U256 to_u256() const {
        const Fe c = canonical();
        return U256{{c.v[0] | (c.v[1] << 51), (c.v[1] >> 13) | (c.v[2] << 38), (c.v[2] >> 26) | (c.v[3] << 25),
                     (c.v[3] >> 39) | (c.v[4] << 12)}};
    }
    [[nodiscard]] constexpr std::array<std::uint8_t, 32> to_bytes() const { return to_u256().to_le_bytes(); }

    [[nodiscard]] constexpr bool is_zero() const { return to_u256().is_zero(); }
    // The lowest bit of the canonical value: the "sign" that point encodings carry.
    [[nodiscard]] constexpr unsigned is_odd() const { return static_cast<unsigned>(to_u256().w[0] & 1); }

    friend constexpr bool operator==(const Fe& a, const Fe& b) { return a.to_u256() == b.to_u256(); }

    // One carry pass: limbs of any size below 2^63 become tight.
    [[nodiscard]] constexpr Fe carried() const {
        Fe r = *this;
        for (unsigned i = 0; i < 4; ++i) {
            r.v[i + 1] += r.v[i] >> 51;
            r.v[i] &= MASK51;
        }
        r.v[0] += 19 * (r.v[4] >> 51);
        r.v[4] &= MASK51;
        return r;
    }

    // The representation with limbs below 2^51 and value below p.
    [[nodiscard]] constexpr Fe canonical() const {
        // Two passes leave every limb below 2^51: after the first, only v[0] can exceed 2^51, and
        // by so little that the second pass's wrap-around from v[4] meets a small v[0].
        Fe r = carried().carried();
        // Subtract p when value >= p, that is when value + 19 reaches 2^255.
        std::uint64_t q = (r.v[0] + 19) >> 51;
        for (unsigned i = 1; i < 5; ++i)
            q = (r.v[i] + q) >> 51;
        r.v[0] += 19 * q;
        for (unsigned i = 0; i < 4; ++i) {
            r.v[i + 1] += r.v[i] >> 51;
            r.v[i] &= MASK51;
        }
        r.v[4] &= MASK51;
        return r;
    }
};

constexpr Fe operator+(const Fe& a, const Fe& b) {
    return Fe{{a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3], a.v[4] + b.v[4]}};
}

// a + 4p - b: 4p's limbs exceed those of any sum of two tight values, so none goes negative.
constexpr Fe operator-(const Fe& a, const Fe& b) {
    constexpr std::uint64_t FOUR_P0 = 4 * (Fe::MASK51 - 18);
    constexpr std::uint64_t FOUR_PI = 4 * Fe::MASK51;
    return Fe{{a.v[0] + FOUR_P0 - b.v[0], a.v[1] + FOUR_PI - b.v[1], a.v[2] + FOUR_PI - b.v[2],
               a.v[3] + FOUR_PI - b.v[3], a.v[4] + FOUR_PI - b.v[4]}}
        .carried();
}

namespace fe_detail {

// Carries five 128-bit column sums into a tight element; 2^255 wraps around as 19.
constexpr Fe reduce_columns(u128 r0, u128 r1, u128 r2, u128 r3, u128 r4) {
    r1 += static_cast<std::uint64_t>(r0 >> 51);
    r2 += static_cast<std::uint64_t>(r1 >> 51);
    r3 += static_cast<std::uint64_t>(r2 >> 51);
    r4 += static_cast<std::uint64_t>(r3 >> 51);
    const u128 t0 = (static_cast<std::uint64_t>(r0) & Fe::MASK51) + static_cast<u128>(19) * (r4 >> 51);
    const std::uint64_t v1 = (static_cast<std::uint64_t>(r1) & Fe::MASK51) + static_cast<std::uint64_t>(t0 >> 51);
    return Fe{{static_cast<std::uint64_t>(t0) & Fe::MASK51, v1, static_cast<std::uint64_t>(r2) & Fe::MASK51,
               static_cast<std::uint64_t>(r3) & Fe::MASK51, static_cast<std::uint64_t>(r4) & Fe::MASK51}};
}

}  // namespace fe_detail

constexpr Fe operator*(const Fe& a, const Fe& b) {
    const std::uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
    const std::uint64_t b0 = b.v[0], b1 = b.v[1], b2 = b.v[2], b3 = b.v[3], b4 = b.v[4];
    const std::uint64_t b1_19 = 19 * b1, b2_19 = 19 * b2, b3_19 = 19 * b3, b4_19 = 19 * b4;
    const u128 r0 = static_cast<u128>(a0) * b0 + static_cast<u128>(a1) * b4_19 + static_cast<u128>(a2) * b3_19 +
                    static_cast<u128>(a3) * b2_19 + static_cast<u128>(a4) * b1_19;
    const u128 r1 = static_cast<u128>(a0) * b1 + static_cast<u128>(a1) * b0 + static_cast<u128>(a2) * b4_19 +
                    static_cast<u128>(a3) * b3_19 + static_cast<u128>(a4) * b2_19;
    const u128 r2 = static_cast<u128>(a0) * b2 + static_cast<u128>(a1) * b1 + static_cast<u128>(a2) * b0 +
                    static_cast<u128>(a3) * b4_19 + static_cast<u128>(a4) * b3_19;
    const u128 r3 = static_cast<u128>(a0) * b3 + static_cast<u128>(a1) * b2 + static_cast<u128>(a2) * b1 +
                    static_cast<u128>(a3) * b0 + static_cast<u128>(a4) * b4_19;
    const u128 r4 = static_cast<u128>(a0) * b4 + static_cast<u128>(a1) * b3 + static_cast<u128>(a2) * b2 +
                    static_cast<u128>(a3) * b1 + static_cast<u128>(a4) * b0;
    return fe_detail::reduce_columns(r0, r1, r2, r3, r4);
}

constexpr Fe sq(const Fe& a) {
    const std::uint64_t a0 = a.v[0], a1 = a.v[1], a2 = a.v[2], a3 = a.v[3], a4 = a.v[4];
    const std::uint64_t a0_2 = 2 * a0, a1_2 = 2 * a1, a3_19 = 19 * a3, a4_19 = 19 * a4;
    const u128 r0 = static_cast<u128>(a0) * a0 + static_cast<u128>(a1_2) * a4_19 + static_cast<u128>(2 * a2) * a3_19;
    const u128 r1 = static_cast<u128>(a0_2) * a1 + static_cast<u128>(2 * a2) * a4_19 + static_cast<u128>(a3) * a3_19;
    const u128 r2 = static_cast<u128>(a0_2) * a2 + static_cast<u128>(a1) * a1 + static_cast<u128>(2 * a3) * a4_19;
    const u128 r3 = static_cast<u128>(a0_2) * a3 + static_cast<u128>(a1_2) * a2 + static_cast<u128>(a4) * a4_19;
    const u128 r4 = static_cast<u128>(a0_2) * a4 + static_cast<u128>(a1_2) * a3 + static_cast<u128>(a2) * a2;
    return fe_detail::reduce_columns(r0, r1, r2, r3, r4);
}

// a^(2^n).
constexpr Fe sq_n(Fe a, unsigned n) {
    for (unsigned i = 0; i < n; ++i)
        a = sq(a);
    return a;
}

// a^e by square-and-multiply over the bits of e; for constants and checks, not for hot paths.
constexpr Fe pow(const Fe& a, const U256& e) {
    Fe r = Fe::from_u64(1);
    for (int i = 255; i >= 0; --i) {
        r = sq(r);
        if (e.bit(static_cast<unsigned>(i))) r = r * a;
    }
    return r;
}

namespace fe_detail {

struct Pow250 {
    Fe a11;     // a^11
    Fe a2_250;  // a^(2^250 - 1)
};

// The shared head of the fixed exponent chains: a^(2^k - 1) doubled in k up to 250.
constexpr Pow250 pow_2_250_minus_1(const Fe& a) {
    const Fe a2 = sq(a);
    const Fe a9 = sq_n(a2, 2) * a;
    const Fe a11 = a9 * a2;
    const Fe e5 = sq(a11) * a9;  // a^(2^5 - 1)
    const Fe e10 = sq_n(e5, 5) * e5;
    const Fe e20 = sq_n(e10, 10) * e10;
    const Fe e40 = sq_n(e20, 20) * e20;
    const Fe e50 = sq_n(e40, 10) * e10;
    const Fe e100 = sq_n(e50, 50) * e50;
    const Fe e200 = sq_n(e100, 100) * e100;
    const Fe e250 = sq_n(e200, 50) * e50;
    return {a11, e250};
}

}  // namespace fe_detail

// a^(p-2) = a^(2^255 - 21): the inverse of a non-zero a (zero stays zero).
constexpr Fe inverse(const Fe& a) {
    const auto t = fe_detail::pow_2_250_minus_1(a);
    return sq_n(t.a2_250, 5) * t.a11;
}

// a^((p+3)/8) = a^(2^252 - 2): a square root candidate of a.
constexpr Fe pow_p38(const Fe& a) {
    const auto t = fe_detail::pow_2_250_minus_1(a);
    return sq(sq(t.a2_250) * a);
}

// a^((p-5)/8) = a^(2^252 - 3): the root candidate of a fraction without a separate inversion.
constexpr Fe pow_p58(const Fe& a) {
    const auto t = fe_detail::pow_2_250_minus_1(a);
    return sq_n(t.a2_250, 2) * a;
}

}  // namespace veyra::trust
