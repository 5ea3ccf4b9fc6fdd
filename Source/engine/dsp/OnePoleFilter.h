#pragma once

// One-pole low-pass: y = (1 - pole) x + pole y[n-1], pole = exp(-2 pi fc / fs).
// The stored state carries a tiny offset so a decaying output never turns
// denormal.
class OnePoleFilter
{
public:
    OnePoleFilter (float cutoffHz, float sampleRate);

    // New coefficients for the owner's sample rate; clears the state.
    void setCutoff (float cutoffHz, float sampleRate);

    float process (float x)
    {
        const float y = b0 * x - a1 * y1;
        lastOutput = y;
        y1 = y + denormalGuard;
        return y;
    }

    // The same step without the denormal offset on the state, for owners that
    // rely on flushed denormals and need the bare recurrence.
    float processWithoutGuard (float x)
    {
        const float y = b0 * x - a1 * y1;
        lastOutput = y;
        y1 = y;
        return y;
    }

    float b0 = 1.0f;
    float a1 = 0.0f;
    float y1 = 0.0f; // previous output plus denormalGuard
    float pole = 0.0f;
    float lastOutput = 0.0f;

private:
    static constexpr float denormalGuard = 1.0e-8f;
};
