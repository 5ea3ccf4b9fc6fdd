#include "engine/tonewheel/ToneWheelWaveTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

namespace
{
    std::array<float, ToneWheelWaveTables::noteCount> notesAt (float referencePitch)
    {
        std::array<float, ToneWheelWaveTables::noteCount> notes {};
        for (int n = 0; n < ToneWheelWaveTables::noteCount; ++n)
            notes[static_cast<std::size_t> (n)] = referencePitch * std::pow (2.0f, static_cast<float> (n - 69) / 12.0f);
        return notes;
    }

    constexpr int maxLoop = 76800;
}

// One set per rate and tuning: a second generator gets the first one's set,
// another rate or pitch gets its own, and a set a generator built for an
// earlier tuning is not handed out for the new one.
TEST (ToneWheelWaveTables, GeneratorsOfOneRateAndTuningShareOneSet)
{
    const auto first = ToneWheelWaveTables::acquire (48000.0f, notesAt (440.0f), maxLoop);
    EXPECT_EQ (ToneWheelWaveTables::acquire (48000.0f, notesAt (440.0f), maxLoop), first);
    EXPECT_NE (ToneWheelWaveTables::acquire (44100.0f, notesAt (440.0f), maxLoop), first);

    const auto retuned = ToneWheelWaveTables::acquire (48000.0f, notesAt (442.0f), maxLoop);
    EXPECT_NE (retuned, first);
    EXPECT_LT (retuned->period[1], first->period[1]); // a higher pitch, shorter loops
}

// Every loop holds whole cycles at the wheel's pitch and joins without a
// seam; the sizes agree with the periods.
TEST (ToneWheelWaveTables, LoopsHoldTheirPeriodsAndJoinWithoutASeam)
{
    const auto tables = ToneWheelWaveTables::acquire (44100.0f, notesAt (440.0f), maxLoop);

    for (int wheel = 1; wheel < ToneWheelWaveTables::wheelSlots; ++wheel)
    {
        const auto& wave = tables->wave[static_cast<std::size_t> (wheel)];
        ASSERT_EQ (static_cast<int> (wave.size()), tables->period[static_cast<std::size_t> (wheel)]) << wheel;
        ASSERT_GT (wave.size(), 2u) << wheel;

        // The step across the join is no larger than the steepest step inside.
        float steepest = 0.0f;
        for (std::size_t j = 1; j < wave.size(); ++j)
            steepest = std::max (steepest, std::fabs (wave[j] - wave[j - 1]));
        EXPECT_LE (std::fabs (wave.front() - wave.back()), steepest * 1.01f + 1.0e-7f) << wheel;
    }

    EXPECT_EQ (tables->complex[1].size(), tables->wave[1].size());
    EXPECT_EQ (static_cast<int> (tables->hum.size()), 16 * tables->humCycleSamples);
}
