#include "engine/version1/OrganEngineV1Scanner.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    constexpr float scanRateHz = 6.87f;
    constexpr float lineSecondsScale = 0.1f;
    constexpr std::array<float, OrganEngineV1Scanner::lineCount> lineSeconds {
        0.00061f, 0.00122f, 0.00183f, 0.00244f, 0.00305f, 0.00366f, 0.00427f, 0.00488f,
        0.0055f, 0.00611f, 0.00672f, 0.00733f, 0.00916f, 0.01038f, 0.011f
    };

    // Lines feeding taps 2..8 for each depth (vibrato/chorus 1, 2, 3); tap 1
    // always comes from line 0.
    constexpr int tapsFromSets = 7;
    constexpr std::array<std::array<int, tapsFromSets>, 3> depthLines { {
        { 1, 2, 3, 4, 5, 6, 7 },
        { 1, 3, 5, 7, 9, 10, 11 },
        { 2, 7, 8, 11, 12, 13, 14 },
    } };

    constexpr float chorusCutoff = 0.86f;
    constexpr float chorusResonance = 0.75f;
    constexpr float lastTapPosition = OrganEngineV1Scanner::tapCount - 1;
}

OrganEngineV1Scanner::OrganEngineV1Scanner (float sampleRate) : lfo (sampleRate)
{
    for (std::size_t n = 0; n < lines.size(); ++n)
        lines[n].resize (static_cast<int> (lineSecondsScale * sampleRate * lineSeconds[n]));
    lfo.setRate (scanRateHz);
    chorusFilter.set (chorusCutoff, chorusResonance);
}

float OrganEngineV1Scanner::interpolateTaps (const std::array<float, tapCount>& taps, float t)
{
    const float pos = (t + 0.5f) * lastTapPosition;
    const int j = std::clamp (static_cast<int> (std::floor (pos)), 0, tapCount - 2);
    const auto lower = static_cast<std::size_t> (j);
    return taps[lower] * (static_cast<float> (j + 1) - pos) + taps[lower + 1] * (pos - static_cast<float> (j));
}

float OrganEngineV1Scanner::process (float x, int mode)
{
    mode = std::clamp (mode, 0, modeCount - 1);

    // Only the lines of the current depth run, so a depth change replays
    // what the newly used lines last held.
    taps[0] = x;
    taps[1] = lines[0].process (x);
    const auto& set = depthLines[static_cast<std::size_t> (mode / 2)];
    for (std::size_t i = 0; i < set.size(); ++i)
        taps[i + 2] = lines[static_cast<std::size_t> (set[i])].process (x);

    float output = interpolateTaps (taps, lfo.process());

    const bool chorus = (mode % 2) != 0;
    if (chorus)
        output = output * chorusMix + chorusFilter.lowpass (taps[tapCount - 1]);
    return output;
}
