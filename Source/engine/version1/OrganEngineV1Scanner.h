#pragma once

#include "engine/dsp/FixedDelay.h"
#include "engine/dsp/TriangleLfo.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <array>

// The version-1 organ's vibrato and chorus scanner: a line of nine taps on
// short delays, swept by a triangle and blended linearly between neighbours;
// the chorus modes mix a filtered copy of the last tap under the sweep.
class OrganEngineV1Scanner
{
public:
    static constexpr int tapCount = 9;
    static constexpr int lineCount = 15;
    static constexpr int modeCount = 6; // vibrato 1, chorus 1, vibrato 2, chorus 2, vibrato 3, chorus 3

    explicit OrganEngineV1Scanner (float sampleRate);

    // mode 0..5 (other values are clamped); odd modes are the chorus modes.
    float process (float x, int mode);

    // Blend of the two taps around position (t + 0.5) * 8, t in -0.5..+0.5.
    // At the very top (t = +0.5) the last pair is used, giving the last tap.
    static float interpolateTaps (const std::array<float, tapCount>& taps, float t);

    std::array<FixedDelay, lineCount> lines;
    std::array<float, tapCount> taps {};
    TriangleLfo lfo;
    TwoPoleFilter chorusFilter;
    float chorusMix = 0.4f;
};
