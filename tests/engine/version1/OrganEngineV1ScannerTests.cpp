/*
 * Checks the version 1 scanner. interpolateTaps reads between nine taps for a sweep position from
 * -0.5 to 0.5. The tests also cover which delay each tap has in each mode, and how the chorus mode
 * mixes the sweep with the filtered last tap.
 */
#include "engine/version1/OrganEngineV1Scanner.h"

#include <gtest/gtest.h>

#include <array>
#include <cstddef>

TEST (OrganEngineV1Scanner, InterpolatesBetweenNeighbouringTapsOverTheWholeSweep)
{
    const std::array<float, 9> taps { 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 16.0f, 17.0f, 18.0f };

    struct Case { float t; float expected; };
    // (t + 0.5) * 8 gives the tap position, so -0.4375 lands at 0.5, between taps 0 and 1, and 0.5
    // lands on tap 8.
    const Case cases[] = {
        { -0.5f, 10.0f },     // bottom: the undelayed tap
        { -0.4375f, 10.5f },  // half-way between taps 0 and 1
        { 0.0f, 14.0f },      // centre: tap 4
        { 0.4375f, 17.5f },
        { 0.5f, 18.0f },      // the very top reads the last tap, never a tenth one
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (OrganEngineV1Scanner::interpolateTaps (taps, c.t), c.expected) << "t " << c.t;
}

TEST (OrganEngineV1Scanner, EachDepthDrawsItsTapsFromItsOwnLines)
{
    // Delay of each tap (samples) at 44100 Hz: a line of length L delays by L - 1.
    struct Case { int mode; std::array<int, 9> tapDelay; };
    const Case cases[] = {
        { 0, { 0, 1, 4, 7, 9, 12, 15, 17, 20 } },
        { 3, { 0, 1, 4, 9, 15, 20, 25, 28, 31 } },
        { 5, { 0, 1, 7, 20, 23, 31, 39, 44, 47 } },
    };

    for (const auto& c : cases)
    {
        OrganEngineV1Scanner scanner (44100.0f);
        std::array<int, 9> heardAt {};
        heardAt.fill (-1);
        // An impulse goes in at n = 0, and each tap reads exactly 1 at one sample only: its delay.
        for (int n = 0; n < 64; ++n)
        {
            scanner.process (n == 0 ? 1.0f : 0.0f, c.mode);
            for (std::size_t tap = 0; tap < heardAt.size(); ++tap)
                if (scanner.taps[tap] == 1.0f)
                    heardAt[tap] = n;
        }
        EXPECT_EQ (heardAt, c.tapDelay) << "mode " << c.mode;
    }
}

TEST (OrganEngineV1Scanner, ChorusAddsTheFilteredLastTapToTheSweep)
{
    OrganEngineV1Scanner vibrato (44100.0f);
    OrganEngineV1Scanner chorus (44100.0f);
    TwoPoleFilter reference;
    reference.set (0.86f, 0.75f);

    for (int n = 0; n < 500; ++n)
    {
        // A square wave with a period of 50 samples.
        const float x = (n % 50) < 25 ? 0.5f : -0.5f;
        const float sweep = vibrato.process (x, 2);
        const float mixed = chorus.process (x, 3);
        // The mode 3 output must equal the mode 2 sweep times 0.4, plus the last tap through a
        // two-pole low-pass set to 0.86 and 0.75.
        ASSERT_FLOAT_EQ (mixed, sweep * 0.4f + reference.lowpass (chorus.taps[8])) << n;
    }
}
