// Random: a seedable uniform 32-bit generator.
#pragma once

#include <cstdint>
#include <random>

namespace engine {

class Random {
public:
    explicit Random(std::uint32_t seed = 1) : generator_(seed), seed_(seed) {}
    void seed(std::uint32_t s) {
        generator_.seed(s);
        seed_ = s;
    }
    // The seed given last, at construction or by seed().
    std::uint32_t lastSeed() const { return seed_; }
    // Uniform over 0 .. 2^32 - 1.
    std::uint32_t next() { return static_cast<std::uint32_t>(generator_()); }
    // Uniform float in [0, 1).
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }

private:
    std::mt19937 generator_;
    std::uint32_t seed_;
};

}  // namespace engine
