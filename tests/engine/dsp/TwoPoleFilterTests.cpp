#include "engine/dsp/TwoPoleFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    std::vector<float> testSignal()
    {
        std::vector<float> input (1000);
        for (std::size_t n = 0; n < input.size(); ++n)
            input[n] = static_cast<float> (std::sin (0.05 * n) + 0.5 * std::sin (1.3 * n) + (n % 97 == 0 ? 1.0 : 0.0));
        return input;
    }
}

TEST (TwoPoleFilter, SetTurnsResonanceIntoLoopFeedback)
{
    struct Case { float c; float k; float expectedFeedback; };
    const Case cases[] = { { 0.15f, 0.1f, 0.21764706f }, { 0.4f, 0.1f, 0.26666665f }, { 0.5f, 0.0f, 0.0f }, { 0.75f, 0.6f, 3.0f } };

    for (const auto& c : cases)
    {
        TwoPoleFilter filter;
        filter.set (c.c, c.k);
        EXPECT_EQ (filter.cutoff, c.c);
        EXPECT_FLOAT_EQ (filter.feedback, c.expectedFeedback) << "c " << c.c << ", k " << c.k;
    }
}

TEST (TwoPoleFilter, LowpassFollowsTheCascadeWithResonanceFeedback)
{
    struct Case { float c; float k; };
    const Case cases[] = { { 0.44f, 0.2f }, { 0.08f, 0.7f }, { 0.9999f, 0.0f }, { 0.013f, 0.5f } };
    const auto input = testSignal();

    for (const auto& c : cases)
    {
        TwoPoleFilter filter;
        filter.set (c.c, c.k);

        const double feedback = c.k / (1.0 - c.c) + c.k;
        double s1 = 0.0;
        double s2 = 0.0;
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            s1 += c.c * ((s1 - s2) * feedback + (input[n] - s1));
            s2 += c.c * (s1 - s2);
            ASSERT_NEAR (filter.lowpass (input[n]), s2, 1.0e-4) << "c " << c.c << ", n " << n;
        }
    }
}

TEST (TwoPoleFilter, LowpassPassesDcAtUnityGainForAnyResonance)
{
    for (float k : { 0.0f, 0.3f, 0.86f })
    {
        TwoPoleFilter filter;
        filter.set (0.05f, k);
        float y = 0.0f;
        for (int n = 0; n < 20000; ++n)
            y = filter.lowpass (0.75f);
        EXPECT_NEAR (y, 0.75f, 1.0e-5f) << "k " << k;
    }
}

TEST (TwoPoleFilter, HighpassIsInputMinusLowpass)
{
    TwoPoleFilter high;
    TwoPoleFilter low;
    high.set (0.3f, 0.4f);
    low.set (0.3f, 0.4f);

    for (float x : testSignal())
        ASSERT_EQ (high.highpass (x), x - low.lowpass (x));
}

TEST (TwoPoleFilter, PerCallCutoffKeepsTheStoredOne)
{
    TwoPoleFilter swept;
    swept.set (0.6f, 0.1f);
    TwoPoleFilter reference;
    reference.set (0.05f, 0.2f);

    for (float x : testSignal())
        ASSERT_EQ (swept.lowpass (x, 0.05f, 0.2f), reference.lowpass (x));

    EXPECT_EQ (swept.cutoff, 0.6f);
    EXPECT_EQ (swept.feedback, reference.feedback);
}

TEST (TwoPoleFilter, DecayingStateStaysClearOfDenormals)
{
    TwoPoleFilter filter;
    filter.set (0.5f, 0.3f);
    filter.lowpass (1.0f);
    float y = 1.0f;
    for (int n = 0; n < 200000; ++n)
        y = filter.lowpass (0.0f);

    EXPECT_EQ (std::fpclassify (y), FP_NORMAL);
    EXPECT_LT (y, 1.0e-6f);
}
