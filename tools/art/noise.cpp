/*
 * Turns coordinates and a seed into repeatable pseudo-random values. A hash gives each lattice
 * point its value, value_noise blends the four around a position, and fbm and ridged stack that at
 * doubling frequencies. These keep no state, whereas Rng advances with each draw, so adding or
 * reordering draws changes those that follow.
 */
#include "noise.hpp"

#include <cmath>

namespace veyra::art {

std::uint32_t hash2(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    std::uint32_t h = seed * 0x27D4EB2DU;
    h ^= static_cast<std::uint32_t>(x) * 0x85EBCA6BU;
    h = (h << 13) | (h >> 19);
    h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE35U;
    h ^= h >> 16;
    h *= 0x7FEB352DU;
    h ^= h >> 15;
    h *= 0x846CA68BU;
    h ^= h >> 16;
    return h;
}

float lattice(std::int32_t x, std::int32_t y, std::uint32_t seed) {
    // Only 24 bits are kept because a float holds them exactly; the largest result,
    // 16777215/16777216, stays below 1.
    return static_cast<float>(hash2(x, y, seed) >> 8) * (1.0F / 16777216.0F);
}

namespace {

float fade(float t) {
    return t * t * t * (t * (t * 6.0F - 15.0F) + 10.0F);
}

float lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

}  // namespace

float value_noise(float x, float y, std::uint32_t seed) {
    // Floor rather than truncation keeps the fraction right for negatives: -0.25 gives cell -1 and
    // fraction 0.75.
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    const auto ix = static_cast<std::int32_t>(fx);
    const auto iy = static_cast<std::int32_t>(fy);
    const float tx = fade(x - fx);
    const float ty = fade(y - fy);
    const float a = lerp(lattice(ix, iy, seed), lattice(ix + 1, iy, seed), tx);
    const float b = lerp(lattice(ix, iy + 1, seed), lattice(ix + 1, iy + 1, seed), tx);
    return lerp(a, b, ty);
}

float fbm(float x, float y, std::uint32_t seed, int octaves, float gain) {
    float sum = 0.0F;
    float weight = 1.0F;
    float total = 0.0F;
    for (int i = 0; i < octaves; ++i) {
        sum += weight * value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 1013U);
        total += weight;
        weight *= gain;
        // The small offsets keep the lattices of successive layers from lining up.
        x = x * 2.0F + 17.3F;
        y = y * 2.0F + 5.9F;
    }
    // Three octaves at gain 0.5 divide by 1.75; zero octaves give 0.
    return total > 0.0F ? sum / total : 0.0F;
}

float ridged(float x, float y, std::uint32_t seed, int octaves, float gain) {
    float sum = 0.0F;
    float weight = 1.0F;
    float total = 0.0F;
    for (int i = 0; i < octaves; ++i) {
        const float n = value_noise(x, y, seed + static_cast<std::uint32_t>(i) * 7919U);
        // The fold peaks at mid-range noise: n = 0.5 gives 1, 0.25 gives 0.5, and 0 or 1 gives 0.
        sum += weight * (1.0F - std::fabs(2.0F * n - 1.0F));
        total += weight;
        weight *= gain;
        x = x * 2.0F + 31.7F;
        y = y * 2.0F + 11.1F;
    }
    return total > 0.0F ? sum / total : 0.0F;
}

// The state must be non-zero, as shifts and xors of zero stay zero.
std::uint64_t Rng::next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 7;
    s_ ^= s_ << 17;
    return s_;
}

float Rng::uniform() {
    return static_cast<float>(next() >> 40) * (1.0F / 16777216.0F);
}

}  // namespace veyra::art
