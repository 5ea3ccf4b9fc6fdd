#include "engine/effects/Overdrive.h"

#include "BlockRendering.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>

TEST (Overdrive, ClipCurveAtItsPoints)
{
    struct Case { float in; float out; };
    const Case cases[] = { { 0.0f, 0.0f }, { 0.5f, 0.735f }, { -0.5f, -0.735f }, { 0.99f, 0.9702f },
                           { 1.0f, 0.97f }, { 1.0001f, 1.0f }, { 7.0f, 1.0f }, { -1.0f, -1.0f }, { -3.0f, -1.0f } };

    for (const auto& c : cases)
        EXPECT_NEAR (Overdrive::clip (c.in), c.out, 1.0e-6f) << c.in;
}

TEST (Overdrive, DriveSetsGainsAndSmoother)
{
    struct Case { float sampleRate; float drive; float preGain; float level; float maxBoost; float envelopeGain; float cutoff; };
    const Case cases[] = {
        { 44100.0f, 0.25f, 1.09375f, 0.7875f, 1.6f, 7.0f, 0.9f },
        { 44100.0f, 0.5f, 2.125f, 0.675f, 2.2f, 10.0f, 0.8f },
        { 44100.0f, 1.0f, 6.25f, 0.45f, 2.5f, 10.0f, 0.6f },
        { 48000.0f, 1.0f, 6.25f, 0.45f, 2.5f, 10.0f, 0.55125f },
        { 22050.0f, 0.5f, 2.125f, 0.675f, 2.2f, 10.0f, 0.9999f }, // clamped
    };

    for (const auto& c : cases)
    {
        Overdrive overdrive (c.sampleRate);
        overdrive.setDrive (c.drive);
        SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, drive " << c.drive);
        EXPECT_TRUE (overdrive.enabled);
        EXPECT_FLOAT_EQ (overdrive.preGain, c.preGain);
        EXPECT_FLOAT_EQ (overdrive.level, c.level);
        EXPECT_FLOAT_EQ (overdrive.maxBoost, c.maxBoost);
        EXPECT_FLOAT_EQ (overdrive.envelopeGain, c.envelopeGain);
        EXPECT_FLOAT_EQ (overdrive.smoother.cutoff, c.cutoff);
        EXPECT_FLOAT_EQ (overdrive.smoother.feedback, 0.6f * c.drive / (1.0f - c.cutoff) + 0.6f * c.drive);
    }
}

// Steady input: the envelope settles at |x| x envelopeGain, the boost is
// what is left of maxBoost above it, and the level acts twice around the
// smoother (whose gain at DC is 1).
TEST (Overdrive, SteadyInputSettlesOnBoostClipAndLevel)
{
    struct Case { float drive; float in; float out; };
    const Case cases[] = {
        { 1.0f, 0.5f, 0.2025f },            // clipped to full scale: 0.45^2
        { 0.5f, 0.01f, 0.03914724f },       // quiet: boosted by 2.1
        { 0.25f, 0.05f, 0.08061719f },      // boosted by 1.25
        { 0.25f, -0.3f, -0.33410312f },     // loud: no boost
    };

    for (const auto& c : cases)
    {
        Overdrive overdrive (44100.0f);
        overdrive.setDrive (c.drive);
        float out = 0.0f;
        for (int n = 0; n < 3 * 44100; ++n)
            out = overdrive.process (c.in);
        EXPECT_NEAR (out, c.out, 2.0e-6f) << "drive " << c.drive << ", input " << c.in;
    }
}

TEST (Overdrive, ZeroDriveSwitchesOutAndForgets)
{
    Overdrive overdrive (44100.0f);
    EXPECT_FALSE (overdrive.enabled); // off from construction
    EXPECT_EQ (overdrive.process (0.37f), 0.37f);

    overdrive.setFeedback (1.0f);
    overdrive.setDrive (0.8f);
    for (int n = 0; n < 1000; ++n)
        overdrive.process (std::sin (0.03f * static_cast<float> (n)));
    ASSERT_NE (overdrive.lastOutput, 0.0f);

    overdrive.setDrive (0.0f);
    EXPECT_FALSE (overdrive.enabled);
    EXPECT_EQ (overdrive.follower.envelope, 0.0f);
    EXPECT_EQ (overdrive.follower.lastInput, 0.0f);
    EXPECT_EQ (overdrive.lastOutput, 0.0f);
    for (float x : { -0.9f, 0.0f, 0.25f, 1.5f })
        EXPECT_EQ (overdrive.process (x), x);
}

// Blocks give process's samples, with and without tube feedback (without
// it a sample does not wait for the last one's output), as the drive and
// the feedback change between blocks.
TEST (Overdrive, BlocksMatchSampleBySample)
{
    Overdrive single (48000.0f), blocked (48000.0f);
    int sample = 0;
    for (int block = 0; block < 300; ++block)
    {
        for (Overdrive* unit : { &single, &blocked })
        {
            unit->setDrive (block % 60 < 30 ? 0.35f : 0.9f);
            unit->setFeedback (block % 20 < 10 ? 0.0f : 0.6f);
        }
        const int size = block % 3 == 0 ? 1 : 173;
        std::vector<float> x (static_cast<std::size_t> (size));
        for (auto& v : x)
            v = blockRendering::music (sample++);
        std::vector<float> blockOut = x;
        blocked.processBlock (blockOut.data(), size);
        for (int i = 0; i < size; ++i)
            ASSERT_EQ (blockOut[(size_t) i], single.process (x[(size_t) i])) << "block " << block << ", sample " << i;
    }
}
