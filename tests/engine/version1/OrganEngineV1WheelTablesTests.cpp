#include "engine/version1/OrganEngineV1.h"
#include "engine/version1/OrganEngineV1WheelTables.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <complex>
#include <cstddef>
#include <thread>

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

// An organ that builds its tables when wanted stays silent and holds none
// until it is wanted; then the builder's thread hands them over, and they are
// those an organ building at once gets.
TEST (OrganEngineV1WheelTables, AnOrganBuildsItsTablesOnlyOnceWanted)
{
    OrganEngineV1 lazy (44100.0f, 440.0f, OrganEngineV1::WheelTables::whenWanted);
    for (int n = 0; n < 100; ++n)
        ASSERT_EQ (lazy.renderSample(), 0.0f);
    EXPECT_FALSE (lazy.hasWheelTables());

    lazy.wantWheelTables();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (! lazy.hasWheelTables() && std::chrono::steady_clock::now() < deadline)
    {
        lazy.renderSample();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    ASSERT_TRUE (lazy.hasWheelTables());

    OrganEngineV1 eager (44100.0f, 440.0f);
    EXPECT_EQ (&lazy.getWheelTables(), &eager.getWheelTables()); // one shared set
}
