#include "engine/effects/MasterEq.h"

#include "engine/dsp/HotLoop.h"
#include "engine/dsp/VectorLanes.h"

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

    // Far longer than the bass band rings.
    constexpr float tailWindowSeconds = 0.2f;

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
      trebleBand (sampleRate, trebleHz),
      tail (static_cast<int> (sampleRate * tailWindowSeconds))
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

namespace
{
    // Left and right side by side in the lanes of one vector (the other two
    // lanes idle): each lane does processSample's operations in its order.
    using StereoLanes = VectorLanes::Float4;

    struct BandLanes
    {
        explicit BandLanes (const MasterEq::Band& band)
            : low { band.left.low, band.right.low, 0.0f, 0.0f },
              bandPass { band.left.band, band.right.band, 0.0f, 0.0f },
              high { band.left.high, band.right.high, 0.0f, 0.0f },
              coefficient (band.coefficient),
              gain (band.bandGain)
        {
        }

        void step (StereoLanes in)
        {
            low = low + coefficient * bandPass;
            high = in - low - bandPass;
            bandPass = bandPass + coefficient * high;
        }

        void storeTo (MasterEq::Band& band) const
        {
            band.left = { low[0], bandPass[0], high[0] };
            band.right = { low[1], bandPass[1], high[1] };
        }

        StereoLanes low, bandPass, high;
        float coefficient, gain;
    };
}

// processSample for each sample, both channels at once.
MRV_HOT_LOOP void MasterEq::renderStereo (float* left, float* right, int count)
{
    BandLanes bass (bassBand), mid (midBand), treble (trebleBand);

    for (int i = 0; i < count; ++i)
    {
        StereoLanes x { left[i], right[i], 0.0f, 0.0f };

        bass.step (x);
        x = x + bass.gain * bass.low;
        mid.step (x);
        x = x + mid.gain * mid.bandPass;
        treble.step (x);
        x = x + treble.gain * treble.high;

        volume = (volume + volumeGuard) * volumeKeep + volumeTarget * volumeTake;
        x = x * volume;
        left[i] = x[0];
        right[i] = x[1];
    }

    bass.storeTo (bassBand);
    mid.storeTo (midBand);
    treble.storeTo (trebleBand);
}

MRV_HOT_LOOP void MasterEq::processBlock (float* left, float* right, int count)
{
    const bool inputQuiet = TailWatch::isQuiet (std::max (TailWatch::peakOf (left, count), TailWatch::peakOf (right, count)));

    if (resting)
    {
        if (inputQuiet)
        {
            for (int i = 0; i < count; ++i)
            {
                volume = (volume + volumeGuard) * volumeKeep + volumeTarget * volumeTake;
                left[i] = 0.0f;
                right[i] = 0.0f;
            }
            return;
        }
        resting = false;
    }

    renderStereo (left, right, count);
    const float outputPeak = inputQuiet ? std::max (TailWatch::peakOf (left, count), TailWatch::peakOf (right, count)) : 0.0f;

    float memoryPeak = 0.0f;
    for (const Band* band : { &bassBand, &midBand, &trebleBand })
        for (const FilterState* state : { &band->left, &band->right })
            memoryPeak = std::max ({ memoryPeak, std::fabs (state->low), std::fabs (state->band), std::fabs (state->high) });

    if (tail.quietLongEnough (inputQuiet, outputPeak, count) && memoryPeak <= TailWatch::memoryFloor)
    {
        for (Band* band : { &bassBand, &midBand, &trebleBand })
            band->left = band->right = FilterState {};
        resting = true;
    }
}
