#include "ui/controls/MeterScale.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace
{
constexpr int longestHoldSeconds = 10;
}

float meterLevelFromAmplitude (double amplitude, bool linearScale, float dbMin, float dbMax)
{
    auto value = (float) amplitude;
    float level = 0.0f;

    if (linearScale)
    {
        level = value;
    }
    else
    {
        if (! (dbMax > dbMin) || ! (value > 0.0f))
            return 0.0f;

        auto decibels = juce::jlimit (dbMin, dbMax, 20.0f * std::log10 (value));
        level = (decibels - dbMin) / (dbMax - dbMin);
    }

    return std::isnan (level) ? 0.0f : juce::jlimit (0.0f, 1.0f, level);
}

void MeterLevel::set (float newLevel)
{
    level = std::isnan (newLevel) ? 0.0f : juce::jlimit (0.0f, 1.0f, newLevel);
}

void MeterLevel::setFromAmplitude (double amplitude)
{
    set (meterLevelFromAmplitude (amplitude, linearScale, dbMinimum, dbMaximum));
}

int meterHoldLengthInPaints (int seconds, int refreshesPerSecond)
{
    auto rate = juce::jmax (1, refreshesPerSecond);
    return seconds > 0 ? juce::jmin (seconds, longestHoldSeconds) * rate : rate;
}
