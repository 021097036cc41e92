// Ed25519 signature verification (pure Ed25519: no context, no pre-hashing), the check behind the
// signed release envelope. The launcher only verifies, never signs, so every value handled here is
// public and nothing needs to run in constant time.
//
// Rules kept on purpose, because they decide which signatures count: key 32 bytes and signature
// 64 bytes; a point encoding decodes only when y < p, x exists, and x = 0 does not carry the sign
// bit; S < L; h = SHA-512(R as received || key as received || message) mod L; and the
// cofactorless equation [S]B = R + [h]A. Small-order keys and R values are not rejected.
//
// Threads: any. The constants are fixed at compile time; the only state is OpenSSL's SHA-512
// method, fetched once on first use (a thread-safe static) and shared read-only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "trust/field25519.hpp"
#include "trust/scalar25519.hpp"

namespace veyra::trust {

// A point of the curve -x^2 + y^2 = 1 + d x^2 y^2 in extended homogeneous coordinates:
// x = X/Z, y = Y/Z and x*y = T/Z. The neutral element is (0, 1, 1, 0).
struct Point {
    Fe X, Y, Z, T;
};

inline constexpr Point NEUTRAL{Fe::from_u64(0), Fe::from_u64(1), Fe::from_u64(1), Fe::from_u64(0)};

// Each constant is computed from its definition while compiling; the tests check the defining
// identities again at run time. Decoding and addition are constexpr as well, so that a build can
// check the release key it is given before any of it runs.
inline constexpr U256 ED_P = FIELD_P;  // the field prime p = 2^255 - 19
inline constexpr U256 ED_L = ORDER_L;  // L = 2^252 + 27742317777372353535851937790883648493, the base point's order
// d = -121665 / 121666
inline constexpr Fe ED_D = (Fe{} - Fe::from_u64(121665)) * pow(Fe::from_u64(121666), FIELD_P - U256::from_u64(2));
// 2^((p-1)/4), a square root of -1
inline constexpr Fe ED_I = pow(Fe::from_u64(2), (FIELD_P - U256::from_u64(1)) >> 2);
// the base point's y = 4/5
inline constexpr Fe ED_GY = Fe::from_u64(4) * pow(Fe::from_u64(5), FIELD_P - U256::from_u64(2));

// Recovers x from y (an integer, which fails when it is p or more) and the wanted lowest bit of x
// (`sinal`, 0 or 1); nothing when the curve has no such x. Exactly the order of RFC 8032 section
// 5.1.3: u = (y^2 - 1) / (d y^2 + 1) first, then u^((p+3)/8).
constexpr std::optional<Fe> _ed_x(const U256& y, unsigned sinal) {
    sinal &= 1U;
    if (y >= FIELD_P) return std::nullopt;
    const Fe one = Fe::from_u64(1);
    const Fe y2 = sq(Fe::from_u256(y));
    const Fe u = (y2 - one) * inverse(ED_D * y2 + one);
    if (u.is_zero()) {
        if (sinal == 1) return std::nullopt;
        return Fe{};
    }
    Fe x = pow_p38(u);
    if (!(sq(x) == u)) x = x * ED_I;
    if (!(sq(x) == u)) return std::nullopt;
    if (x.is_odd() != sinal) x = Fe{} - x;
    return x;
}

inline constexpr Fe ED_GX = _ed_x(ED_GY.to_u256(), 0).value();                // the base point's x, the even root
inline constexpr Point ED_G{ED_GX, ED_GY, Fe::from_u64(1), (ED_GX * ED_GY)};  // the base point B

// True exactly when `assinatura` is a valid signature of `mensagem` by the key `publica`.
// Any byte input is accepted; malformed input simply answers false.
bool ed25519_verificar(std::span<const std::uint8_t> publica, std::span<const std::uint8_t> mensagem,
                       std::span<const std::uint8_t> assinatura) noexcept;

// Decodes a 32-byte point encoding; nothing when the length is wrong, y >= p, x does not exist, or
// x = 0 comes with the sign bit set.
constexpr std::optional<Point> _ed_ponto(std::span<const std::uint8_t> b32) {
    if (b32.size() != 32) return std::nullopt;
    U256 y = U256::from_le_bytes(b32.first<32>());
    const unsigned sinal = y.bit(255) ? 1 : 0;
    y.w[3] &= ~(std::uint64_t{1} << 63);
    const auto x = _ed_x(y, sinal);
    if (!x) return std::nullopt;
    const Fe yf = Fe::from_u256(y);
    return Point{*x, yf, Fe::from_u64(1), *x * yf};
}

// The curve's unified addition, also used for doubling (a and b equal).
constexpr Point _ed_soma(const Point& a, const Point& b) {
    const Fe pa = (a.Y - a.X) * (b.Y - b.X);
    const Fe pb = (a.Y + a.X) * (b.Y + b.X);
    const Fe t = a.T * b.T * ED_D;
    const Fe c = (t + t).carried();
    const Fe z = a.Z * b.Z;
    const Fe d = (z + z).carried();
    const Fe e = pb - pa, f = d - c, g = d + c, h = pb + pa;
    return Point{e * f, g * h, f * g, e * h};
}

// [k]point by right-to-left double-and-add with _ed_soma; the neutral element for k = 0.
constexpr Point _ed_mult(const U256& k, Point point) {
    Point q = NEUTRAL;
    for (U256 rest = k; !rest.is_zero(); rest = rest >> 1) {
        if ((rest.w[0] & 1) != 0) q = _ed_soma(q, point);
        point = _ed_soma(point, point);
    }
    return q;
}

// Whether a and b are the same affine point (compared without inverting Z).
constexpr bool same_point(const Point& a, const Point& b) {
    return a.X * b.Z == b.X * a.Z && a.Y * b.Z == b.Y * a.Z;
}

// Whether [8]p is the neutral element: p lies in the small subgroup that the cofactor 8 kills. The
// verification takes such public keys on purpose; a key of the launcher's own must never be one,
// since under it a forged signature (R neutral, S = 0) verifies a share of all messages.
constexpr bool has_small_order(const Point& p) {
    Point q = p;
    for (int i = 0; i < 3; ++i)
        q = _ed_soma(q, q);
    return same_point(q, NEUTRAL);
}

}  // namespace veyra::trust
