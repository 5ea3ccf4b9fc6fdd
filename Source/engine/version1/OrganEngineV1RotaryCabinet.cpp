#include "engine/version1/OrganEngineV1RotaryCabinet.h"

#include <algorithm>
#include <cmath>

namespace
{
    constexpr float referenceRate = 44100.0f;

    constexpr float hornSlowHz = 0.765f;
    constexpr float hornFastHz = 6.6f;
    constexpr float hornUpSeconds = 1.3f;
    constexpr float hornDownSeconds = 1.7f;
    constexpr float bassSlowHz = 0.72f;
    constexpr float bassFastHz = 6.2f;
    constexpr float bassUpSeconds = 8.0f;
    constexpr float bassDownSeconds = 11.0f;

    constexpr float hornLfoBStartPhase = 0.15f;
    constexpr float dopplerSeconds = 0.0045f;
    constexpr float bassDelaySeconds = 0.004f;
    constexpr float echoSeconds = 0.002f;
    constexpr float crossoverHz = 800.0f;
    constexpr float levelAttackMs = 40.0f;
    constexpr float levelReleaseMs = 220.0f;

    // Input levelling: the gain that brings the followed level to this target,
    // never above the ceiling.
    constexpr float levelTarget = 0.35f;
    constexpr float levelCeiling = 0.85f;
    constexpr float bodyToneMix = 0.3f;

    constexpr int speedControlSteps = 127;
    constexpr int slowBelow = 32;
    constexpr int fastFrom = 96;

    float rampStep (float sampleRate, float seconds, float slowHz, float fastHz)
    {
        return (fastHz - slowHz) / (sampleRate * seconds + 1.0f);
    }
}

V1RotaryCabinet::V1RotaryCabinet (float sampleRateToUse)
    : sampleRate (sampleRateToUse),
      rateScale (referenceRate / sampleRateToUse),
      hornLfoA (sampleRateToUse),
      hornLfoB (sampleRateToUse),
      bassLfo (sampleRateToUse),
      crossover (crossoverHz, sampleRateToUse),
      levelFollower (sampleRateToUse, levelAttackMs, levelReleaseMs, 0.0f)
{
    hornRamp.upStep = rampStep (sampleRate, hornUpSeconds, hornSlowHz, hornFastHz);
    hornRamp.downStep = rampStep (sampleRate, hornDownSeconds, hornSlowHz, hornFastHz);
    bassRamp.upStep = rampStep (sampleRate, bassUpSeconds, bassSlowHz, bassFastHz);
    bassRamp.downStep = rampStep (sampleRate, bassDownSeconds, bassSlowHz, bassFastHz);

    hornLfoB.phase = hornLfoBStartPhase;

    const int dopplerSize = static_cast<int> (sampleRate * dopplerSeconds);
    bassDoppler.resize (dopplerSize);
    for (auto& line : hornDoppler)
        line.resize (dopplerSize);
    bassDelay.resize (static_cast<int> (sampleRate * bassDelaySeconds));
    echo.resize (static_cast<int> (sampleRate * echoSeconds));

    const float E = rateScale;
    hornBandFilter.set (E * 0.315f, 0.2f);
    hornLowFilter.set (E * 0.185f, 0.1f);
    bodyFilters[0].set (E * 0.042f, 0.95f);
    bodyFilters[1].set (E * 0.39f, 0.85f);
    bodyFilters[2].set (E * 0.52f, 0.55f);
}

void V1RotaryCabinet::setSpeedControl (float x)
{
    const int position = static_cast<int> (static_cast<float> (speedControlSteps) * x);
    if (position < slowBelow)
        speedState = slow;
    else if (position < fastFrom)
        speedState = stop;
    else
        speedState = fast;
}

void V1RotaryCabinet::setMicDistance (float distance)
{
    leak = (1.0f - distance) * 0.4f + 0.2f;
    echoLevel = (1.0f - distance) * 0.2f + 0.1f;
    exponent = 1 + static_cast<int> (std::floor (3.0f * distance));
}

void V1RotaryCabinet::setBalance (float hornBalance, float bassBalance)
{
    hornGain = 1.1f * hornBalance;
    bassGain = 0.7f * bassBalance;
}

void V1RotaryCabinet::process (float x, float& left, float& right)
{
    const float env = levelFollower.process (x);
    x *= std::min (levelCeiling, levelTarget / env);

    const float dry = x;
    float body = 0.0f;
    for (auto& filter : bodyFilters)
        body += filter.lowpass (dry);
    x += bodyToneMix * body;

    float hornTarget = 0.0f;
    float bassTarget = 0.0f;
    if (speedState == slow)
    {
        hornTarget = hornSlowHz;
        bassTarget = bassSlowHz;
    }
    else if (speedState == fast)
    {
        hornTarget = hornFastHz;
        bassTarget = bassFastHz;
    }
    hornRamp.advance (hornTarget);
    bassRamp.advance (bassTarget);

    const float u = -hornLfoA.process (hornRamp.speed);
    const float v = -hornLfoB.process (hornRamp.speed);
    const float a = bassLfo.process (bassRamp.speed);

    const float low = crossover.process (x);
    const float high = x - low;

    const float bassCutoff = 0.05f - 0.006f * a;
    const float G = bassFilter.lowpass (low * bassGain, bassCutoff, 0.2f);
    const float I = bassDoppler.process (G, 0.2f * a - 0.28f) + bassDelay.process (G);

    const float N = hornLowFilter.lowpass (high * hornGain);
    const float K = hornBandFilter.lowpass (high * hornGain - N);

    const float X = hornDoppler[0].process (K, 0.25f - 0.115f * u) + hornDoppler[1].process (K, 0.285f * u + 0.2f);
    const float Z = hornDoppler[2].process (K, -0.335f * v - 0.05f);
    const float ab = (X + Z) * leak;
    const float ad = echoLevel * echo.process (ab);

    float hornLeft = 1.0f;
    float hornRight = 1.0f;
    for (int n = 0; n < exponent; ++n)
    {
        hornLeft *= u + 0.5f;
        hornRight *= v + 0.5f;
    }

    left = hornLeft * K + ab + ad + I;
    right = hornRight * K + ab - ad + I;
}
