#include "engine/dsp/EnvelopeFollower.h"

#include "engine/dsp/TimeConstant.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    int samplesIn (float ms, float sampleRate)
    {
        return static_cast<int> (std::lround (sampleRate * ms / 1000.0f));
    }
}

// Attack and release each close 99 % of a step in their own time, on either
// polarity of the input.
TEST (EnvelopeFollower, AttackAndReleaseCloseTheStepInTheirTimes)
{
    struct Case { float sampleRate; float attackMs; float releaseMs; };
    const Case cases[] = { { 44100.0f, 1.0f, 400.0f }, { 48000.0f, 40.0f, 220.0f }, { 96000.0f, 150.0f, 10.0f } };

    for (const auto& c : cases)
    {
        EnvelopeFollower follower (c.sampleRate, c.attackMs, c.releaseMs, 0.0f);

        const int attackSamples = samplesIn (c.attackMs, c.sampleRate);
        for (int n = 0; n < attackSamples; ++n)
        {
            const float env = follower.process (n % 2 == 0 ? 1.0f : -1.0f);
            if (n == attackSamples * 9 / 10)
            {
                EXPECT_LT (env, 0.985f) << "attack " << c.attackMs << " ms closed too early";
            }
        }
        EXPECT_NEAR (follower.envelope, 0.99f, 1.0e-3f) << "attack " << c.attackMs << " ms";

        for (int n = 0; n < 10 * attackSamples; ++n)
            follower.process (1.0f);

        const int releaseSamples = samplesIn (c.releaseMs, c.sampleRate);
        for (int n = 0; n < releaseSamples; ++n)
            follower.process (0.0f);
        EXPECT_NEAR (follower.envelope, 0.01f, 1.0e-3f) << "release " << c.releaseMs << " ms";
    }
}

TEST (EnvelopeFollower, StartsAtTheInitialValue)
{
    EnvelopeFollower follower (44100.0f, 10.0f, 100.0f, 0.5f);
    EXPECT_EQ (follower.envelope, 0.5f);
    EXPECT_EQ (follower.lastInput, 0.5f);

    // Input at the initial level leaves it there (up to the denormal guard).
    EXPECT_NEAR (follower.process (-0.5f), 0.5f, 1.0e-7f);
}

TEST (EnvelopeFollower, SetTimesUsesTheStoredSampleRate)
{
    EnvelopeFollower follower;
    EXPECT_EQ (follower.sampleRate, 0.0f);

    follower.sampleRate = 48000.0f;
    follower.setTimes (5.0f, 250.0f);
    EXPECT_EQ (follower.attackCoef, timeConstant (5.0f, 48000.0f));
    EXPECT_EQ (follower.releaseCoef, timeConstant (250.0f, 48000.0f));
}

TEST (EnvelopeFollower, DecayingEnvelopeStaysClearOfDenormals)
{
    EnvelopeFollower follower (44100.0f, 1.0f, 5.0f, 1.0f);
    float env = 1.0f;
    for (int n = 0; n < 200000; ++n)
        env = follower.process (0.0f);

    EXPECT_EQ (std::fpclassify (env), FP_NORMAL);
    EXPECT_LT (env, 1.0e-6f);
}
