#pragma once

#include <cmath>

// Follows the magnitude of a signal with separate attack and release times
// (each the time to close 99 % of a step). A tiny offset on the input keeps the
// envelope from decaying into denormals.
class EnvelopeFollower
{
public:
    // sampleRate stays 0 until the owner sets it; call setTimes after that.
    EnvelopeFollower() = default;

    EnvelopeFollower (float sampleRate, float attackMs, float releaseMs, float initial);

    // Both coefficients again, from the stored sampleRate.
    void setTimes (float attackMs, float releaseMs);

    float process (float x)
    {
        const float v = std::fabs (x) + denormalGuard;
        lastInput = v;
        envelope = (envelope - v) * (envelope < v ? attackCoef : releaseCoef) + v;
        return envelope;
    }

    float envelope = 0.0f;
    float lastInput = 0.0f;
    float attackCoef = 0.0f;
    float releaseCoef = 0.0f;
    float sampleRate = 0.0f;

private:
    static constexpr float denormalGuard = 1.0e-8f;
};
