#include "engine/effects/Overdrive.h"

#include "engine/dsp/HotLoop.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float voicingRate = 44100.0f;
    constexpr float followerAttackMs = 150.0f;
    constexpr float followerReleaseMs = 400.0f;

    constexpr float minCutoff = 0.0001f;
    constexpr float maxCutoff = 0.9999f;

    // Longer than the follower's release.
    constexpr float tailWindowSeconds = 0.5f;

    constexpr float maxBoostLimit = 2.5f;
    constexpr float envelopeGainLimit = 10.0f;
}

Overdrive::Overdrive (float sampleRate)
    : rateFactor (voicingRate / sampleRate),
      follower (sampleRate, followerAttackMs, followerReleaseMs, 0.0f),
      tail (static_cast<int> (sampleRate * tailWindowSeconds))
{
    setDrive (0.0f);
}

void Overdrive::setDrive (float d)
{
    preGain = 5.5f * d * d + 0.75f;
    level = 0.9f - 0.45f * d;

    const float cutoff = std::clamp ((1.0f - 0.4f * d) * rateFactor, minCutoff, maxCutoff);
    smoother.set (cutoff, 0.6f * d);

    maxBoost = std::min (maxBoostLimit, 1.0f + 2.4f * d);
    envelopeGain = std::min (envelopeGainLimit, 28.0f * d);

    if (d == 0.0f)
    {
        enabled = false;
        follower.envelope = 0.0f;
        follower.lastInput = 0.0f;
        lastOutput = 0.0f;
    }
    else
    {
        enabled = true;
    }
}

MRV_HOT_LOOP void Overdrive::processBlock (float* x, int count)
{
    if (! enabled)
        return;

    const bool inputQuiet = TailWatch::isQuiet (TailWatch::peakOf (x, count));

    if (resting)
    {
        if (inputQuiet)
        {
            std::fill (x, x + count, 0.0f);
            return;
        }
        resting = false;
    }

    if (feedback == 0.0f)
        for (int i = 0; i < count; ++i)
            x[i] = step<false> (x[i]);
    else
        for (int i = 0; i < count; ++i)
            x[i] = step<true> (x[i]);
    const float outputPeak = inputQuiet ? TailWatch::peakOf (x, count) : 0.0f;

    const float memoryPeak = std::max ({ std::fabs (lastOutput), std::fabs (follower.envelope), std::fabs (smoother.s1), std::fabs (smoother.s2) });
    if (tail.quietLongEnough (inputQuiet, outputPeak, count) && memoryPeak <= TailWatch::memoryFloor)
    {
        lastOutput = 0.0f;
        follower.envelope = 0.0f;
        follower.lastInput = 0.0f;
        smoother.s1 = smoother.s2 = 0.0f;
        resting = true;
    }
}
