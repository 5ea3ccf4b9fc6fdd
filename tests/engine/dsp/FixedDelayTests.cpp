#include "engine/dsp/FixedDelay.h"

#include <gtest/gtest.h>

TEST (FixedDelay, OutputIsTheInputOfLengthMinusOneCallsEarlier)
{
    for (int length : { 1, 2, 5, 128 })
    {
        FixedDelay delay;
        delay.resize (length);

        for (int call = 0; call < 3 * length + 3; ++call)
        {
            const float expected = call >= length - 1 ? static_cast<float> (call - (length - 1)) : 0.0f;
            ASSERT_EQ (delay.process (static_cast<float> (call)), expected) << "length " << length << ", call " << call;
        }
    }
}

TEST (FixedDelay, ResizeDropsTheOldSignal)
{
    FixedDelay delay;
    delay.resize (8);
    for (int call = 0; call < 20; ++call)
        delay.process (1.0f);

    delay.resize (4);
    EXPECT_EQ (delay.writePos, 0);
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ (delay.process (0.0f), 0.0f) << "call " << call;
}
