#include "trust/scalar25519.hpp"

namespace veyra::trust {

namespace {

// c = L - 2^252, 125 bits: L's low part, in two words.
constexpr std::uint64_t C0 = ORDER_L.w[0];
constexpr std::uint64_t C1 = ORDER_L.w[1];
static_assert(ORDER_L.w[2] == 0 && ORDER_L.w[3] == (std::uint64_t{1} << 60) && (C1 >> 61) == 0);

constexpr std::uint64_t MASK60 = (std::uint64_t{1} << 60) - 1;

}  // namespace

// Horner's rule over 32-bit pieces, most significant first. With r < L, t = r * 2^32 + piece is
// below 2^285; since L = 2^252 + c, t = q * 2^252 + lo gives t = q * L + (lo - q * c) with
// q * c < 2^158, so r' = lo - q * c, plus L once when that is negative, is t mod L.
U256 reduce_mod_l(std::span<const std::uint8_t, 64> h) {
    U256 r;
    for (std::size_t piece = 16; piece-- > 0;) {
        std::uint64_t chunk = 0;
        for (std::size_t b = 4; b-- > 0;)
            chunk = (chunk << 8) | h[piece * 4 + b];

        // t = r * 2^32 + chunk, five words.
        std::uint64_t t[5];
        t[0] = (r.w[0] << 32) | chunk;
        t[1] = (r.w[1] << 32) | (r.w[0] >> 32);
        t[2] = (r.w[2] << 32) | (r.w[1] >> 32);
        t[3] = (r.w[3] << 32) | (r.w[2] >> 32);
        t[4] = r.w[3] >> 32;

        const std::uint64_t q = (t[3] >> 60) | (t[4] << 4);
        const U256 lo{{t[0], t[1], t[2], t[3] & MASK60}};

        const u128 p0 = static_cast<u128>(q) * C0;
        const u128 p1 = static_cast<u128>(q) * C1 + static_cast<std::uint64_t>(p0 >> 64);
        const U256 qc{
            {static_cast<std::uint64_t>(p0), static_cast<std::uint64_t>(p1), static_cast<std::uint64_t>(p1 >> 64), 0}};

        r = lo >= qc ? lo - qc : (lo + ORDER_L) - qc;
    }
    return r;
}

std::array<std::int16_t, 256> window_naf(const U256& k, unsigned w) {
    std::array<std::int16_t, 256> naf{};
    const std::uint64_t width = std::uint64_t{1} << w;
    const std::uint64_t half = width >> 1;
    U256 rest = k;
    for (unsigned i = 0; i < 256 && !rest.is_zero(); ++i) {
        if ((rest.w[0] & 1) != 0) {
            const std::uint64_t m = rest.w[0] & (width - 1);
            if (m >= half) {
                // Digit m - 2^w < 0: subtracting it adds 2^w - m.
                naf[i] = static_cast<std::int16_t>(static_cast<int>(m) - static_cast<int>(width));
                rest = rest + U256::from_u64(width - m);
            } else {
                naf[i] = static_cast<std::int16_t>(m);
                rest = rest - U256::from_u64(m);
            }
        }
        rest = rest >> 1;
    }
    return naf;
}

}  // namespace veyra::trust
