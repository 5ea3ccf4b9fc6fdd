#include "engine/dsp/NoiseSource.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (NoiseSource, WhiteNoiseOfAboutUnitRangeAroundZero)
{
    EngineRandom random;
    NoiseSource noise (random);

    constexpr int count = 200000;
    double sum = 0.0;
    double sumOfSquares = 0.0;
    float lowest = 0.0f;
    float highest = 0.0f;
    for (int n = 0; n < count; ++n)
    {
        const float v = noise.process (1.0f);
        sum += v;
        sumOfSquares += static_cast<double> (v) * v;
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }

    EXPECT_GE (lowest, -1.0f);
    EXPECT_LE (highest, 1.0002f);
    EXPECT_LT (lowest, -0.999f);
    EXPECT_GT (highest, 0.999f);
    EXPECT_NEAR (sum / count, 0.0, 0.01);
    EXPECT_NEAR (sumOfSquares / count, 1.0 / 3.0, 0.01); // uniform over -1..+1
}

TEST (NoiseSource, DrawsFromTheSharedGeneratorAndScalesByTheArgument)
{
    EngineRandom random (7);
    EngineRandom twin (7);
    NoiseSource noise (random);

    for (float gain : { 1.0f, 0.1f, -2.0f, 0.0f })
    {
        const float v = noise.process (gain);
        EXPECT_EQ (noise.lastUniform, static_cast<float> (twin.next()) / 32768.0f);
        EXPECT_EQ (v, noise.lastOutput * gain);
    }

    // Another draw elsewhere advances the same sequence.
    random.next();
    twin.next();
    noise.process (1.0f);
    EXPECT_EQ (noise.lastUniform, static_cast<float> (twin.next()) / 32768.0f);
}
