#pragma once

#include <cstdint>
#include <random>

// Uniform random values of the version-1 organ: a Mersenne twister seeded once
// when its owner is built, so drawing a value never reaches the operating
// system (the engine draws on the audio thread at every note-on).
class OrganEngineV1Random
{
public:
    // Seeds from the system's random device; a fixed seed stands in when the
    // device is unavailable.
    OrganEngineV1Random();

    explicit OrganEngineV1Random (std::uint32_t seed) : generator (seed) {}

    // a + (output >> 8) * 2^-24 * (b - a): 24 random bits, so a <= result < b
    // for a < b (randomUniform (0, 1) never returns 1).
    float uniform (float a, float b)
    {
        const auto bits = static_cast<std::uint32_t> (generator()) >> discardedBits;
        return a + static_cast<float> (bits) * unitScale * (b - a);
    }

private:
    static constexpr int discardedBits = 8;
    static constexpr float unitScale = 5.9604645e-8f; // 2^-24

    std::mt19937 generator;
};
