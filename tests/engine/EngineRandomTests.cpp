#include "engine/EngineRandom.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (EngineRandom, SeedOneGivesTheClassicSequence)
{
    const int expected[] = { 41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464 };

    EngineRandom random;
    for (int value : expected)
        EXPECT_EQ (random.next(), value);

    // Seeding again restarts the sequence.
    random.seed (1);
    EXPECT_EQ (random.next(), 41);
    EXPECT_EQ (random.next(), 18467);
}

TEST (EngineRandom, CoversZeroToMaxValue)
{
    EngineRandom random (12345);
    int lowest = EngineRandom::maxValue;
    int highest = 0;
    for (int n = 0; n < (1 << 20); ++n)
    {
        const int value = random.next();
        lowest = std::min (lowest, value);
        highest = std::max (highest, value);
    }
    EXPECT_EQ (lowest, 0);
    EXPECT_EQ (highest, EngineRandom::maxValue);
    EXPECT_EQ (EngineRandom::maxValue, 32767);
}
