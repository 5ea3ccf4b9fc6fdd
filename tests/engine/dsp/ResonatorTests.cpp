#include "engine/dsp/Resonator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    constexpr double pi = 3.14159265358979323846;

    struct Setting { float frequency; float radius; };

    // Two poles at r e^(+-j pi f) with r = 0.99 * radius and zeros at +-sqrt(r),
    // written out as a recurrence in double precision.
    std::vector<double> referenceOutput (Setting s, const std::vector<float>& input)
    {
        const double r = 0.99 * s.radius;
        const double cosTheta = std::cos (pi * s.frequency);
        std::vector<double> y (input.size(), 0.0);
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            const double x0 = input[n];
            const double x2 = n >= 2 ? input[n - 2] : 0.0;
            const double y1 = n >= 1 ? y[n - 1] : 0.0;
            const double y2 = n >= 2 ? y[n - 2] : 0.0;
            y[n] = (1.0 - r) * (x0 - r * x2) + 2.0 * r * cosTheta * y1 - r * r * y2;
        }
        return y;
    }

    std::vector<float> testSignal()
    {
        std::vector<float> input (400, 0.0f);
        input[0] = 1.0f;
        for (std::size_t n = 100; n < input.size(); ++n)
            input[n] = static_cast<float> (std::sin (0.37 * static_cast<double> (n))) - 0.25f;
        return input;
    }

    // Steady-state amplitude of the response to a sine at normalised frequency f.
    double gainAt (Resonator resonator, double f)
    {
        constexpr int settle = 4000;
        constexpr int measure = 8000;
        double sumOfSquares = 0.0;
        for (int n = 0; n < settle + measure; ++n)
        {
            const float y = resonator.process (static_cast<float> (std::sin (pi * f * n)));
            if (n >= settle)
                sumOfSquares += static_cast<double> (y) * y;
        }
        return std::sqrt (2.0 * sumOfSquares / measure);
    }
}

TEST (Resonator, FollowsTheTwoPoleRecurrence)
{
    const Setting settings[] = { { 0.05f, 0.88f }, { 0.3f, 0.97f }, { 0.8f, 0.5f }, { 0.01f, 1.0f } };
    const auto input = testSignal();

    for (const auto& s : settings)
    {
        Resonator constructed (s.frequency, s.radius);

        // The setters must leave the same filter as the constructor.
        Resonator retuned (0.5f, 0.1f);
        retuned.setFrequency (s.frequency);
        retuned.setRadius (s.radius);

        const auto expected = referenceOutput (s, input);
        for (std::size_t n = 0; n < input.size(); ++n)
        {
            ASSERT_NEAR (constructed.process (input[n]), expected[n], 1.0e-5) << "f " << s.frequency << ", n " << n;
            ASSERT_NEAR (retuned.process (input[n]), expected[n], 1.0e-5) << "f " << s.frequency << ", n " << n;
        }
    }
}

// The (1 - r)(1 - r z^-2) numerator normalises the peak to about unity gain.
TEST (Resonator, PeaksAtTheSetFrequencyWithAboutUnityGain)
{
    const Setting settings[] = { { 0.05f, 0.995f }, { 0.2f, 0.98f }, { 0.3f, 0.97f }, { 0.5f, 0.95f } };

    for (const auto& s : settings)
    {
        const Resonator resonator (s.frequency, s.radius);

        double peakFrequency = 0.0;
        double peakGain = 0.0;
        for (int step = -40; step <= 40; ++step)
        {
            const double f = s.frequency * (1.0 + 0.005 * step);
            const double gain = gainAt (resonator, f);
            if (gain > peakGain)
            {
                peakGain = gain;
                peakFrequency = f;
            }
        }

        EXPECT_NEAR (peakFrequency, s.frequency, 0.011 * s.frequency) << "f " << s.frequency;
        EXPECT_NEAR (peakGain, 1.0, 0.01) << "f " << s.frequency;
        EXPECT_LT (gainAt (resonator, 0.5 * s.frequency), 0.5 * peakGain) << "f " << s.frequency;
    }
}
