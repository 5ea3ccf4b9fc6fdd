#pragma once

#include <memory>

// Feedback comb with a one-pole low-pass in the loop: each echo returns
// `length` samples later, scaled by feedback and dulled by damp.
class CombFilter
{
public:
    // New zeroed buffer of n samples, length n, no feedback, no damping.
    // dampState is left as it is.
    void resize (int n);

    void setFeedback (float g) { feedback = g; }

    void setDamp (float d)
    {
        damp = d;
        undamp = 1.0f - d;
    }

    // Silences the loop buffer.
    void clear();

    float process (float x)
    {
        const float out = buffer[pos];
        lastOutput = out;

        dampState = dampState * damp + out * undamp;
        buffer[pos] = dampState * feedback + x;

        if (++pos >= length)
            pos = 0;
        return out;
    }

    int pos = 0;
    int capacity = 0;
    int length = 0;
    std::unique_ptr<float[]> buffer;
    float feedback = 0.0f;
    float dampState = 0.0f;
    float damp = 0.0f;
    float undamp = 1.0f; // always 1 - damp
    float lastOutput = 0.0f;
};
