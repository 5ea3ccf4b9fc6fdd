#include "engine/effects/StereoDelay.h"

#include "BlockRendering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
    struct Response
    {
        std::vector<float> left;
        std::vector<float> right;
    };

    // A unit impulse on both channels with the time already settled.
    Response impulseResponse (StereoDelay& delay, float time, int samples)
    {
        delay.time = time;
        delay.timeTarget = time;
        delay.level = 1.0f;
        delay.levelTarget = 1.0f;

        Response response;
        for (int n = 0; n < samples; ++n)
        {
            float left = n == 0 ? 1.0f : 0.0f;
            float right = left;
            delay.processSample (left, right);
            response.left.push_back (left);
            response.right.push_back (right);
        }
        return response;
    }

    constexpr float settledLevel = 1.0001f; // the level's glide settles just above its target
}

// The left output is the input delayed by 0.5 s x time, interpolated between
// samples; time 0 reads the whole line.
TEST (StereoDelay, LeftRepeatComesHalfASecondTimesTimeLater)
{
    struct Case { float sampleRate; float time; int delayed; float firstWeight; };
    const Case cases[] = { { 44100.0f, 0.5f, 11025, 1.0f }, { 48000.0f, 0.5f, 12000, 1.0f },
                           { 44100.0f, 0.0f, 22050, 1.0f }, { 44100.0f, 0.25f, 5512, 0.5f } };

    for (const auto& c : cases)
    {
        StereoDelay delay (c.sampleRate);
        const auto response = impulseResponse (delay, c.time, 30000);

        SCOPED_TRACE (::testing::Message() << c.sampleRate << " Hz, time " << c.time);
        EXPECT_EQ (response.left[0], 1.0f);
        for (int n = 1; n < 30000; ++n)
        {
            float expected = 0.0f;
            if (n == c.delayed)
                expected = c.firstWeight;
            else if (n == c.delayed + 1)
                expected = 1.0f - c.firstWeight;
            ASSERT_NEAR (response.left[static_cast<std::size_t> (n)], expected * settledLevel, 1.0e-4f) << n;
        }
    }
}

// The right line delays the left line's output by width x the time, and the
// feedback returns the right output to the left line.
TEST (StereoDelay, RightRepeatsAndFeedbackAlternate)
{
    StereoDelay delay (44100.0f);
    delay.width = 1.0f;
    delay.feedback = 0.5f;
    const auto response = impulseResponse (delay, 0.5f, 70000);

    struct Echo { int at; float left; float right; };
    // The feedback takes the right output of the previous sample, so each
    // round trip is one sample longer than the two delays.
    const Echo echoes[] = { { 11025, 1.0f, 0.0f }, { 22050, 0.0f, 1.0f }, { 33076, 0.5f, 0.0f },
                            { 44101, 0.0f, 0.5f }, { 55127, 0.25f, 0.0f }, { 66152, 0.0f, 0.25f } };

    std::size_t next = 0;
    for (int n = 1; n < 70000; ++n)
    {
        float left = 0.0f;
        float right = 0.0f;
        if (next < std::size(echoes) && echoes[next].at == n)
        {
            left = echoes[next].left;
            right = echoes[next].right;
            ++next;
        }
        ASSERT_NEAR (response.left[static_cast<std::size_t> (n)], left * settledLevel, 1.0e-4f) << n;
        ASSERT_NEAR (response.right[static_cast<std::size_t> (n)], right * settledLevel, 1.0e-4f) << n;
    }
}

// Parameter values outside 0..1 (or not a number) read the line's ends,
// never outside it.
TEST (StereoDelay, TimesOutsideTheRangeStayInsideTheLines)
{
    for (float time : { -0.5f, 1.5f, 40.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        StereoDelay delay (44100.0f);
        delay.timeTarget = time;
        delay.width = 3.0f;
        delay.levelTarget = 1.0f;
        float left = 0.0f;
        float right = 0.0f;
        for (int n = 0; n < 50000; ++n)
        {
            left = 0.1f;
            right = 0.1f;
            delay.processSample (left, right);
        }
        EXPECT_TRUE (std::isfinite (left) && std::isfinite (right)) << time;
    }
}

// Blocks give processSample's samples bit for bit: while the time glides,
// once it stands still (runs read the lines first, then write them), at
// times short enough that a run would reach its own writes, and as level,
// feedback and width change between blocks.
TEST (StereoDelay, BlocksMatchSampleBySample)
{
    struct Case
    {
        float time, width, feedback, level;
    };
    const Case cases[] = {
        { 0.5f, 0.5f, 0.5f, 0.0f },      // the default program: level 0, lines still fed
        { 0.3f, 0.001f, 0.7f, 0.25f },   // the right line 8 samples behind the left: read after writing
        { 0.04f, 0.001f, 0.7f, 0.5f },   // under one sample behind: sample by sample
        { 0.0005f, 1.0f, 0.9f, 1.0f },   // 12 samples: runs shorter than the delay only
        { 1.0f, 0.0f, 0.2f, 0.5f },      // time 1: the newest sample
        { 0.0f, 1.0f, 0.6f, 0.8f },      // time 0: the whole line
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "time " << c.time << " width " << c.width);
        StereoDelay single (48000.0f), blocked (48000.0f);
        std::vector<int> sizes;
        for (int n = 0; n < 400; ++n)
            sizes.push_back (n % 7 == 0 ? 1 : (n % 3 == 0 ? 256 : 97));

        const float worst = blockRendering::largestDifference<StereoDelay> (
            single, blocked, sizes,
            [&c] (StereoDelay& d, int step)
            {
                // Settled from the start, a glide half way through.
                d.timeTarget = step < 150 ? c.time : c.time * 0.5f;
                if (step == 0)
                    d.time = c.time;
                d.width = c.width;
                d.feedback = step % 50 < 25 ? c.feedback : 0.0f;
                d.levelTarget = step % 40 < 30 ? c.level : 1.0f;
            },
            blockRendering::music);
        EXPECT_EQ (worst, 0.0f);
    }
}

// A fresh delay starts at the time it was given; later changes glide.
TEST (StereoDelay, AFreshDelayStartsAtItsTimeAndLaterChangesGlide)
{
    for (const bool blocks : { false, true })
    {
        StereoDelay delay (48000.0f);
        delay.timeTarget = 0.3f;
        float left = 0.0f, right = 0.0f;
        blocks ? delay.processBlock (&left, &right, 1) : delay.processSample (left, right);
        EXPECT_EQ (delay.time, 0.3f);

        delay.timeTarget = 0.6f;
        blocks ? delay.processBlock (&left, &right, 1) : delay.processSample (left, right);
        EXPECT_GT (delay.time, 0.3f);
        EXPECT_LT (delay.time, 0.31f);
    }
}
