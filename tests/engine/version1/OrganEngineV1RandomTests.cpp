/*
 * Checks that OrganEngineV1Random draws from a Mersenne Twister seeded like std::mt19937, and maps
 * the top 24 bits of each output onto the requested range.
 */
#include "engine/version1/OrganEngineV1Random.h"

#include <gtest/gtest.h>

#include <random>

TEST (OrganEngineV1Random, MapsTheTopTwentyFourBitsOfEachOutput)
{
    OrganEngineV1Random random (1234u);
    std::mt19937 reference (1234u);

    for (int n = 0; n < 1000; ++n)
    {
        const auto bits = static_cast<std::uint32_t> (reference()) >> 8;
        // bits * 2^-24 gives 0 up to just under 1, which is then scaled by the range width 6 and
        // shifted by -2. The exact float comparison needs this same order of operations.
        const float expected = -2.0f + static_cast<float> (bits) * 5.9604645e-8f * 6.0f;
        ASSERT_EQ (random.uniform (-2.0f, 4.0f), expected);
    }
}

TEST (OrganEngineV1Random, StaysBelowTheUpperBound)
{
    // The largest output maps to the largest float below 1.
    EXPECT_LT (static_cast<float> (0xFFFFFFu) * 5.9604645e-8f, 1.0f);

    OrganEngineV1Random random;
    double sum = 0.0;
    constexpr int draws = 100000;
    for (int n = 0; n < draws; ++n)
    {
        const float u = random.uniform (0.0f, 1.0f);
        ASSERT_GE (u, 0.0f);
        ASSERT_LT (u, 1.0f);
        sum += u;
    }
    EXPECT_NEAR (sum / draws, 0.5, 0.01);
}
