#include "engine/dsp/CombFilter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (CombFilter, WithoutFeedbackIsAPureDelayOfLength)
{
    for (float damp : { 0.0f, 0.4f })
    {
        CombFilter comb;
        comb.resize (9);
        comb.setDamp (damp);

        for (int call = 0; call < 40; ++call)
        {
            const float expected = call >= 9 ? static_cast<float> (call - 9) : 0.0f;
            ASSERT_EQ (comb.process (static_cast<float> (call)), expected) << "damp " << damp << ", call " << call;
        }
    }
}

TEST (CombFilter, UndampedImpulseResponseIsATrainDecayingByFeedback)
{
    constexpr int length = 7;
    for (float feedback : { 0.7f, -0.5f, 1.0f })
    {
        CombFilter comb;
        comb.resize (length);
        comb.setFeedback (feedback);

        for (int call = 0; call < 10 * length; ++call)
        {
            const float out = comb.process (call == 0 ? 1.0f : 0.0f);
            const bool isEcho = call > 0 && call % length == 0;
            const float expected = isEcho ? std::pow (feedback, static_cast<float> (call / length - 1)) : 0.0f;
            ASSERT_NEAR (out, expected, 1.0e-6f) << "feedback " << feedback << ", call " << call;
        }
    }
}

// The one-pole in the loop smears each echo into the following samples
// (g (1 - d), g (1 - d) d, g (1 - d) d^2 ...) but keeps its area.
TEST (CombFilter, DampingSpreadsEachEchoWithoutChangingTheLoopGainAtDc)
{
    constexpr int length = 16;
    constexpr float feedback = 0.6f;
    constexpr float damp = 0.4f;

    CombFilter comb;
    comb.resize (length);
    comb.setFeedback (feedback);
    comb.setDamp (damp);
    EXPECT_FLOAT_EQ (comb.undamp, 1.0f - damp);

    for (int call = 0; call < 2 * length; ++call)
    {
        const float out = comb.process (call == 0 ? 1.0f : 0.0f);
        ASSERT_EQ (out, call == length ? 1.0f : 0.0f) << "call " << call;
    }
    for (int j = 0; j < 6; ++j)
    {
        const float expected = feedback * (1.0f - damp) * std::pow (damp, static_cast<float> (j));
        EXPECT_NEAR (comb.process (0.0f), expected, 1.0e-6f) << "sample " << j << " of the second echo";
    }

    CombFilter steady;
    steady.resize (length);
    steady.setFeedback (feedback);
    steady.setDamp (damp);
    float out = 0.0f;
    for (int call = 0; call < 200 * length; ++call)
        out = steady.process (1.0f);
    EXPECT_NEAR (out, 1.0f / (1.0f - feedback), 1.0e-4f);
}

TEST (CombFilter, ResizeResetsTheLoopAndClearSilencesIt)
{
    CombFilter comb;
    comb.resize (5);
    comb.setFeedback (0.9f);
    comb.setDamp (0.3f);
    for (int call = 0; call < 50; ++call)
        comb.process (1.0f);

    comb.clear();
    for (int call = 0; call < 5; ++call)
        EXPECT_EQ (comb.process (0.0f), 0.0f) << "call " << call;

    comb.resize (3);
    EXPECT_EQ (comb.length, 3);
    EXPECT_EQ (comb.feedback, 0.0f);
    EXPECT_EQ (comb.damp, 0.0f);
    EXPECT_EQ (comb.undamp, 1.0f);
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ (comb.process (0.0f), 0.0f) << "call " << call;
}
