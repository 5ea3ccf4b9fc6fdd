#include "engine/dsp/DelayLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Number of calls after which an impulse comes back out (0 = straight
    // through), or -1 when it does not come back within maxCalls.
    int impulseDelayOf (DelayLine& line, int maxCalls)
    {
        for (int call = 0; call < maxCalls; ++call)
            if (line.process (call == 0 ? 1.0f : 0.0f) == 1.0f)
                return call;
        return -1;
    }
}

TEST (DelayLine, OutputIsTheInputOfLengthCallsEarlier)
{
    for (int length : { 1, 2, 7, 64 })
    {
        DelayLine line;
        line.allocate (length);

        for (int call = 0; call < 4 * length; ++call)
        {
            const float expected = call >= length ? static_cast<float> (call - length) : 0.0f;
            ASSERT_EQ (line.process (static_cast<float> (call)), expected) << "length " << length << ", call " << call;
        }
    }
}

TEST (DelayLine, ResizeKeepsTheLengthAtLeastOne)
{
    DelayLine line;
    line.resize (0);
    EXPECT_EQ (line.length, 1);
    EXPECT_EQ (line.process (0.25f), 0.0f);
    EXPECT_EQ (line.process (0.5f), 0.25f) << "length 1 returns the previous input";

    line.resize (5);
    EXPECT_EQ (line.capacity, 5);
    EXPECT_EQ (line.length, 5);
    EXPECT_EQ (impulseDelayOf (line, 20), 5);
}

TEST (DelayLine, SetLengthClampsToOneToCapacity)
{
    struct Case { int requested; int expectedLength; };
    const Case cases[] = { { 0, 1 }, { -3, 1 }, { 1, 1 }, { 6, 6 }, { 10, 10 }, { 25, 10 } };

    for (const auto& c : cases)
    {
        DelayLine line;
        line.allocate (10);
        line.setLength (c.requested);
        EXPECT_EQ (line.length, c.expectedLength) << "requested " << c.requested;
        EXPECT_EQ (impulseDelayOf (line, 30), c.expectedLength) << "requested " << c.requested;
    }
}

TEST (DelayLine, SetLengthFractionTruncatesTheShareOfCapacity)
{
    struct Case { int capacity; float fraction; int expectedLength; };
    const Case cases[] = { { 100, 0.5f, 50 }, { 100, 0.333f, 33 }, { 7, 0.99f, 6 }, { 100, 0.0f, 1 }, { 100, 1.5f, 100 } };

    for (const auto& c : cases)
    {
        DelayLine line;
        line.allocate (c.capacity);
        line.setLengthFraction (c.fraction);
        EXPECT_EQ (line.length, c.expectedLength) << c.capacity << " x " << c.fraction;
    }
}

TEST (DelayLine, ShorteningALineRestartsItAtTheNewLength)
{
    DelayLine line;
    line.allocate (16);
    for (int call = 0; call < 40; ++call)
        line.process (0.0f);

    line.setLength (3);
    EXPECT_EQ (line.writePos, 0);
    EXPECT_EQ (impulseDelayOf (line, 40), 3);
}

// Blocks of every size against the same line called sample by sample: the
// same outputs and the same ring afterwards, shorter and longer than the line.
TEST (DelayLine, BlocksMatchSampleBySample)
{
    for (int length : { 1, 2, 7, 64 })
    {
        DelayLine single, blocked;
        single.allocate (length);
        blocked.allocate (length);

        int sample = 0;
        for (int size : { 1, 3, length, length + 1, length + 2, 2 * length + 5, 1, 200, 0, 5, 64, 65, 7 })
        {
            std::vector<float> input (static_cast<std::size_t> (size)), output (static_cast<std::size_t> (size));
            for (auto& x : input)
                x = static_cast<float> (++sample);
            blocked.processBlock (input.data(), output.data(), size);

            for (int i = 0; i < size; ++i)
                ASSERT_EQ (output[(size_t) i], single.process (input[(size_t) i])) << "length " << length << ", block " << size << ", sample " << i;
            ASSERT_EQ (blocked.writePos, single.writePos);
            ASSERT_EQ (blocked.buffer, single.buffer);
        }
    }
}
