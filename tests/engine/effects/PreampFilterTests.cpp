#include "engine/effects/PreampFilter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (PreampFilter, SplitCutoffsScaleWithTheRate)
{
    struct Case { float sampleRate; float treble; float bass; };
    const Case cases[] = { { 48000.0f, 0.45f, 0.065f }, { 44100.0f, 0.4898f, 0.0707f } };

    for (const auto& c : cases)
    {
        PreampFilter preamp (c.sampleRate);
        EXPECT_NEAR (preamp.trebleSplit.cutoff, c.treble, 1.0e-4f) << c.sampleRate;
        EXPECT_NEAR (preamp.bassSplit.cutoff, c.bass, 1.0e-4f) << c.sampleRate;
        EXPECT_FLOAT_EQ (preamp.trebleSplit.feedback, 0.5f / (1.0f - preamp.trebleSplit.cutoff) + 0.5f);
        EXPECT_FLOAT_EQ (preamp.bassSplit.feedback, 0.5f / (1.0f - preamp.bassSplit.cutoff) + 0.5f);
    }

    PreampFilter at48k (48000.0f);
    EXPECT_EQ (at48k.trebleSplit.cutoff, 0.45f);
    EXPECT_EQ (at48k.bassSplit.cutoff, 0.065f);
}

namespace
{
    // Settled gain for a steady level (DC) and for a tone at the Nyquist
    // frequency.
    struct Gains { float dc; float nyquist; };

    Gains settledGains (float bass, float treble, float volume)
    {
        Gains gains {};
        for (int nyquist = 0; nyquist < 2; ++nyquist)
        {
            PreampFilter preamp (44100.0f);
            preamp.setBass (bass);
            preamp.setTreble (treble);
            preamp.setVolume (volume);
            float x = 0.0f;
            float y = 0.0f;
            for (int n = 0; n < 10000; ++n)
            {
                x = nyquist != 0 && n % 2 != 0 ? -0.2f : 0.2f;
                y = preamp.process (x);
            }
            (nyquist != 0 ? gains.nyquist : gains.dc) = y / x;
        }
        return gains;
    }
}

// Bass adds the low split (all of a steady level), treble the part above the
// high split (none of a steady level), and the volume tab scales the sum.
TEST (PreampFilter, ControlsActOnTheirSplits)
{
    const auto neutral = settledGains (0.0f, 0.0f, 1.0f);
    EXPECT_NEAR (neutral.dc, 1.0f, 1.0e-3f);
    EXPECT_NEAR (neutral.nyquist, 1.0f, 1.0e-3f);

    struct Case { float bass; float treble; float volume; float dc; };
    const Case cases[] = { { 1.0f, 0.0f, 1.0f, 2.0f }, { 0.5f, 1.0f, 1.0f, 1.5f }, { 1.0f, 1.0f, 0.4f, 0.8f }, { 0.0f, 1.0f, 0.4f, 0.4f } };

    for (const auto& c : cases)
    {
        const auto gains = settledGains (c.bass, c.treble, c.volume);
        SCOPED_TRACE (::testing::Message() << "bass " << c.bass << ", treble " << c.treble << ", volume " << c.volume);
        EXPECT_NEAR (gains.dc, c.dc, 1.0e-3f);

        // The bass split lets almost nothing through at the top; the treble
        // control lifts it by most of its own amount.
        const auto withoutBass = settledGains (0.0f, c.treble, c.volume);
        EXPECT_NEAR (gains.nyquist, withoutBass.nyquist, 0.01f * c.volume);
        EXPECT_GT (gains.nyquist, c.volume * (1.0f + 0.7f * c.treble));
    }
}

TEST (PreampFilter, FadesInFromSilenceWithinAboutTenMilliseconds)
{
    PreampFilter preamp (44100.0f);
    preamp.setBass (0.0f);
    preamp.setTreble (0.0f);
    preamp.setVolume (1.0f);

    EXPECT_LT (std::fabs (preamp.process (0.5f)), 0.5f * 0.011f);
    float y = 0.0f;
    for (int n = 1; n < 441; ++n)
        y = preamp.process (0.5f);
    EXPECT_GT (y, 0.5f * 0.98f);
    EXPECT_LT (y, 0.5f * 0.99f);
}
