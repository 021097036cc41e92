// Unsigned 256-bit integers for Ed25519: scalars, point encodings, and the reduction of a SHA-512
// digest modulo the group order L. Fixed width on purpose: nothing in a verification needs more
// than 512 bits, and fixed arrays cannot fail to allocate.
//
// Threads: any; everything here is a pure function of its arguments.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <span>
#include <string_view>

namespace veyra::trust {

// 128-bit products and carries; __extension__ keeps -Wpedantic quiet about the GCC/Clang type.
__extension__ using u128 = unsigned __int128;

struct U256 {
    std::array<std::uint64_t, 4> w{};  // little-endian 64-bit words

    static constexpr U256 from_u64(std::uint64_t v) { return U256{{v, 0, 0, 0}}; }

    // 2^n for n < 256.
    static constexpr U256 pow2(unsigned n) {
        U256 r;
        r.w[n / 64] = std::uint64_t{1} << (n % 64);
        return r;
    }

    static constexpr U256 from_le_bytes(std::span<const std::uint8_t, 32> b) {
        U256 r;
        for (unsigned i = 0; i < 32; ++i)
            r.w[i / 8] |= std::uint64_t{b[i]} << (8 * (i % 8));
        return r;
    }

    // Decimal digits only, wrapping past 2^256: lets constants be written the way they are defined.
    static constexpr U256 from_decimal(std::string_view digits) {
        U256 r;
        for (char ch : digits) {
            u128 carry = static_cast<unsigned>(ch - '0');
            for (auto& word : r.w) {
                carry += static_cast<u128>(word) * 10;
                word = static_cast<std::uint64_t>(carry);
                carry >>= 64;
            }
        }
        return r;
    }

    [[nodiscard]] constexpr std::array<std::uint8_t, 32> to_le_bytes() const {
        std::array<std::uint8_t, 32> b{};
        for (unsigned i = 0; i < 32; ++i)
            b[i] = static_cast<std::uint8_t>(w[i / 8] >> (8 * (i % 8)));
        return b;
    }

    [[nodiscard]] constexpr bool bit(unsigned i) const { return ((w[i / 64] >> (i % 64)) & 1) != 0; }
    [[nodiscard]] constexpr bool is_zero() const { return (w[0] | w[1] | w[2] | w[3]) == 0; }

    friend constexpr bool operator==(const U256&, const U256&) = default;
    friend constexpr std::strong_ordering operator<=>(const U256& a, const U256& b) {
        for (int i = 3; i >= 0; --i) {
            if (a.w[i] != b.w[i]) return a.w[i] <=> b.w[i];
        }
        return std::strong_ordering::equal;
    }
};

// Arithmetic modulo 2^256.
constexpr U256 operator+(const U256& a, const U256& b) {
    U256 r;
    u128 carry = 0;
    for (unsigned i = 0; i < 4; ++i) {
        carry += static_cast<u128>(a.w[i]) + b.w[i];
        r.w[i] = static_cast<std::uint64_t>(carry);
        carry >>= 64;
    }
    return r;
}

constexpr U256 operator-(const U256& a, const U256& b) {
    U256 r;
    std::uint64_t borrow = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const std::uint64_t d = a.w[i] - b.w[i];
        r.w[i] = d - borrow;
        borrow = static_cast<std::uint64_t>(a.w[i] < b.w[i]) | static_cast<std::uint64_t>(d < borrow);
    }
    return r;
}

// Shift right by n < 256 bits.
constexpr U256 operator>>(const U256& a, unsigned n) {
    U256 r;
    const unsigned words = n / 64, bits = n % 64;
    for (unsigned i = 0; i + words < 4; ++i) {
        r.w[i] = a.w[i + words] >> bits;
        if (bits != 0 && i + words + 1 < 4) r.w[i] |= a.w[i + words + 1] << (64 - bits);
    }
    return r;
}

// L = 2^252 + 27742317777372353535851937790883648493, the prime order of the base point.
inline constexpr U256 ORDER_L = U256::pow2(252) + U256::from_decimal("27742317777372353535851937790883648493");

// The 512-bit little-endian integer `h` reduced modulo L.
U256 reduce_mod_l(std::span<const std::uint8_t, 64> h);

// Width-w non-adjacent form of k, for k < 2^255 and 2 <= w <= 8: k = sum of naf[i] * 2^i, where
// every digit is zero or odd with |digit| < 2^(w-1), and any w consecutive digits hold at most one
// that is not zero. Fewer non-zero digits means fewer point additions in a scalar multiplication.
std::array<std::int16_t, 256> window_naf(const U256& k, unsigned w);

}  // namespace veyra::trust
