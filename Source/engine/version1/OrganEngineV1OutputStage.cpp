#include "engine/version1/OrganEngineV1OutputStage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace
{
    // Tube stage
    constexpr float tubeFilterCutoff = 0.147f;
    constexpr float tubeFilterResonance = 0.86f;
    constexpr float tubeMaxClip = 1.05f;
    constexpr float tubeSagPerDrive = 6.0f;
    constexpr float tubeEdgeMs = 1.2f;
    constexpr float tubeMinGain = 0.5f;
    constexpr float tubeMakeUp = 1.15f;

    // Cabinet records
    constexpr float crossoverHz = 800.0f;
    constexpr float rumbleCutoff = 0.013f;
    constexpr float rumbleResonance = 0.5f;
    constexpr float rumbleLevel = 0.35f;
    constexpr float bassDopplerSeconds = 0.0024f;
    constexpr float bassDelaySeconds = 0.0147f;
    constexpr float hornDopplerSeconds = 0.005f;
    constexpr float hornEchoSeconds = 0.0028f;
    constexpr float bodyAttackMs = 1.0f;
    constexpr float bodyReleaseMs = 400.0f;
    constexpr float rotorHzPerSpeed = 10.0f;

    // Ambience: eight damped combs in parallel, a tail comb after them.
    constexpr float ambienceBaseSeconds = 0.0085f;
    constexpr std::array<float, 8> ambienceCombSpread { 1.116f, 1.188f, 1.277f, 1.356f, 1.422f, 1.491f, 1.557f, 1.617f };
    constexpr float ambienceTailSpread = 1.563f;
    constexpr float ambienceFeedback = 0.7f;
    constexpr float ambienceDamp = 0.4f;
    constexpr float ambienceTailDamp = 0.5f;
    constexpr float ambienceFilterCutoff = 0.32f;
    constexpr float ambienceFilterResonance = 0.05f;
    constexpr float ambiencePerSlot = 0.11f;

    constexpr float volumeSmoothingHz = 10.0f;

    // Speed zones of the control, in 128ths.
    constexpr float speedZoneScale = 128.0f;
    constexpr float slowBelow = 33.0f;
    constexpr float fastAbove = 96.0f;
    constexpr float stoppedAbove = 32.0f;
    constexpr float stoppedBelow = 97.0f;

    int samples (float sampleRate, float seconds)
    {
        return static_cast<int> (sampleRate * seconds);
    }
}

OrganEngineV1OutputStage::OrganEngineV1OutputStage (float sampleRateToUse)
    : sampleRate (sampleRateToUse),
      tubeFollower (sampleRateToUse, tubeEdgeMs, tubeEdgeMs, 0.0f),
      crossover (crossoverHz, sampleRateToUse),
      hornLfo (sampleRateToUse),
      bassLfo (sampleRateToUse),
      bodyFollower (sampleRateToUse, bodyAttackMs, bodyReleaseMs, 0.0f),
      volumeSmoother (volumeSmoothingHz, sampleRateToUse),
      cabinet (sampleRateToUse)
{
    tubeFilter.set (tubeFilterCutoff, tubeFilterResonance);
    rumbleFilter.set (rumbleCutoff, rumbleResonance);

    bassDoppler.resize (samples (sampleRate, bassDopplerSeconds));
    bassDelay.resize (samples (sampleRate, bassDelaySeconds));
    hornDopplerA.resize (samples (sampleRate, hornDopplerSeconds));
    hornDopplerB.resize (samples (sampleRate, hornDopplerSeconds));
    hornEcho.resize (samples (sampleRate, hornEchoSeconds));
    for (auto& mouth : hornMouths)
        mouth.resize (samples (sampleRate, hornDopplerSeconds));

    for (std::size_t n = 0; n < ambienceCombs.size(); ++n)
    {
        ambienceCombs[n].resize (samples (sampleRate, ambienceBaseSeconds * ambienceCombSpread[n]));
        ambienceCombs[n].setFeedback (ambienceFeedback);
        ambienceCombs[n].setDamp (ambienceDamp);
    }
    ambienceTail.resize (samples (sampleRate, ambienceBaseSeconds * ambienceTailSpread));
    ambienceTail.setFeedback (0.0f);
    ambienceTail.setDamp (ambienceTailDamp);
    ambienceFilter.set (ambienceFilterCutoff, ambienceFilterResonance);
}

void OrganEngineV1OutputStage::setAmpModel (int model)
{
    switch (model)
    {
        case 0: outputMode = rotatingHorn; outputOn = true; break;
        case 1: outputMode = rotaryCabinet; outputOn = true; break;
        case 2: outputMode = staticCabinet; outputOn = true; break;
        case 3: outputOn = false; break;
        default: break;
    }
}

void OrganEngineV1OutputStage::getRotorPositions (float& horn, float& bass) const
{
    if (outputMode == rotaryCabinet)
    {
        horn = cabinet.hornLfoA.phase;
        bass = 1.0f - cabinet.bassLfo.phase;
    }
    else
    {
        horn = hornLfo.phase;
        bass = 1.0f - bassLfo.phase;
    }
}

void OrganEngineV1OutputStage::setTubeDrive (float x)
{
    tubeClip = tubeMaxClip - x;
    tubeSag = tubeSagPerDrive * x;
}

void OrganEngineV1OutputStage::setTubeEdge (float x)
{
    const float coefficient = std::exp (std::log (0.01f) / ((tubeEdgeMs - x) * sampleRate * 0.001f));
    tubeFollower.attackCoef = coefficient;
    tubeFollower.releaseCoef = coefficient;
}

void OrganEngineV1OutputStage::setSpeedControl (float x)
{
    speedControl = x;
    const float zone = speedZoneScale * x;
    rotorStopped = zone > stoppedAbove && zone < stoppedBelow;
    cabinet.setSpeedControl (x);
}

void OrganEngineV1OutputStage::setRotorTargets (float hornSlow, float hornFast, float bassSlow, float bassFast)
{
    const float zone = speedZoneScale * speedControl;
    if (zone < slowBelow)
    {
        hornTarget = hornSlow;
        bassTarget = bassSlow;
    }
    else if (zone > fastAbove)
    {
        hornTarget = hornFast;
        bassTarget = bassFast;
    }
}

void OrganEngineV1OutputStage::setMicDistance (float x)
{
    micDistance = x;
    cabinet.setMicDistance (x);
}

void OrganEngineV1OutputStage::setBalance (float x)
{
    hornBalance = std::min (2.0f * x, 1.0f);
    bassBalance = std::min (2.0f - 2.0f * x, 1.0f);
    cabinet.setBalance (hornBalance, bassBalance);
}

void OrganEngineV1OutputStage::setSpread (float x)
{
    spreadJ = 1.0f / std::max (2.0f, 1.0f + 1.5f * x);
    spreadKJ = 1.5f * x * spreadJ;
}

void OrganEngineV1OutputStage::setAmbience (float x)
{
    ambienceLevel = ambiencePerSlot * x;
    if (x == 0.0f)
    {
        for (auto& comb : ambienceCombs)
            comb.clear();
        ambienceTail.clear();
    }
}

void OrganEngineV1OutputStage::setVolume (float x)
{
    volume = x * x * ampGain;
}

void OrganEngineV1OutputStage::advanceRotors()
{
    if (! rotorStopped)
    {
        if (hornSpeed < hornTarget)
            hornSpeed += hornStep;
        if (bassSpeed < bassTarget)
            bassSpeed += 0.75f * bassStep;

        // Slow: the extra braking towards the slow speeds.
        if (speedControl < 0.25f)
        {
            if (hornSpeed > hornTarget)
                hornSpeed -= 0.85f * hornStep;
            if (bassSpeed > bassTarget)
                bassSpeed -= 1.33f * bassStep;
        }
        // Fast: a second step up.
        if (speedControl > 0.75f)
        {
            if (hornSpeed < hornTarget)
                hornSpeed += hornStep;
            if (bassSpeed < bassTarget)
                bassSpeed += bassStep;
        }
    }
    else
    {
        // Braking ends at a standstill: a rotor never turns backwards.
        if (hornSpeed > 0.0f)
            hornSpeed = std::max (0.0f, hornSpeed - 0.6f * hornStep);
        if (bassSpeed > 0.0f)
            bassSpeed = std::max (0.0f, bassSpeed - 0.5f * bassStep);
    }
}

void OrganEngineV1OutputStage::processRotatingHorn (float low, float high, float U, float V, float& L, float& R)
{
    // Bass rotor: a swept low-pass, a Doppler path and the cabinet delay.
    const float f = bassFilter.lowpass (low, 0.03f + 0.04f * std::fabs (V), 0.3f);
    const float fd = bassDoppler.process (f, 0.42f * V - 0.28f) * (0.9f * V + 0.3f);
    const float item = bassDelay.process (0.22f * low + f + fd);
    const float bassL = ((0.5f - 0.8f * V) * (item + fd) + 0.5f * item) * bassBalance;
    const float bassR = ((0.7f * V + 0.5f) * (item + fd) + 0.4f * item) * bassBalance;

    // Horn: two Doppler paths, band-limited, four mouths and an echo.
    float s = hornDopplerA.process (high, 0.08f - 0.225f * U) + hornDopplerB.process (high, 0.1f - 0.275f * U) + high;
    s -= hornHighPass.lowpass (s, 0.205f, 0.3f);
    const float W = hornLowPass.lowpass (s, 0.315f, 0.4f);
    const float e4 = 0.25f * hornEcho.process (W + hornFeedback);
    const float g = (U + 0.7f) * 0.75f;
    const float hornL = (hornMouths[0].process (W, 0.38f * U + 0.075f) + hornMouths[1].process (W, 0.18f * U + 0.065f) + W + e4)
                      * g * hornBalance;
    const float hornR = (hornMouths[2].process (W, 0.405f - 0.15f * U) + hornMouths[3].process (W, 0.185f * U + 0.39f) + W + e4)
                      * (1.1f - g) * hornBalance;
    hornFeedback = hornL + hornR;

    // Cabinet body, heard more as the mics move away.
    const float A = (hornR + hornL + bassR + bassL) * 0.6f;
    const float env = std::min (1.0f, 3.0f * bodyFollower.process (A));
    const float d = bodyFilters[0].lowpass (A, 0.0102f, 0.68f);
    const float c1 = bodyFilters[1].lowpass (A, 0.68f, 0.88f);
    const float b = bodyFilters[2].lowpass (A, 0.205f, 0.69f);
    const float t = bodyFilters[3].lowpass (A, 0.4712f, 0.78f);
    const float g2 = bodyFilters[4].lowpass (A, 0.044f, 0.8f);
    const float body = (0.76f * b + 0.65f * t + 0.42f * d + (1.4f - env) * c1) * micDistance;

    const float direct = 1.0f - micDistance;
    L = (hornL + bassL) * direct + env * g2 + body;
    R = (hornR + bassR) * direct + env * g2 + body;
}

void OrganEngineV1OutputStage::processStaticCabinet (float low, float high, float rumble, float& L, float& R)
{
    const float t = 0.65f * hornHighPass.lowpass (high, 0.205f, 0.7f) + 0.35f * low + 0.2f * rumble;
    const float e = hornEcho.process (t);
    const float env = std::min (1.0f, 3.0f * bodyFollower.process (t));
    const float o = bodyFilters[0].lowpass (t, 0.58f, 0.88f);
    const float m = bodyFilters[1].lowpass (t, 0.0122f, 0.75f);
    const float l = bodyFilters[2].lowpass (t, 0.185f, 0.5f);
    const float h = bodyFilters[3].lowpass (t, 0.321f, 0.5f);
    const float g2 = bodyFilters[4].lowpass (t, 0.044f, 0.85f);
    const float O = 0.75f * l + 0.15f * h + 0.4f * m + (1.4f - env) * o + env * g2;

    const float echo = (1.0f - micDistance) * e;
    L = O + echo;
    R = O - echo;
}

void OrganEngineV1OutputStage::process (float& left, float& right)
{
    float x = (left + right) * 0.5f;

    if (tubeOn)
    {
        const float lp = tubeFilter.lowpass (x);
        if (std::fabs (tubeLastOut) > tubeClip)
            x += lp;
        const float y = std::min (std::max (x, -tubeClip), tubeClip);
        tubeLastOut = y;
        const float e = tubeFollower.process (lp);
        x = std::max (tubeMinGain, 1.0f - e * e * tubeSag) * y * tubeMakeUp;
    }

    float L = x;
    float R = x;
    float u = 0.0f;
    float a = 0.0f;

    if (outputOn)
    {
        const float P = 0.5f * x;
        const float low = crossover.process (P);
        const float high = P - low;
        const float rumble = rumbleLevel * rumbleFilter.lowpass (P);

        advanceRotors();
        const float U = hornLfo.process (rotorHzPerSpeed * hornSpeed);
        const float V = bassLfo.process (rotorHzPerSpeed * bassSpeed);

        if (outputMode == staticCabinet)
            processStaticCabinet (low, high, rumble, L, R);
        else if (outputMode == rotaryCabinet)
            cabinet.process (x, L, R);
        else
            processRotatingHorn (low, high, U, V, L, R);

        if (ambienceLevel > 0.0f)
        {
            float sum = 0.0f;
            for (auto& comb : ambienceCombs)
                sum += comb.process (L + R);
            u = ambienceFilter.lowpass (sum) * ambienceLevel;
            a = ambienceTail.process (u);
        }
    }

    const float s = volumeSmoother.process (volume);
    const float mid = (a + R + u + L) * spreadJ;
    const float side = (a + R - u - L) * spreadKJ;
    left = (mid - side) * s;
    right = (mid + side) * s;
}
