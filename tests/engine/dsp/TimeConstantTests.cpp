#include "engine/dsp/TimeConstant.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TimeConstant, StepIsNinetyNinePercentClosedAfterTheGivenTime)
{
    struct Case { float sampleRate; float ms; };
    const Case cases[] = { { 44100.0f, 1.0f }, { 48000.0f, 10.0f }, { 96000.0f, 0.5f }, { 44100.0f, 400.0f }, { 48000.0f, 3000.0f } };

    for (const auto& c : cases)
    {
        const float coefficient = timeConstant (c.ms, c.sampleRate);
        const double samples = std::round (c.sampleRate * c.ms / 1000.0);
        const double remaining = std::pow (static_cast<double> (coefficient), samples);
        EXPECT_NEAR (remaining, 0.01, 2.5e-4) << c.sampleRate << " Hz, " << c.ms << " ms";
    }
}

TEST (TimeConstant, ZeroTimeFollowsInstantly)
{
    EXPECT_EQ (timeConstant (0.0f, 44100.0f), 0.0f);
}
