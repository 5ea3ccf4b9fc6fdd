/*
 * Checks the ring modulator's gain curve, carrier speed and idle behaviour by setting the
 * carrier's phase and increment directly and reading the scaled stereo samples back. The expected
 * gains trace a triangle carrier, read after the phase advances, whose gain runs from 1 - depth at
 * the ends to 1 in the middle.
 */
#include "engine/effects/RingModulator.h"

#include <gtest/gtest.h>

// At full depth the carrier's ends (phase 0 or 1) invert the signal and its
// middle (phase 0.5) passes it unchanged.
TEST (RingModulator, FullDepthSignFollowsTheCarrierPhase)
{
    struct Case { float phase; float increment; float gain; };
    // Each case adds the increment before the gain is read: 0.25 + 0.25 lands on the middle and
    // passes at gain 1, 0.5 + 0.25 sits half way down the slope where depth 2 gives 1 - 2 x 0.5 =
    // 0, and 0.75 + 0.25 reaches the end at -1.
    const Case cases[] = { { 0.0f, 0.0f, -1.0f }, { 0.75f, 0.25f, -1.0f }, { 0.25f, 0.25f, 1.0f }, { 0.5f, 0.25f, 0.0f } };

    for (const auto& c : cases)
    {
        RingModulator ring (44100.0f);
        ring.setDepth (2.0f);
        ring.lfo.phase = c.phase;
        ring.lfo.increment = c.increment;

        float left = 0.5f;
        float right = -0.25f;
        ring.process (left, right);
        EXPECT_FLOAT_EQ (left, 0.5f * c.gain) << "phase " << c.phase << " + " << c.increment;
        EXPECT_FLOAT_EQ (right, -0.25f * c.gain) << "phase " << c.phase << " + " << c.increment;
    }
}

// The carrier runs at rate x 800 Hz and swings the gain between 1 - depth
// and 1.
TEST (RingModulator, CarrierFrequencyAndDepth)
{
    struct Case { float sampleRate; float rate; float depth; int cyclesPerSecond; };
    // Rates 0.1, 0.5 and 4 give 80, 400 and 3200 carrier cycles over one second of samples, each
    // counted as a drop of the phase.
    const Case cases[] = { { 44100.0f, 0.1f, 2.0f, 80 }, { 48000.0f, 0.5f, 0.25f, 400 }, { 44100.0f, 4.0f, 1.0f, 3200 } };

    for (const auto& c : cases)
    {
        RingModulator ring (c.sampleRate);
        ring.setRate (c.rate);
        ring.setDepth (c.depth);

        int wraps = 0;
        float previousPhase = 0.0f;
        float lowest = 2.0f;
        float highest = -2.0f;
        for (int n = 0; n < static_cast<int> (c.sampleRate); ++n)
        {
            float left = 1.0f;
            float right = 1.0f;
            ring.process (left, right);
            lowest = std::min (lowest, left);
            highest = std::max (highest, left);
            wraps += ring.lfo.phase < previousPhase ? 1 : 0;
            previousPhase = ring.lfo.phase;
        }

        SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, rate " << c.rate);
        EXPECT_NEAR (wraps, c.cyclesPerSecond, 1);
        // A sample rarely lands on the carrier's exact end, so the allowance grows with the phase
        // step per sample (cycles over sample rate) times the triangle's slope of 2 and the depth.
        EXPECT_NEAR (lowest, 1.0f - c.depth, 0.01f * c.depth + 2.0f * c.cyclesPerSecond / c.sampleRate * c.depth);
        EXPECT_NEAR (highest, 1.0f, 2.0f * c.cyclesPerSecond / c.sampleRate * c.depth);
    }
}

TEST (RingModulator, StartsAt4kHzAndIdlesAtATinyRate)
{
    RingModulator ring (48000.0f);
    EXPECT_FLOAT_EQ (ring.lfo.increment, 4000.0f / 48000.0f);
    EXPECT_EQ (ring.depth, 0.5f);

    ring.setRate (0.001f);
    float left = 0.7f;
    float right = -0.7f;
    ring.process (left, right);
    EXPECT_EQ (left, 0.7f);
    EXPECT_EQ (right, -0.7f);
    EXPECT_EQ (ring.lfo.phase, 0.0f);
}
