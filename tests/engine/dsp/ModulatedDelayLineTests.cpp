#include "engine/dsp/ModulatedDelayLine.h"

#include <gtest/gtest.h>

// A ramp input makes linear interpolation exact, so the output reads back the
// age of the sample directly: output = current index - age.
TEST (ModulatedDelayLine, AgeOfTheOutputFollowsTheModulation)
{
    struct Case { int size; float m; float expectedAge; };
    const Case cases[] = {
        { 8, -0.5f, 7.0f },   // oldest sample in the ring
        { 8, 0.0f, 3.0f },    // about size / 2
        { 9, 0.0f, 3.5f },    // half-way between two samples
        { 8, 0.25f, 1.0f },
        { 8, 0.375f, 0.0f },  // (m + 0.5) * size = size - 1: the current input
        { 30, -0.35f, 24.5f },
        { 30, 0.1f, 11.0f },
        { 10, -0.13f, 5.3f },
    };

    for (const auto& c : cases)
    {
        ModulatedDelayLine line;
        line.resize (c.size);

        for (int call = 0; call < 4 * c.size; ++call)
        {
            const float output = line.process (static_cast<float> (call), c.m);
            if (call >= c.size)
            {
                ASSERT_NEAR (output, static_cast<float> (call) - c.expectedAge, 1.0e-3f)
                    << "size " << c.size << ", m " << c.m << ", call " << call;
            }
        }
    }
}

TEST (ModulatedDelayLine, ImpulseAtMinusHalfComesBackAfterSizeMinusOneCalls)
{
    ModulatedDelayLine line;
    line.resize (5);

    EXPECT_EQ (line.process (1.0f, -0.5f), 0.0f);
    for (int call = 1; call < 4; ++call)
        EXPECT_EQ (line.process (0.0f, -0.5f), 0.0f) << "call " << call;
    EXPECT_EQ (line.process (0.0f, -0.5f), 1.0f);
    EXPECT_EQ (line.process (0.0f, -0.5f), 0.0f);
}

TEST (ModulatedDelayLine, WithinTheLastSampleBeforePlusHalfReadsBlendNewestIntoOldest)
{
    ModulatedDelayLine line;
    line.resize (4);
    for (int call = 0; call < 10; ++call)
        line.process (static_cast<float> (call), 0.0f);

    // readOffset 3.5: half the newest (10) and half the oldest (7).
    EXPECT_NEAR (line.process (10.0f, 0.375f), 8.5f, 1.0e-5f);
}

TEST (ModulatedDelayLine, BothResizeFormsStartFromSilenceAtTheFirstRingPosition)
{
    ModulatedDelayLine fromEnd;
    ModulatedDelayLine fromStart;
    fromEnd.resize (6);
    fromStart.resizeFromStart (6);

    // Old contents must not survive a resize.
    for (int call = 0; call < 12; ++call)
    {
        fromEnd.process (1.0f, 0.0f);
        fromStart.process (1.0f, 0.0f);
    }
    fromEnd.resize (6);
    fromStart.resizeFromStart (6);

    EXPECT_EQ (fromEnd.writePos, 1);
    EXPECT_EQ (fromStart.writePos, 1);
    for (int call = 0; call < 5; ++call)
    {
        const float x = static_cast<float> (call + 1);
        EXPECT_EQ (fromEnd.process (x, -0.5f), 0.0f) << "call " << call;
        EXPECT_EQ (fromStart.process (x, -0.5f), 0.0f) << "call " << call;
    }
}
