#pragma once

#include "engine/tonewheel/ToneWheelWiring.h"

#include <array>
#include <memory>
#include <vector>

// What the tone wheels' waves owe only to the sample rate and the tuning:
// each wheel's loop length and its loop without the small random offset a
// generator adds, the complex waves of the bass wheels, and the mains hum
// without its noise. A set never changes once built; generators of the same
// rate and tuning share one (acquire), so only the first generator of a
// process pays for the few million sines and tanh calls.
class ToneWheelWaveTables
{
public:
    static constexpr int wheelSlots = ToneWheelWiring::wheelCount + 1; // entry 0: no wheel
    static constexpr int complexWheelCount = 12;
    static constexpr int noteCount = 128;

    // Builds the set; `maxLoop` bounds every loop (a tuning far outside the
    // instrument's range still yields loops inside the generator's buffers).
    ToneWheelWaveTables (float sampleRate, const std::array<float, noteCount>& noteFrequency, int maxLoop);

    // The set for this rate and these note frequencies, built on the calling
    // thread unless one exists. Owner's or parameter thread, never the audio
    // thread. The most recent set of each rate is kept for later generators
    // even when no generator holds it.
    static std::shared_ptr<const ToneWheelWaveTables> acquire (float sampleRate, const std::array<float, noteCount>& noteFrequency,
                                                               int maxLoop);

    const float sampleRate;
    const std::array<float, noteCount> noteFrequency;

    std::array<int, wheelSlots> period {};                          // loop length of each wheel
    std::array<std::vector<float>, wheelSlots> wave;                // each wheel's loop, without its offset
    std::array<std::vector<float>, complexWheelCount + 1> complex;  // wheels 1..12
    int humCycleSamples = 1;                                        // one mains cycle
    std::vector<float> hum;                                         // sixteen cycles, without the noise

private:
    void buildPeriods (int maxLoop);
    void buildWaves();
    void buildHum (int maxLoop);
};
