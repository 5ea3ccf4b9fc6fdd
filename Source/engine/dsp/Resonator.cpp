#include "engine/dsp/Resonator.h"

#include <cmath>

namespace
{
    constexpr float pi = 3.14159265358979f;
    constexpr float radiusMargin = 0.99f;
}

Resonator::Resonator (float frequencyToUse, float radiusToUse)
    : frequency (frequencyToUse), radius (radiusToUse)
{
    update();
}

void Resonator::update()
{
    theta = frequency * pi;
    r = radius * radiusMargin;
    b0 = 1.0f - r;
    b2 = -(1.0f - r) * r;
    a1 = -2.0f * r * std::cos (theta);
    a2 = r * r;
}

void Resonator::setRadius (float newRadius)
{
    radius = newRadius;
    update();
}

void Resonator::setFrequency (float newFrequency)
{
    frequency = newFrequency;
    update();
}
