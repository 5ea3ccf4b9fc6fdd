#pragma once

#include <cmath>

// Per-sample coefficient with which a one-pole follower closes 99 % of a step
// in `ms` milliseconds: after sampleRate * ms / 1000 samples the remaining
// distance is 0.01 of the step.
inline float timeConstant (float ms, float sampleRate)
{
    const float samplesToClose = sampleRate * ms / 1000.0f;
    return std::exp (std::log (0.01f) / samplesToClose);
}
