/*
 * Checks the scanner's delay-line lengths for each mode and depth setting. It also checks that a
 * chorus mode's output is the matching vibrato mode's sweep times the chorus mix, plus the longest
 * line through a low-pass. The last test checks that a steady input through the sweep dips and
 * recovers at a fixed rate. Each test builds fresh scanners at 44.1 kHz, sets mode and depth, then
 * feeds samples one at a time through process and compares against values worked out by hand or by
 * a reference filter.
 */
#include "engine/EngineRandom.h"
#include "engine/tonewheel/ToneWheelScanner.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
    constexpr float sampleRate = 44100.0f;
}

TEST (ToneWheelScanner, LineLengthsFollowModeAndDepth)
{
    // 44.1 samples per millisecond, truncated.
    struct Case { int mode; float depthSetting; int lengths[ToneWheelScanner::lineCount]; };
    // Rows pair a mode and depth setting with the expected length of every line. The trailing
    // comments give the depth a setting maps to, so setting 1.0 makes mode 5's last line half
    // again mode 4's at 0.5: 72 against 48.
    const Case cases[] = {
        { 0, 0.5f, { 2, 5, 8, 10, 13, 16, 18, 21 } },
        { 3, 0.5f, { 2, 5, 10, 16, 21, 26, 29, 32 } },
        { 4, 0.5f, { 2, 8, 16, 24, 32, 40, 45, 48 } },
        { 5, 1.0f, { 4, 12, 24, 36, 48, 60, 68, 72 } },  // depth 1.5
        { 1, 0.0f, { 1, 2, 4, 5, 6, 8, 9, 10 } },       // depth 0.5
    };

    for (const auto& c : cases)
    {
        ToneWheelScanner scanner (sampleRate);
        scanner.setVibratoChorus (c.mode);
        scanner.setVibratoDepth (c.depthSetting);
        EXPECT_EQ (scanner.getMode(), c.mode);
        for (int k = 0; k < ToneWheelScanner::lineCount; ++k)
            EXPECT_EQ (scanner.getLineLength (k), c.lengths[k]) << "mode " << c.mode << ", line " << k;
    }

    ToneWheelScanner scanner (sampleRate);
    scanner.setVibratoChorus (2);
    scanner.setVibratoChorus (6);
    scanner.setVibratoChorus (-1);
    EXPECT_EQ (scanner.getMode(), 2);
    EXPECT_EQ (scanner.getLineLength (7), 32);
}

TEST (ToneWheelScanner, ChorusAddsTheLongestLineLowPassedAsTheDryPath)
{
    // Vibrato 3 and chorus 3 share lines and sweep; the chorus adds the
    // longest line (48 samples) through its own low-pass.
    ToneWheelScanner vibrato (sampleRate);
    ToneWheelScanner chorus (sampleRate);
    vibrato.setVibratoChorus (4);
    chorus.setVibratoChorus (5);
    constexpr int longestLine = 48;
    constexpr float chorusMix = 0.65f;
    // Asserted rather than expected, because the loop below builds its reference from exactly this
    // line length and mix.
    ASSERT_EQ (chorus.getLineLength (7), longestLine);
    ASSERT_FLOAT_EQ (chorus.getChorusMix(), chorusMix);

    // The reference dry path is fed the input delayed by 48 samples by hand, with zeros until that
    // many samples have arrived.
    TwoPoleFilter dryPath;
    dryPath.set (0.95f, 0.6f);

    EngineRandom random (5);
    std::vector<float> input;
    for (int n = 0; n < 4000; ++n)
    {
        // Seeded with 5, so every run sees the same input sequence.
        input.push_back (static_cast<float> (random.next()) / 16384.0f - 1.0f);
        const float delayed = n >= longestLine ? input[static_cast<std::size_t> (n - longestLine)] : 0.0f;
        const float expected = dryPath.lowpassWithoutGuard (delayed);

        const float swept = vibrato.process (input.back());
        const float mixed = chorus.process (input.back());
        // Subtracting the scaled sweep from the chorus output leaves only the dry path. The
        // tolerance covers float rounding over 4000 samples.
        ASSERT_NEAR (mixed - chorusMix * swept, expected, 2.0e-6f) << "sample " << n;
    }
}

TEST (ToneWheelScanner, SweepRunsAtSixPointEightSevenHertzAndLosesLevelAlongTheLine)
{
    // A steady input fills every tap alike: what remains is the sweep loss,
    // 1 at the dry end and 1 - 0.06 * 8 at the far end of the line.
    ToneWheelScanner scanner (sampleRate);
    scanner.setVibratoChorus (4);

    std::vector<float> output;
    // 40000 samples at 6.87 Hz cover a little over six sweeps.
    for (int n = 0; n < 40000; ++n)
        output.push_back (scanner.process (1.0f));

    std::vector<int> minima;
    float lowest = 2.0f;
    float highest = 0.0f;
    // The first 1000 samples are skipped to leave the filling lines behind. A minimum is a sample
    // lower than the one before it, no higher than the one after it, and under 0.6, so only the
    // deep dips of the sweep count.
    for (std::size_t n = 1000; n + 1 < output.size(); ++n)
    {
        lowest = std::min (lowest, output[n]);
        highest = std::max (highest, output[n]);
        if (output[n] < output[n - 1] && output[n] <= output[n + 1] && output[n] < 0.6f)
            minima.push_back (static_cast<int> (n));
    }

    EXPECT_NEAR (lowest, 0.52f, 0.005f);
    EXPECT_NEAR (highest, 1.0f, 0.005f);

    // One sweep lasts 44100 / 6.87, about 6419 samples. Each pair of neighbouring minima must be
    // that far apart, within two samples.
    const double samplesPerSweep = sampleRate / 6.87;
    ASSERT_GE (minima.size(), 4u);
    for (std::size_t i = 1; i < minima.size(); ++i)
        EXPECT_NEAR (minima[i] - minima[i - 1], samplesPerSweep, 2.0) << "sweep " << i;
}
