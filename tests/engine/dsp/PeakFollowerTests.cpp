#include "engine/dsp/PeakFollower.h"

#include <gtest/gtest.h>

TEST (PeakFollower, JumpsToEachNewPeakMagnitude)
{
    PeakFollower meter;
    meter.prepare (44100.0f, 1000.0f);
    EXPECT_EQ (meter.value, 0.0f);

    EXPECT_EQ (meter.process (0.25f), 0.25f);
    EXPECT_EQ (meter.process (-0.75f), 0.75f);
    EXPECT_LT (meter.process (0.5f), 0.75f);
    EXPECT_EQ (meter.process (-1.5f), 1.5f);
}

TEST (PeakFollower, FallsNinetyNinePercentOfTheWayInTheFallTime)
{
    struct Case { float sampleRate; float fallMs; float floor; };
    const Case cases[] = { { 44100.0f, 1000.0f, 0.0f }, { 48000.0f, 3000.0f, 0.0f }, { 48000.0f, 100.0f, 0.5f } };

    for (const auto& c : cases)
    {
        PeakFollower meter;
        meter.prepare (c.sampleRate, c.fallMs);
        meter.process (1.0f);

        const int fallSamples = static_cast<int> (c.sampleRate * c.fallMs / 1000.0f);
        for (int n = 0; n < fallSamples; ++n)
            meter.process (-c.floor);

        EXPECT_NEAR (meter.value, c.floor + 0.01f * (1.0f - c.floor), 2.0e-4f) << c.fallMs << " ms to " << c.floor;
    }
}

TEST (PeakFollower, PrepareRestartsFromSilence)
{
    PeakFollower meter;
    meter.prepare (44100.0f, 1000.0f);
    meter.process (0.9f);

    meter.prepare (48000.0f, 3000.0f);
    EXPECT_EQ (meter.value, 0.0f);
    EXPECT_EQ (meter.sampleRate, 48000.0f);
}
