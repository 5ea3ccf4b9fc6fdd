#include "engine/dsp/OnePoleFilter.h"

#include <cmath>

namespace
{
    constexpr float twoPi = 6.28318530717959f;
}

OnePoleFilter::OnePoleFilter (float cutoffHz, float sampleRate)
{
    setCutoff (cutoffHz, sampleRate);
}

void OnePoleFilter::setCutoff (float cutoffHz, float sampleRate)
{
    pole = std::exp (-twoPi * cutoffHz / sampleRate);
    b0 = 1.0f - pole;
    a1 = -pole;
    y1 = 0.0f;
}
