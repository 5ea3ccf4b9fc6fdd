#include "engine/dsp/OnePoleFilter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (OnePoleFilter, StepResponseApproachesOneByPowersOfThePole)
{
    struct Case { float cutoffHz; float sampleRate; };
    const Case cases[] = { { 10.0f, 44100.0f }, { 800.0f, 48000.0f }, { 0.4f, 44100.0f }, { 5000.0f, 96000.0f } };

    for (const auto& c : cases)
    {
        OnePoleFilter filter (c.cutoffHz, c.sampleRate);
        const double pole = std::exp (-2.0 * 3.14159265358979323846 * c.cutoffHz / c.sampleRate);
        EXPECT_NEAR (filter.pole, pole, 1.0e-6) << c.cutoffHz << " Hz";

        for (int n = 0; n < 2000; ++n)
        {
            const float y = filter.process (1.0f);
            ASSERT_NEAR (y, 1.0 - std::pow (pole, n + 1), 2.0e-5) << c.cutoffHz << " Hz, n " << n;
            ASSERT_EQ (filter.lastOutput, y);
        }
    }
}

TEST (OnePoleFilter, SetCutoffRetunesAndClearsTheState)
{
    OnePoleFilter filter (10.0f, 44100.0f);
    for (int n = 0; n < 1000; ++n)
        filter.process (1.0f);

    filter.setCutoff (1000.0f, 48000.0f);
    const OnePoleFilter fresh (1000.0f, 48000.0f);
    EXPECT_EQ (filter.pole, fresh.pole);
    EXPECT_EQ (filter.process (0.5f), fresh.b0 * 0.5f);
}

TEST (OnePoleFilter, DecayingOutputStaysClearOfDenormals)
{
    OnePoleFilter filter (1000.0f, 44100.0f);
    filter.process (1.0f);
    float y = 1.0f;
    for (int n = 0; n < 200000; ++n)
        y = filter.process (0.0f);

    EXPECT_EQ (std::fpclassify (y), FP_NORMAL);
    EXPECT_LT (y, 1.0e-6f);
}
