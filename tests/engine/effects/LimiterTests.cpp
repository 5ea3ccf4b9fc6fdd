#include "engine/effects/Limiter.h"

#include "engine/dsp/TimeConstant.h"

#include <gtest/gtest.h>

namespace
{
    // Feeds a steady sum (split evenly over both channels) until the
    // envelope has settled and returns the gain applied to it.
    float settledGain (Limiter& limiter, float sum)
    {
        float left = 0.0f;
        for (int n = 0; n < 5 * 44100; ++n)
        {
            left = 0.5f * sum;
            float right = 0.5f * sum;
            limiter.process (left, right);
        }
        return left / (0.5f * sum);
    }

    void setUnityGains (Limiter& limiter)
    {
        limiter.setInputGain (0.5f);
        limiter.setOutputGain (0.5f);
    }
}

// With unity gains the envelope of the sum is held at the ratio: below it
// nothing changes, above it the gain is ratio / envelope.
TEST (Limiter, SteadySumIsHeldAtTheRatio)
{
    struct Case { int choice; float sum; float gain; };
    const Case cases[] = {
        { 0, 0.4f, 1.0f }, { 0, 1.0f, 0.4999975f }, { 1, 1.0f, 0.25f }, { 2, 0.5f, 0.25f },
        { 3, 1.0f, 1.0f / 12.0f }, { 3, 0.05f, 1.0f },
        { 4, 1.0f, 1.0f / 12.0f },  // the parameter's top value: the last choice
        { 9, 1.0f, 1.0f / 12.0f }, { -1, 1.0f, 0.4999975f },
    };

    for (const auto& c : cases)
    {
        Limiter limiter (44100.0f);
        setUnityGains (limiter);
        limiter.setRatioChoice (c.choice);
        EXPECT_NEAR (settledGain (limiter, c.sum), c.gain, 1.0e-5f) << "choice " << c.choice << ", sum " << c.sum;
        // The single-precision follower stalls within about 1.4e-5 of a steady input.
        const float levelRatio = c.sum / limiter.ratio;
        EXPECT_NEAR (limiter.lastRatio.load(), levelRatio, 2.0e-5f * levelRatio);
    }
}

TEST (Limiter, GainsScaleTheDetectorAndTheOutput)
{
    Limiter limiter (44100.0f);
    limiter.setRatio (0.5f);
    limiter.setInputGain (1.0f);   // x 2: a sum of 0.4 is detected as 0.8
    limiter.setOutputGain (0.25f); // x 0.5
    // 0.8 held to 0.5 gives 0.625, times the output and the input gain.
    EXPECT_NEAR (settledGain (limiter, 0.4f), 0.625f * 0.5f * 2.0f, 1.0e-4f);
}

// The meter shows what the limiter takes away: nothing before any sound,
// in silence or below the ratio, and 1 - gain while it holds the level down.
TEST (Limiter, GainReductionIsWhatTheGainTakesAway)
{
    Limiter fresh (44100.0f);
    EXPECT_EQ (fresh.getGainReduction(), 0.0f);

    struct Case { float sum; };
    for (const Case c : { Case { 0.0f }, Case { 0.1f }, Case { 0.5f }, Case { 1.0f }, Case { 2.0f } })
    {
        Limiter limiter (44100.0f);
        setUnityGains (limiter);
        limiter.setRatioChoice (1);   // 4:1, held at 0.25
        const float gain = c.sum > 0.0f ? settledGain (limiter, c.sum) : 1.0f;

        if (c.sum == 0.0f)
            for (int n = 0; n < 44100; ++n)
            {
                float left = 0.0f, right = 0.0f;
                limiter.process (left, right);
            }

        EXPECT_NEAR (limiter.getGainReduction(), 1.0f - gain, 1.0e-4f) << "sum " << c.sum;
        EXPECT_GE (limiter.getGainReduction(), 0.0f);
        EXPECT_LT (limiter.getGainReduction(), 1.0f);
    }

    Limiter limiting (44100.0f);
    setUnityGains (limiting);
    settledGain (limiting, 1.0f);
    ASSERT_GT (limiting.getGainReduction(), 0.5f);
    limiting.clearGainReduction();
    EXPECT_EQ (limiting.getGainReduction(), 0.0f);
}

TEST (Limiter, RatioAtOrBelowZeroMeansNoLimiting)
{
    for (float r : { 0.0f, -0.5f })
    {
        Limiter limiter (44100.0f);
        setUnityGains (limiter);
        limiter.setRatio (r);
        EXPECT_EQ (limiter.ratio, 1.0f);
        EXPECT_NEAR (settledGain (limiter, 0.9f), 1.0f, 1.0e-6f);
    }
}

TEST (Limiter, AttackAndReleaseKeepEachOther)
{
    Limiter limiter (48000.0f);
    EXPECT_EQ (limiter.follower.attackCoef, timeConstant (50.0f, 48000.0f));
    EXPECT_EQ (limiter.follower.releaseCoef, timeConstant (1000.0f, 48000.0f));

    limiter.setAttack (7.0f);
    limiter.setRelease (300.0f);
    EXPECT_EQ (limiter.follower.attackCoef, timeConstant (7.0f, 48000.0f));
    EXPECT_EQ (limiter.follower.releaseCoef, timeConstant (300.0f, 48000.0f));

    limiter.setAttack (120.0f);
    EXPECT_EQ (limiter.follower.releaseCoef, timeConstant (300.0f, 48000.0f));
}
