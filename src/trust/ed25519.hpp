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
struct Ponto {
    Fe X, Y, Z, T;
};

inline constexpr Ponto NEUTRO{Fe::from_u64(0), Fe::from_u64(1), Fe::from_u64(1), Fe::from_u64(0)};

extern const U256 _EP;   // the field prime p = 2^255 - 19
extern const U256 _EL;   // L = 2^252 + 27742317777372353535851937790883648493, the base point's order
extern const Fe _ED;     // d = -121665 / 121666
extern const Fe _EI;     // 2^((p-1)/4), a square root of -1
extern const Fe _EGY;    // the base point's y = 4/5
extern const Fe _EGX;    // the base point's x, the even root
extern const Ponto _EG;  // the base point B

// True exactly when `assinatura` is a valid signature of `mensagem` by the key `publica`.
// Any byte input is accepted; malformed input simply answers false.
bool ed25519_verificar(std::span<const std::uint8_t> publica, std::span<const std::uint8_t> mensagem,
                       std::span<const std::uint8_t> assinatura) noexcept;

// Decodes a 32-byte point encoding; nothing when the length is wrong, y >= p, x does not exist, or
// x = 0 comes with the sign bit set.
std::optional<Ponto> _ed_ponto(std::span<const std::uint8_t> b32);

// Recovers x from y (an integer, which fails when it is p or more) and the wanted lowest bit of x
// (`sinal`, 0 or 1); nothing when the curve has no such x.
std::optional<Fe> _ed_x(const U256& y, unsigned sinal);

// The curve's unified addition, also used for doubling (a and b equal).
Ponto _ed_soma(const Ponto& a, const Ponto& b);

// [k]ponto by right-to-left double-and-add with _ed_soma; the neutral element for k = 0.
Ponto _ed_mult(const U256& k, Ponto ponto);

// Whether a and b are the same affine point (compared without inverting Z).
bool mesmo_ponto(const Ponto& a, const Ponto& b);

}  // namespace veyra::trust
