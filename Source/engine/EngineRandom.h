#pragma once

#include <cstdint>

// The engine's pseudo-random generator. Units were written against the
// classic 0..32767 rand() range; the C library's rand() has a wider range on
// this platform and takes a lock, so the audio thread never calls it.
// One instance per engine; units hold a reference to it.
class EngineRandom
{
public:
    static constexpr int maxValue = 32767;

    explicit EngineRandom (uint32_t initialSeed = 1) : state (initialSeed) {}

    void seed (uint32_t newSeed) { state = newSeed; }

    // 0..maxValue
    int next()
    {
        state = state * multiplier + increment; // wraps modulo 2^32
        return static_cast<int> ((state >> 16) & 0x7FFFu);
    }

private:
    static constexpr uint32_t multiplier = 214013u;
    static constexpr uint32_t increment = 2531011u;

    uint32_t state;
};
