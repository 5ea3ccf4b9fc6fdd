#include "engine/effects/PreampFilter.h"

#include <algorithm>

namespace
{
    // Split coefficients as voiced at 48 kHz, scaled to the engine rate.
    constexpr float voicingRate = 48000.0f;
    constexpr float trebleSplitAtVoicingRate = 0.45f;
    constexpr float bassSplitAtVoicingRate = 0.065f;
    constexpr float splitResonance = 0.5f;

    constexpr float minCutoff = 0.0001f;
    constexpr float maxCutoff = 0.9999f;

    float scaledCutoff (float cutoffAtVoicingRate, float sampleRate)
    {
        return std::clamp (voicingRate / sampleRate * cutoffAtVoicingRate, minCutoff, maxCutoff);
    }
}

PreampFilter::PreampFilter (float sampleRate)
{
    trebleSplit.set (scaledCutoff (trebleSplitAtVoicingRate, sampleRate), splitResonance);
    bassSplit.set (scaledCutoff (bassSplitAtVoicingRate, sampleRate), splitResonance);
}
