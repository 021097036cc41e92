#include "trust/ed25519.hpp"

#include <openssl/evp.h>

namespace veyra::trust {

namespace {

// The verification's own path. It computes [S]B - [h]A with one shared chain of doublings and
// compares that with R, which is the same group equation as [S]B = R + [h]A; the formulas below
// are complete on this curve, so small-order and mixed-order points need no special case.

// A point prepared as the second operand of additions: (Y - X, Y + X, 2Z, 2dT).
struct Prepared {
    Fe ymx, ypx, z2, t2d;
};

// An addition or doubling before its last four products: X = e f, Y = g h, Z = f g, T = e h.
struct Partial {
    Fe e, f, g, h;
};

constexpr Fe D2 = (ED_D + ED_D).carried();

constexpr Point extended(const Partial& c) {
    return Point{c.e * c.f, c.g * c.h, c.f * c.g, c.e * c.h};
}

// T is left stale: only a doubling or the final comparison follows, and neither reads it.
constexpr Point projective(const Partial& c) {
    return Point{c.e * c.f, c.g * c.h, c.f * c.g, Fe{}};
}

constexpr Prepared prepare(const Point& p) {
    return Prepared{p.Y - p.X, (p.Y + p.X).carried(), (p.Z + p.Z).carried(), p.T * D2};
}

// The same unified addition as _ed_soma, with the constant factors moved into the operand.
constexpr Partial add(const Point& p, const Prepared& q) {
    const Fe a = (p.Y - p.X) * q.ymx;
    const Fe b = (p.Y + p.X) * q.ypx;
    const Fe c = p.T * q.t2d;
    const Fe d = p.Z * q.z2;
    return Partial{b - a, d - c, d + c, b + a};
}

// p - q: adding -q = (-X, Y, Z, -T) swaps Y - X with Y + X and negates 2dT.
constexpr Partial subtract(const Point& p, const Prepared& q) {
    const Fe a = (p.Y - p.X) * q.ypx;
    const Fe b = (p.Y + p.X) * q.ymx;
    const Fe c = p.T * q.t2d;
    const Fe d = p.Z * q.z2;
    return Partial{b - a, d + c, d - c, b + a};
}

// RFC 8032's doubling in extended coordinates; it reads X, Y and Z only and holds for every point
// of the curve.
constexpr Partial doubled(const Point& p) {
    const Fe a = sq(p.X);
    const Fe b = sq(p.Y);
    const Fe z2 = sq(p.Z);
    const Fe c = z2 + z2;
    const Fe h = a + b;
    const Fe e = h - sq(p.X + p.Y);
    const Fe g = a - b;
    return Partial{e, c + g, g, h};
}

// Odd multiples 1, 3, 5, ... of a point, as addition operands for window digits.
template <std::size_t N>
constexpr std::array<Prepared, N> odd_multiples(const Point& p) {
    std::array<Prepared, N> t{};
    const Prepared twice_p = prepare(extended(doubled(p)));
    Point current = p;
    t[0] = prepare(current);
    for (std::size_t i = 1; i < N; ++i) {
        current = extended(add(current, twice_p));
        t[i] = prepare(current);
    }
    return t;
}

// B is fixed, so its table is wide and made while compiling; A's is made per verification.
constexpr unsigned WINDOW_B = 7;
constexpr unsigned WINDOW_A = 5;
constexpr auto TABLE_B = odd_multiples<std::size_t{1} << (WINDOW_B - 2)>(ED_G);

// [s]B - [h]A, for s and h below 2^253.
Point sb_minus_ha(const U256& s, const U256& h, const Point& a) {
    const auto naf_s = window_naf(s, WINDOW_B);
    const auto naf_h = window_naf(h, WINDOW_A);
    const auto table_a = odd_multiples<std::size_t{1} << (WINDOW_A - 2)>(a);

    std::size_t top = naf_s.size();
    while (top > 0 && naf_s[top - 1] == 0 && naf_h[top - 1] == 0)
        --top;
    Point q = NEUTRAL;
    for (std::size_t i = top; i-- > 0;) {
        const int ds = naf_s[i];
        const int dh = naf_h[i];
        Partial c = doubled(q);
        if (ds == 0 && dh == 0) {
            q = projective(c);
            continue;
        }
        q = extended(c);
        if (ds != 0) {
            c = ds > 0 ? add(q, TABLE_B[static_cast<std::size_t>(ds / 2)])
                       : subtract(q, TABLE_B[static_cast<std::size_t>(-ds / 2)]);
            q = dh != 0 ? extended(c) : projective(c);
        }
        if (dh != 0) {
            c = dh > 0 ? subtract(q, table_a[static_cast<std::size_t>(dh / 2)])
                       : add(q, table_a[static_cast<std::size_t>(-dh / 2)]);
            q = projective(c);
        }
    }
    return q;
}

// SHA-512(R || A || M) into `out`; false only when OpenSSL cannot run it.
bool sha512_ram(std::span<const std::uint8_t> r, std::span<const std::uint8_t> a, std::span<const std::uint8_t> m,
                std::span<std::uint8_t, 64> out) noexcept {
    // Fetched once: the implicit fetch behind EVP_sha512() costs a provider lookup per call.
    static EVP_MD* const sha512 = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    if (sha512 == nullptr) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) return false;
    unsigned len = 0;
    const bool ok = EVP_DigestInit_ex(ctx, sha512, nullptr) == 1 && EVP_DigestUpdate(ctx, r.data(), r.size()) == 1 &&
                    EVP_DigestUpdate(ctx, a.data(), a.size()) == 1 &&
                    (m.empty() || EVP_DigestUpdate(ctx, m.data(), m.size()) == 1) &&
                    EVP_DigestFinal_ex(ctx, out.data(), &len) == 1 && len == out.size();
    EVP_MD_CTX_free(ctx);
    return ok;
}

}  // namespace

bool ed25519_verificar(std::span<const std::uint8_t> publica, std::span<const std::uint8_t> mensagem,
                       std::span<const std::uint8_t> assinatura) noexcept {
    if (publica.size() != 32 || assinatura.size() != 64) return false;
    const auto r_bytes = assinatura.first<32>();
    const auto a = _ed_ponto(publica);
    if (!a) return false;
    const auto r = _ed_ponto(r_bytes);
    if (!r) return false;
    const U256 s = U256::from_le_bytes(assinatura.last<32>());
    if (s >= ORDER_L) return false;

    std::array<std::uint8_t, 64> digest{};
    if (!sha512_ram(r_bytes, publica, mensagem, digest)) return false;
    const U256 h = reduce_mod_l(digest);
    return same_point(sb_minus_ha(s, h, *a), *r);
}

}  // namespace veyra::trust
