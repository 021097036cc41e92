// Deterministic value noise for the painted art: the same seed always paints the same picture,
// on any machine, so the committed files can be made again byte for byte.
//
// Threads: the art tool's one thread (the functions are pure and would serve any thread).
#pragma once

#include <cstdint>

namespace veyra::art {

// A well-mixed 32-bit hash of two coordinates and a seed.
[[nodiscard]] std::uint32_t hash2(std::int32_t x, std::int32_t y, std::uint32_t seed);

// A uniform value in [0, 1) for the lattice point (x, y).
[[nodiscard]] float lattice(std::int32_t x, std::int32_t y, std::uint32_t seed);

// Smooth value noise in [0, 1], interpolated with a quintic fade between lattice points.
[[nodiscard]] float value_noise(float x, float y, std::uint32_t seed);

// Fractal sum of `octaves` layers of value noise, each at twice the frequency and `gain` times
// the weight of the one before; normalised to [0, 1].
[[nodiscard]] float fbm(float x, float y, std::uint32_t seed, int octaves, float gain = 0.5F);

// Like fbm, but each layer folded into sharp crests (1 - |2n - 1|), the way ridges of rock look;
// in [0, 1].
[[nodiscard]] float ridged(float x, float y, std::uint32_t seed, int octaves, float gain = 0.5F);

// A small sequential generator for placing things (stars, trees): xorshift with a fixed seed.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
    std::uint64_t next();
    // Uniform in [0, 1).
    float uniform();
    // Uniform in [lo, hi).
    float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }

private:
    std::uint64_t s_;
};

}  // namespace veyra::art
