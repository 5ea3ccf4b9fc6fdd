#include "engine/version1/OrganEngineV1.h"
#include "engine/version1/OrganEngineV1WheelTables.h"
#include "engine/version1/OrganEngineV1Random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace
{
    // Magnitude of DFT bin `cycles` over the whole loop of one wheel.
    double binMagnitude (const float* samples, int length, double cycles)
    {
        std::complex<double> sum;
        for (int i = 0; i < length; ++i)
            sum += static_cast<double> (samples[i]) * std::polar (1.0, -6.283185307179586 * cycles * i / length);
        return std::abs (sum) / length;
    }
}

TEST (OrganEngineV1WheelTables, LoopLengthsHoldWholeCyclesAtBothRates)
{
    struct Case { float sampleRate; int wheel1Length; int backgroundLength; };
    const Case cases[] = { { 44100.0f, 8 * 1348, 46 * 735 }, { 48000.0f, 8 * 1467, 46 * 800 } };

    for (const auto& c : cases)
    {
        const auto tables = OrganEngineV1WheelTables::acquire (c.sampleRate, 440.0f);
        EXPECT_EQ (tables->wheelLength[1], c.wheel1Length) << c.sampleRate;
        EXPECT_EQ (tables->backgroundLength, c.backgroundLength) << c.sampleRate;
        EXPECT_EQ (static_cast<int> (tables->backgroundTable.size()), c.backgroundLength);

        // The seven octaves of one note class share a loop length, and the
        // top wheels sit on slightly longer or shorter loops.
        for (int m = 0; m < 7; ++m)
            EXPECT_EQ (tables->wheelLength[static_cast<std::size_t> (1 + 12 * m)], c.wheel1Length);
        EXPECT_EQ (tables->wheelLength[85], 8 * static_cast<int> (c.wheel1Length / 8 * 1.003));
        EXPECT_EQ (tables->wheelLength[0], 0);
    }
}

TEST (OrganEngineV1WheelTables, EachWheelOwnsExactlyItsLoopAndTableZeroIsSilent)
{
    const auto tables = OrganEngineV1WheelTables::acquire (44100.0f, 440.0f);

    EXPECT_EQ (tables->wheel (0)[0], 0.0f);
    for (int w = 1; w < OrganEngineV1WheelTables::wheelCount; ++w)
    {
        const auto W = static_cast<std::size_t> (w);
        EXPECT_EQ (tables->wheelOffset[W + 1] - tables->wheelOffset[W], tables->wheelLength[W]) << "wheel " << w;
    }
    const auto last = static_cast<std::size_t> (OrganEngineV1WheelTables::wheelCount);
    EXPECT_EQ (static_cast<std::size_t> (tables->wheelOffset[last] + tables->wheelLength[last]), tables->wheelSamples.size());
}

TEST (OrganEngineV1WheelTables, NoteFrequenciesFollowTheReferencePitch)
{
    for (float tuning : { 440.0f, 432.0f })
    {
        const OrganEngineV1WheelTables tables (44100.0f, tuning);
        EXPECT_NEAR (tables.noteFrequencyTable[69], tuning, 1.0e-3f);
        EXPECT_NEAR (tables.noteFrequencyTable[57], tuning / 2.0f, 1.0e-3f);
        EXPECT_NEAR (tables.noteFrequencyTable[81], tuning * 2.0f, 2.0e-3f);
        EXPECT_NEAR (tables.noteFrequencyTable[72], tuning * std::pow (2.0f, 3.0f / 12.0f), 1.0e-3f);
    }
}

TEST (OrganEngineV1WheelTables, EveryWheelSoundsItsOwnPitchWithoutASeam)
{
    const auto tables = OrganEngineV1WheelTables::acquire (44100.0f, 440.0f);

    for (int w = 1; w <= OrganEngineV1WheelTables::wheelCount; ++w)
    {
        const auto W = static_cast<std::size_t> (w);
        const float* samples = tables->wheel (w);
        const int length = tables->wheelLength[W];
        const int octave = w <= 84 ? (w - 1) / 12 : 7;
        const double cycles = 8.0 * std::pow (2.0, octave);

        // The wheel's own cycle count dominates its loop (wheels without a
        // shaft partner included).
        const double fundamental = binMagnitude (samples, length, cycles);
        EXPECT_GT (fundamental, 0.01) << "wheel " << w;
        EXPECT_GT (fundamental, 4.0 * binMagnitude (samples, length, cycles * 1.5)) << "wheel " << w;
        EXPECT_GT (fundamental, 4.0 * binMagnitude (samples, length, cycles * 0.75)) << "wheel " << w;

        float largestStep = 0.0f;
        float peak = 0.0f;
        for (int i = 0; i < length; ++i)
        {
            ASSERT_TRUE (std::isfinite (samples[i])) << "wheel " << w << ", sample " << i;
            ASSERT_LT (std::fabs (samples[i]), 0.5f) << "wheel " << w << ", sample " << i;
            peak = std::max (peak, std::fabs (samples[i]));
            if (i > 0)
                largestStep = std::max (largestStep, std::fabs (samples[i] - samples[i - 1]));
        }
        // Wrapping from the last sample to the first is a step the wave could
        // take anywhere; only the slight shaft flutter (1.5 %) restarts.
        const float flutterJump = 2.0f * 0.015f * peak;
        EXPECT_LE (std::fabs (samples[0] - samples[length - 1]), largestStep + flutterJump) << "wheel " << w;
    }
}

TEST (OrganEngineV1WheelTables, BackgroundCarriesTheMainsHum)
{
    const auto tables = OrganEngineV1WheelTables::acquire (44100.0f, 440.0f);
    const float* background = tables->backgroundTable.data();
    const int length = tables->backgroundLength;

    // 46 cycles of the 60 Hz hum and 92 of its second harmonic per loop.
    const double hum = binMagnitude (background, length, 46.0);
    const double second = binMagnitude (background, length, 92.0);
    EXPECT_GT (hum, 1.0e-4);
    EXPECT_GT (second, 1.0e-4);
    EXPECT_GT (hum, 10.0 * binMagnitude (background, length, 69.0));
}

TEST (OrganEngineV1WheelTables, EnginesOfOneRateAndPitchShareTheirTables)
{
    const auto first = OrganEngineV1WheelTables::acquire (44100.0f, 440.0f);
    EXPECT_EQ (OrganEngineV1WheelTables::acquire (44100.0f, 440.0f), first);
    EXPECT_NE (OrganEngineV1WheelTables::acquire (48000.0f, 440.0f), first);
    EXPECT_NE (OrganEngineV1WheelTables::acquire (44100.0f, 441.0f), first);
}

// An organ has its tables from its construction: a key pressed at once is
// heard within the attack (no other thread delivers them later), and a second
// organ of the same rate and pitch plays the same set.
TEST (OrganEngineV1WheelTables, AnOrganPlaysFromItsFirstSamplesAndSharesItsTables)
{
    OrganEngineV1 organ (44100.0f, 440.0f);
    for (int slot = v1slot::upperSetB; slot < v1slot::upperSetB + 9; ++slot)
        organ.setParameter (slot, 1.0f);
    organ.noteOn (60, 80, OrganEngineV1::upperChannel);

    double sumOfSquares = 0.0;
    constexpr int attackSamples = 441; // 10 ms
    for (int n = 0; n < attackSamples; ++n)
    {
        const float sample = organ.renderSample();
        sumOfSquares += static_cast<double> (sample) * sample;
    }
    EXPECT_GT (std::sqrt (sumOfSquares / attackSamples), 1.0e-3);

    OrganEngineV1 second (44100.0f, 440.0f);
    EXPECT_EQ (&second.getWheelTables(), &organ.getWheelTables());
}

namespace
{
    // The tables exactly as their formulas read, term by term with std::sin
    // of the growing angle and std::tanh, slowly: what the fast build is held to.
    struct ReferenceTables
    {
        std::array<std::vector<float>, OrganEngineV1WheelTables::tableCount> wheels;
        std::vector<float> background;
    };

    ReferenceTables buildReferenceTables (float sampleRate, float tuning)
    {
        constexpr double twoPi = 6.283185307179586;
        constexpr float twoPiF = 6.28318530717959f;
        constexpr double r = 1.059463094359;
        OrganEngineV1Random random (OrganEngineV1WheelTables::buildSeed);

        std::array<float, 128> note {};
        double c = tuning * 0.015625 * r * r * r;
        for (auto& n : note)
        {
            n = static_cast<float> (c);
            c *= r;
        }

        std::array<int, 92> length {};
        std::array<double, 92> F {};
        for (int j = 0; j < 12; ++j)
        {
            const int period = static_cast<int> (twoPiF / ((twoPiF / sampleRate) * note[static_cast<std::size_t> (24 + j)]));
            double f = static_cast<double> (sampleRate) / period;
            for (int m = 0; m < 7; ++m, f += f)
            {
                length[static_cast<std::size_t> (1 + 12 * m + j)] = period;
                F[static_cast<std::size_t> (1 + 12 * m + j)] = f;
            }
        }
        const double topFactor[] { 1.003, 1.003, 1.008, 1.008, 1.012, 1.012, 0.993 };
        for (int w = 85; w <= 91; ++w)
        {
            length[static_cast<std::size_t> (w)] = static_cast<int> (length[static_cast<std::size_t> (w - 12)] * topFactor[w - 85]);
            F[static_cast<std::size_t> (w)] = static_cast<double> (sampleRate) / length[static_cast<std::size_t> (w)] * 128.0;
        }
        for (auto& l : length)
            l *= 8;

        ReferenceTables tables;
        const double k = twoPi / sampleRate;
        float level = 0.5f;
        for (int w = 1; w <= 91; ++w)
        {
            if (w < 65)
                level += 0.2f / 65.0f;
            else if (w > 65)
                level -= 0.2f / 26.0f;

            const double a = 0.0025 * random.uniform (0.0f, 1.0f);
            auto& table = tables.wheels[static_cast<std::size_t> (w)];
            table.resize (static_cast<std::size_t> (length[static_cast<std::size_t> (w)]));

            for (int i = 0; i < static_cast<int> (table.size()); ++i)
            {
                auto S = [&] (double f) { return std::sin (k * i * f); };
                auto Fw = [&] (int x) { return F[static_cast<std::size_t> (x)]; };

                double s = S (Fw (w));
                if (w < 13)
                    s = 1.6 * std::tanh (s);
                if (w > 73)
                    s *= 1.0 - (w - 73) * 0.01667;
                if (w < 25) s += 0.01 * S (Fw (w + 24));
                if (w >= 13 && w <= 31) s += 0.02 * S (Fw (w - 12));
                if (w >= 49 && w <= 73) s += 0.01 * S (Fw (w - 12));
                if (w < 37) s += 0.05 * S (Fw (w + 12));
                if (w >= 36 && w <= 53) s += 0.03 * S (Fw (w + 12));
                if (w >= 54 && w <= 79) s += 0.02 * S (Fw (w + 12));
                if (w > 70) s += 0.02 * S (2.0 * Fw (w));
                if (w >= 35 && w <= 37)
                {
                    const double leak[] { 0.035, 0.054, 0.043 };
                    s += leak[w - 35] * std::tanh (S (Fw (w - 24)));
                }
                else
                {
                    if (w >= 62 && w <= 66) s += 0.014 * S (Fw (w - 7));
                    if (w >= 77 && w <= 90)
                    {
                        for (int neighbour : { w - 1, w + 1 })
                        {
                            const double t = S (Fw (neighbour));
                            s = (s + 0.01 * t) * (1.0 + 0.016 * t);
                        }
                    }
                    if (w == 91)
                    {
                        const double t = S (Fw (90));
                        s = (s + 0.01 * t) * (1.0 + 0.016 * t);
                    }
                }
                s *= level;
                if (w > 12 && w < 51) s += 0.0025 * std::tanh (S (Fw (w - 12))) + 0.5 * a * S (Fw (12));
                if (w > 12 && w < 33) s += 0.5 * a * S (Fw (w + 48));
                if (w >= 37 && w <= 79) s += 0.00625 * S (Fw (w - 36)) + 1.5 * a * S (Fw (w - 26)) + a * S (Fw (11));
                if (w > 70) s += 0.0025 * S (Fw (w - 48));
                s += 0.2 * a * std::tanh (3.0 * S (Fw (12)));
                table[static_cast<std::size_t> (i)] = static_cast<float> (s * 0.115);
            }
        }

        // Every table read steps its own index first and wraps.
        std::array<int, 92> index {};
        auto next = [&] (int w)
        {
            auto& i = index[static_cast<std::size_t> (w)];
            if (++i >= length[static_cast<std::size_t> (w)])
                i = 0;
            return tables.wheels[static_cast<std::size_t> (w)][static_cast<std::size_t> (i)];
        };

        const float ratio[] { 0.817308f, 0.865854f, 0.917808f, 0.972222f, 1.03f, 1.090909f,
                              1.15625f, 1.225f, 1.297297f, 1.375f, 1.456522f, 1.542857f, 0.0f };
        for (int w = 1; w <= 91; ++w)
        {
            const int p = w <= 36 ? w + 48 : w >= 42 && w <= 47 ? w + 43 : w == 48 || w < 42 ? 0 : w <= 84 ? w - 48 : w - 43;
            const double b = 0.3 * 0.0025 * random.uniform (0.0f, 1.0f);
            const double flutter = static_cast<double> (ratio[w > 84 ? w % 12 + 5 : w % 12]) * 170.0;
            auto& table = tables.wheels[static_cast<std::size_t> (w)];
            for (int i = 0; i < static_cast<int> (table.size()); ++i)
            {
                double s = table[static_cast<std::size_t> (i)];
                if (p != 0)
                {
                    const double q = next (p);
                    s = s * (1.0 + 0.015 * q) + b * q;
                }
                s *= 1.0 + 0.015 * std::sin (k * i * flutter);
                table[static_cast<std::size_t> (i)] = static_cast<float> (s);
            }
        }

        const int mainsCycle = static_cast<int> (sampleRate / 60.0f);
        const double f60 = static_cast<double> (sampleRate) / mainsCycle;
        tables.background.resize (static_cast<std::size_t> (46 * mainsCycle));
        for (int i = 0; i < static_cast<int> (tables.background.size()); ++i)
        {
            double sum = 0.0;
            for (int w = 85; w <= 91; ++w) sum += 0.05 * next (w);
            for (int w = 12; w <= 36; ++w) sum += 0.03 * next (w);
            for (int w = 37; w <= 90; ++w) sum += 0.03 * next (w);
            sum += 0.015 * std::tanh (10.0 * std::sin (2.0 * twoPi * f60 * i / sampleRate))
                 + 0.0125 * std::tanh (10.0 * std::sin (twoPi * f60 * i / sampleRate));
            tables.background[static_cast<std::size_t> (i)] = static_cast<float> (sum * 0.052);
        }
        return tables;
    }
}

// Within a millionth (the float tables round at about 1e-8): a formula read
// wrongly anywhere shows by far more.
TEST (OrganEngineV1WheelTables, EverySampleIsWhatTheFormulasGive)
{
    for (const float rate : { 44100.0f, 48000.0f })
    {
        const OrganEngineV1WheelTables tables (rate, 440.0f);
        const auto reference = buildReferenceTables (rate, 440.0f);

        for (int w = 1; w <= OrganEngineV1WheelTables::wheelCount; ++w)
        {
            const auto& expected = reference.wheels[static_cast<std::size_t> (w)];
            ASSERT_EQ (tables.wheelLength[static_cast<std::size_t> (w)], static_cast<int> (expected.size())) << "wheel " << w;
            float worst = 0.0f;
            for (std::size_t i = 0; i < expected.size(); ++i)
                worst = std::max (worst, std::fabs (tables.wheel (w)[i] - expected[i]));
            EXPECT_LT (worst, 1.0e-6f) << "wheel " << w << " at " << rate;
        }

        ASSERT_EQ (tables.backgroundTable.size(), reference.background.size());
        float worst = 0.0f;
        for (std::size_t i = 0; i < reference.background.size(); ++i)
            worst = std::max (worst, std::fabs (tables.backgroundTable[i] - reference.background[i]));
        EXPECT_LT (worst, 1.0e-6f) << "background at " << rate;
    }
}
