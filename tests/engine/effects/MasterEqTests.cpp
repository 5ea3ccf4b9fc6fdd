#include "engine/effects/MasterEq.h"

#include "BlockRendering.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    float testSignal (int n)
    {
        return static_cast<float> (0.4 * std::sin (0.031 * n) + 0.3 * std::sin (0.77 * n) + 0.2 * std::sin (2.9 * n));
    }

    constexpr int settleSamples = 20000;
}

// All bands at 0 dB and the volume at full: the signal passes untouched
// apart from the volume glide settling 0.0001 above its target.
TEST (MasterEq, FlatBandsPassTheSignalAtTheSettledVolume)
{
    for (float sampleRate : { 44100.0f, 48000.0f })
    {
        MasterEq eq (sampleRate);
        eq.setBass (0.5f);
        eq.setMid (0.5f);
        eq.setTreble (0.5f);
        eq.setVolume (1.0f);
        EXPECT_EQ (eq.bassBand.bandGain, 0.0f);
        EXPECT_EQ (eq.volumeTarget, 1.0f);

        for (int n = 0; n < settleSamples + 5000; ++n)
        {
            float left = testSignal (n);
            float right = -0.5f * testSignal (n + 100);
            eq.processSample (left, right);
            if (n >= settleSamples)
            {
                ASSERT_EQ (left, testSignal (n) * eq.volume) << n;
                ASSERT_EQ (right, -0.5f * testSignal (n + 100) * eq.volume) << n;
            }
        }
        // Single precision settles within a few ulp of the glide's fixed point.
        EXPECT_NEAR (eq.volume, 1.000099f, 1.0e-5f);
    }
}

// At DC the state-variable filter's low-pass carries everything and its
// band-pass and high-pass nothing, so only the bass band moves a steady level.
TEST (MasterEq, BandGainsAtDc)
{
    struct Case { float bass; float mid; float treble; float dcGain; };
    const Case cases[] = {
        { 1.0f, 0.5f, 0.5f, 3.9810717f },  // +12 dB
        { 0.0f, 0.5f, 0.5f, 0.2511886f },  // -12 dB
        { 0.75f, 0.5f, 0.5f, 1.9952623f }, // +6 dB
        { 0.5f, 1.0f, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        MasterEq eq (44100.0f);
        eq.setBass (c.bass);
        eq.setMid (c.mid);
        eq.setTreble (c.treble);
        eq.setVolume (1.0f);

        float left = 0.0f;
        float right = 0.0f;
        for (int n = 0; n < 200000; ++n)
        {
            left = 0.25f;
            right = -0.1f;
            eq.processSample (left, right);
        }
        EXPECT_NEAR (left, 0.25f * c.dcGain * 1.0001f, 1.0e-5f) << c.bass << " " << c.mid << " " << c.treble;
        EXPECT_NEAR (right, -0.1f * c.dcGain * 1.0001f, 1.0e-5f);
    }
}

TEST (MasterEq, VolumeAndMiddleFrequencyMappings)
{
    MasterEq eq (44100.0f);
    EXPECT_EQ (eq.volumeTarget, 0.5f);
    EXPECT_EQ (eq.volume, 0.0f);
    EXPECT_FLOAT_EQ (eq.midBand.coefficient, 4.0f * 1350.0f / 44100.0f);
    EXPECT_FLOAT_EQ (eq.bassBand.coefficient, 4.0f * 220.0f / 44100.0f);
    EXPECT_FLOAT_EQ (eq.trebleBand.coefficient, 4.0f * 3600.0f / 44100.0f);

    struct VolumeCase { float x; float target; };
    for (const auto& c : { VolumeCase { 0.0f, 0.0f }, VolumeCase { 0.5f, 0.5f }, VolumeCase { 1.0f, 1.0f } })
    {
        eq.setVolume (c.x);
        EXPECT_NEAR (eq.volumeTarget, c.target, 1.0e-7f) << c.x;
    }

    struct FrequencyCase { float x; float hz; };
    for (const auto& c : { FrequencyCase { 0.0f, 400.0f }, FrequencyCase { 0.5f, 1350.0f }, FrequencyCase { 1.0f, 8000.0f } })
    {
        eq.setMidFrequency (c.x);
        EXPECT_FLOAT_EQ (eq.midFrequency, c.hz);
        EXPECT_FLOAT_EQ (eq.midBand.coefficient, 4.0f * c.hz / 44100.0f);
    }
}

// Blocks (both channels side by side) give processSample's samples bit for
// bit, as the bands, the middle frequency and the volume change.
TEST (MasterEq, BlocksMatchSampleBySample)
{
    MasterEq single (48000.0f), blocked (48000.0f);
    std::vector<int> sizes;
    for (int n = 0; n < 300; ++n)
        sizes.push_back (n % 5 == 0 ? 1 : (n % 2 == 0 ? 256 : 61));

    const float worst = blockRendering::largestDifference<MasterEq> (
        single, blocked, sizes,
        [] (MasterEq& eq, int step)
        {
            const float x = static_cast<float> (step % 11) / 10.0f;
            eq.setBass (step % 3 == 0 ? 0.5f : x);
            eq.setMid (1.0f - x);
            eq.setTreble (step % 4 == 0 ? 0.5f : 0.9f);
            eq.setMidFrequency (x);
            eq.setVolume (step % 50 < 25 ? 0.8f : 0.3f);
        },
        blockRendering::music);
    EXPECT_EQ (worst, 0.0f);
}
