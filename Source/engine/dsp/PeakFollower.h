#pragma once

#include <cmath>

// Peak meter ballistics: jumps up to a new peak at once and falls back with
// the time constant of the fall time.
class PeakFollower
{
public:
    // The value closes 99 % of its way down to a lower input in fallMs.
    void prepare (float sampleRateToUse, float fallMs);

    float process (float x)
    {
        const float magnitude = std::fabs (x);
        if (magnitude > value)
            value = magnitude;
        else
            value = (value - magnitude) * coefficient + magnitude;
        return value;
    }

    float sampleRate = 0.0f;
    float value = 0.0f;
    float coefficient = 0.0f;
};
