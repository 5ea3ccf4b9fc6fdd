#include "engine/effects/PreampFilter.h"

#include "engine/dsp/HotLoop.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Split coefficients as voiced at 48 kHz, scaled to the engine rate.
    constexpr float voicingRate = 48000.0f;
    constexpr float trebleSplitAtVoicingRate = 0.45f;
    constexpr float bassSplitAtVoicingRate = 0.065f;
    constexpr float splitResonance = 0.5f;

    constexpr float tailWindowSeconds = 0.1f;

    constexpr float minCutoff = 0.0001f;
    constexpr float maxCutoff = 0.9999f;

    float scaledCutoff (float cutoffAtVoicingRate, float sampleRate)
    {
        return std::clamp (voicingRate / sampleRate * cutoffAtVoicingRate, minCutoff, maxCutoff);
    }
}

PreampFilter::PreampFilter (float sampleRate)
    : tail (static_cast<int> (sampleRate * tailWindowSeconds))
{
    trebleSplit.set (scaledCutoff (trebleSplitAtVoicingRate, sampleRate), splitResonance);
    bassSplit.set (scaledCutoff (bassSplitAtVoicingRate, sampleRate), splitResonance);
}

MRV_HOT_LOOP void PreampFilter::processBlock (float* x, int count)
{
    const bool inputQuiet = TailWatch::isQuiet (TailWatch::peakOf (x, count));

    if (resting)
    {
        if (inputQuiet)
        {
            for (int i = 0; i < count; ++i)
            {
                bass = smooth (bass, bassTarget);
                treble = smooth (treble, trebleTarget);
                volume = smooth (volume, volumeTarget);
                x[i] = 0.0f;
            }
            return;
        }
        resting = false;
    }

    for (int i = 0; i < count; ++i)
        x[i] = process (x[i]);
    const float outputPeak = inputQuiet ? TailWatch::peakOf (x, count) : 0.0f;

    const float memoryPeak = std::max ({ std::fabs (trebleSplit.s1), std::fabs (trebleSplit.s2), std::fabs (bassSplit.s1), std::fabs (bassSplit.s2) });
    if (tail.quietLongEnough (inputQuiet, outputPeak, count) && memoryPeak <= TailWatch::memoryFloor)
    {
        trebleSplit.s1 = trebleSplit.s2 = 0.0f;
        bassSplit.s1 = bassSplit.s2 = 0.0f;
        resting = true;
    }
}
