#include "engine/effects/MasterEq.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float bassHz = 220.0f;
    constexpr float midHz = 1350.0f;
    constexpr float trebleHz = 3600.0f;

    constexpr float lowestMidHz = 20.0f;
    constexpr float midSweepBaseHz = 400.0f;
    constexpr float midSweepSpanHz = 7600.0f;

    constexpr double halfPi = 1.57079632679489661923;

    constexpr float bandRangeDb = 24.0f; // -12 .. +12

    float addedBandGain (float x)
    {
        return std::pow (10.0f, (bandRangeDb * x - 0.5f * bandRangeDb) / 20.0f) - 1.0f;
    }
}

MasterEq::Band::Band (float sampleRate, float frequency)
    : k (4.0f / sampleRate),
      maxFrequency (sampleRate / 4.0f),
      coefficient (4.0f * std::min (frequency, sampleRate / 4.0f) / sampleRate)
{
}

MasterEq::MasterEq (float sampleRate)
    : bassBand (sampleRate, bassHz),
      midBand (sampleRate, midHz),
      trebleBand (sampleRate, trebleHz)
{
}

void MasterEq::setVolume (float x)
{
    const double s = std::sin (static_cast<double> (x) * halfPi);
    volumeTarget = static_cast<float> (s * s);
}

void MasterEq::setBass (float x) { bassBand.bandGain = addedBandGain (x); }
void MasterEq::setMid (float x) { midBand.bandGain = addedBandGain (x); }
void MasterEq::setTreble (float x) { trebleBand.bandGain = addedBandGain (x); }

void MasterEq::setMidFrequency (float x)
{
    const float f = midSweepBaseHz + midSweepSpanHz * x * x * x;
    midFrequency = f;
    midBand.coefficient = midBand.k * std::min (midBand.maxFrequency, std::max (lowestMidHz, f));
}
