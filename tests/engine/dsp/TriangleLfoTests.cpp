#include "engine/dsp/TriangleLfo.h"

#include "engine/dsp/LfoPhase.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (TriangleLfo, QuarterCycleStepsVisitPeakZeroTroughZero)
{
    TriangleLfo lfo (4.0f);
    lfo.setRate (1.0f);
    ASSERT_EQ (lfo.increment, 0.25f);

    const float expected[] = { 0.5f, 0.0f, -0.5f, 0.0f, 0.5f, 0.0f, -0.5f, 0.0f };
    for (float value : expected)
    {
        EXPECT_EQ (lfo.process(), value);
        EXPECT_EQ (lfo.output, value);
    }
}

TEST (TriangleLfo, RateSetsThePeriodAndTheWaveStaysWithinHalfUnit)
{
    struct Case { float sampleRate; float hz; };
    const Case cases[] = { { 48000.0f, 100.0f }, { 44100.0f, 6.87f }, { 44100.0f, 0.8f }, { 96000.0f, 7.0f } };
    constexpr int cycles = 10;

    for (const auto& c : cases)
    {
        TriangleLfo lfo (c.sampleRate);

        // An extra half cycle keeps the last upward crossing off the edge.
        const int samples = static_cast<int> (c.sampleRate * (cycles + 0.5f) / c.hz);
        int upwardCrossings = 0;
        float previous = lfo.process (c.hz);
        EXPECT_GT (previous, 0.0f) << "rises first";

        for (int n = 1; n < samples; ++n)
        {
            const float value = lfo.process (c.hz);
            ASSERT_LE (std::abs (value), 0.5f);
            if (previous < 0.0f && value >= 0.0f)
                ++upwardCrossings;
            previous = value;
        }
        EXPECT_EQ (upwardCrossings, cycles) << c.hz << " Hz at " << c.sampleRate;
    }
}

TEST (LfoPhase, SetRateGivesTheSameIncrementAsTheTriangle)
{
    LfoPhase phase (44100.0f);
    TriangleLfo lfo (44100.0f);
    phase.setRate (6.87f);
    lfo.setRate (6.87f);

    EXPECT_EQ (phase.phase, 0.0f);
    EXPECT_EQ (phase.increment, lfo.increment);
}
