/*
 * Checks the spring reverb's comb lines, their feedback and damping settings, the limit on the
 * added signal and how the tail dies or is cleared. Each test drives processSample through wetOf,
 * which reads the added reverb off the right channel and checks that the left channel carries the
 * same amount on top of the dry input.
 */
#include "engine/effects/SpringReverb.h"
#include "engine/EngineRandom.h"
#include "engine/dsp/NoiseSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
    // Added reverb of one input sample (given on the left, right 0); the same
    // signal goes to both channels.
    float wetOf (SpringReverb& reverb, float input)
    {
        float left = input;
        float right = 0.0f;
        reverb.processSample (left, right);
        // The right channel enters at 0, so its output is the wet signal alone; the left must
        // differ from its input by exactly that amount.
        EXPECT_EQ (left, input + right);
        return right;
    }

    // Peak wet level over the given number of silent input samples, that is the tail left from
    // earlier input.
    float tailPeak (SpringReverb& reverb, int samples)
    {
        float peak = 0.0f;
        for (int n = 0; n < samples; ++n)
            peak = std::max (peak, std::fabs (wetOf (reverb, 0.0f)));
        return peak;
    }
}

// Each comb holds twice its delay and uses half: the shortest one answers an
// impulse first, after its length.
TEST (SpringReverb, CombsDelayByHalfTheirCapacity)
{
    struct Case
    {
        float sampleRate;
        int shortestLength;
        int longestCapacity;
    };

    for (const Case& c : { Case { 44100.0f, 44, 5997 }, Case { 48000.0f, 48, 6528 } })
    {
        SpringReverb reverb (c.sampleRate);
        EXPECT_EQ (reverb.getLine (15).capacity, c.longestCapacity);
        for (int i = 0; i < SpringReverb::lineCount; ++i)
            EXPECT_EQ (reverb.getLine (i).length, reverb.getLine (i).capacity / 2) << i;

        int first = -1;
        // The impulse goes in at sample 0; the first sample whose wet part passes 1e-5 marks the
        // shortest comb's delay, 44 at 44.1 kHz and 48 at 48 kHz.
        for (int n = 0; n < 1000 && first < 0; ++n)
            if (std::fabs (wetOf (reverb, n == 0 ? 1.0f : 0.0f)) > 1.0e-5f)
                first = n;
        EXPECT_EQ (first, c.shortestLength) << c.sampleRate;
    }
}

TEST (SpringReverb, DecayAndDampSetTheCombLoops)
{
    struct Case
    {
        float x;
        float feedback;     // lines 0..11
        float lastFeedback; // lines 12..15
        float damp;
    };

    for (const Case& c : { Case { 0.0f, 0.9f, 0.846f, 0.5f }, Case { 0.5f, 0.94f, 0.8836f, 0.6f }, Case { 1.0f, 0.98f, 0.9212f, 0.7f } })
    {
        SpringReverb reverb (44100.0f);
        reverb.setDecay (c.x);
        reverb.setDamp (c.x);
        for (int i = 0; i < SpringReverb::lineCount; ++i)
        {
            EXPECT_FLOAT_EQ (reverb.getLine (i).feedback, i < 12 ? c.feedback : c.lastFeedback) << c.x << ", line " << i;
            EXPECT_FLOAT_EQ (reverb.getLine (i).damp, c.damp) << c.x << ", line " << i;
            EXPECT_FLOAT_EQ (reverb.getLine (i).undamp, 1.0f - c.damp) << c.x << ", line " << i;
        }
    }

    // The constructed unit is the one at the middle settings.
    SpringReverb reverb (44100.0f);
    EXPECT_FLOAT_EQ (reverb.getLine (0).feedback, 0.94f);
    EXPECT_FLOAT_EQ (reverb.getLine (15).feedback, 0.8836f);
    EXPECT_FLOAT_EQ (reverb.getLine (7).damp, 0.6f);
}

TEST (SpringReverb, AddedSignalIsLimitedToPlusMinusTwo)
{
    SpringReverb reverb (44100.0f);
    reverb.setLevel (1.0f);
    reverb.setDecay (1.0f);
    EngineRandom random;
    NoiseSource noise (random);

    float peak = 0.0f;
    for (int n = 0; n < 50000; ++n)
    {
        const float w = wetOf (reverb, noise.process (1000.0f));
        ASSERT_LE (std::fabs (w), 2.0f) << n;
        peak = std::max (peak, std::fabs (w));
    }
    // Exactly 2 shows that the loud noise at full decay drives the wet signal into the limit
    // rather than merely staying under it.
    EXPECT_EQ (peak, 2.0f);
}

// With level 0 only the tail of earlier input sounds, then nothing.
TEST (SpringReverb, ZeroLevelLeavesOnlyTheDyingTail)
{
    SpringReverb reverb (44100.0f);
    reverb.setLevel (1.0f);
    EngineRandom random;
    NoiseSource noise (random);
    for (int n = 0; n < 20000; ++n)
        wetOf (reverb, noise.process (0.5f));

    reverb.setLevel (0.0f);
    float early = 0.0f;
    for (int n = 0; n < 2000; ++n)
        early = std::max (early, std::fabs (wetOf (reverb, noise.process (0.5f))));
    EXPECT_GT (early, 0.01f);

    // Ten seconds of input at level 0 let the tail decay below 1e-6 while the fresh input adds
    // nothing.
    for (int n = 0; n < 10 * 44100; ++n)
        wetOf (reverb, noise.process (0.5f));
    float late = 0.0f;
    for (int n = 0; n < 44100; ++n)
        late = std::max (late, std::fabs (wetOf (reverb, noise.process (0.5f))));
    EXPECT_LT (late, 1.0e-6f);
}

TEST (SpringReverb, ClearSilencesTheTailAtOnce)
{
    SpringReverb reverb (44100.0f);
    reverb.setLevel (1.0f);
    EngineRandom random;
    NoiseSource noise (random);
    for (int n = 0; n < 20000; ++n)
        wetOf (reverb, noise.process (0.5f));
    ASSERT_GT (tailPeak (reverb, 1000), 0.01f);

    reverb.clear();
    EXPECT_LT (tailPeak (reverb, 20000), 1.0e-6f);
}
