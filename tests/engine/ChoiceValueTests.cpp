#include "engine/ChoiceValue.h"
#include "engine/ParameterRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

namespace
{
    ChoiceSteps stepsOf (const ParameterTableRow& row)
    {
        return choiceStepsOf (row.id, row.minValue, row.maxValue);
    }

    ChoiceSteps stepsOf (ParameterRow row)
    {
        return stepsOf (parameterRows[rowIndex (row)]);
    }
}

TEST (ChoiceValue, TheChoicesAreTheCmbRowsAndTheTwoSelectorsWithSteps)
{
    const std::set<std::string> choices { "cmb_SplitNote", "cmb_UpperOctave", "cmb_LowerOctave", "cmb_UpperPreset",
                                          "cmb_LowerPreset", "cmb_Generator", "cmb_GeneratorShape", "cmb_ResistorWires",
                                          "cmb_PedalsToLower", "cmb_LimiterRatio", "sld_VibratoChorus", "sld_AmpSelection" };

    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE (row.id);
        const auto steps = stepsOf (row);

        if (choices.count (row.id) != 0)
        {
            EXPECT_EQ (steps.count, row.maxValue - row.minValue);
            // The limiter's four ratios in 0..4: the top is the last ratio.
            EXPECT_EQ (steps.highest, std::string (row.id) == "cmb_LimiterRatio" ? 3 : (int) steps.count);
        }
        else
        {
            EXPECT_EQ (steps.count, 0.0f);
        }

        EXPECT_EQ (steps.onAboveZero, std::string (row.id) == "sld_AmpSelection");
    }
}

TEST (ChoiceValue, AValueBetweenTwoStepsPlaysTheLowerOne)
{
    struct Case
    {
        ParameterRow row;
        float normalised;
        int step;
    };

    const float nan = std::numeric_limits<float>::quiet_NaN();

    const Case cases[] {
        // -1, 0 and +1 octave.
        { ParameterRow::cmb_UpperOctave, 0.0f, 0 },
        { ParameterRow::cmb_UpperOctave, 0.3f, 0 },
        { ParameterRow::cmb_UpperOctave, 0.495f, 0 },
        { ParameterRow::cmb_UpperOctave, 0.5f, 1 },
        { ParameterRow::cmb_UpperOctave, 0.505f, 1 },
        { ParameterRow::cmb_UpperOctave, 0.995f, 1 },
        { ParameterRow::cmb_UpperOctave, 1.0f, 2 },
        // Split notes 48..84: around note 60.
        { ParameterRow::cmb_SplitNote, 11.99f / 36.0f, 11 },
        { ParameterRow::cmb_SplitNote, 12.0f / 36.0f, 12 },
        { ParameterRow::cmb_SplitNote, 12.99f / 36.0f, 12 },
        { ParameterRow::cmb_SplitNote, 35.99f / 36.0f, 35 },
        // Vibrato 1 .. chorus 3.
        { ParameterRow::sld_VibratoChorus, 0.19f, 0 },
        { ParameterRow::sld_VibratoChorus, 0.2f, 1 },
        { ParameterRow::sld_VibratoChorus, 0.79f, 3 },
        { ParameterRow::sld_VibratoChorus, 0.8f, 4 },
        // Outside 0..1, and not a number.
        { ParameterRow::cmb_Generator, -0.5f, 0 },
        { ParameterRow::cmb_Generator, 1.5f, 22 },
        { ParameterRow::cmb_Generator, nan, 0 },
        // The rotary speaker at 0 only; above it an amp, at least the first.
        { ParameterRow::sld_AmpSelection, 0.0f, 0 },
        { ParameterRow::sld_AmpSelection, 1.0e-6f, 1 },
        { ParameterRow::sld_AmpSelection, 0.2f, 1 },
        { ParameterRow::sld_AmpSelection, 0.66f, 1 },
        { ParameterRow::sld_AmpSelection, 2.0f / 3.0f, 2 },
        { ParameterRow::sld_AmpSelection, 0.99f, 2 },
        { ParameterRow::sld_AmpSelection, 1.0f, 3 },
        // 2:1 .. 12:1 at 0 .. 0.75; the range's top plays 12:1 and is its step.
        { ParameterRow::cmb_LimiterRatio, 0.0f, 0 },
        { ParameterRow::cmb_LimiterRatio, 0.5f, 2 },
        { ParameterRow::cmb_LimiterRatio, 0.74f, 2 },
        { ParameterRow::cmb_LimiterRatio, 0.75f, 3 },
        { ParameterRow::cmb_LimiterRatio, 0.99f, 3 },
        { ParameterRow::cmb_LimiterRatio, 1.0f, 3 },
    };

    for (const auto& c : cases)
    {
        const auto& row = parameterRows[rowIndex (c.row)];
        SCOPED_TRACE (std::string (row.id) + " at " + std::to_string (c.normalised));
        const auto steps = stepsOf (c.row);

        EXPECT_EQ (choiceStep (c.normalised, steps), c.step);
        EXPECT_EQ (choiceValue (c.normalised, steps), (float) c.step / steps.count);
        EXPECT_EQ (steppedValue (row.id, row.minValue, row.maxValue, c.normalised), (float) c.step / steps.count);
    }
}

TEST (ChoiceValue, EveryStepComesBackFromTheValueStoredForIt)
{
    // Stored programs and host projects hold a step k as k / count, in float
    // or written as a double; times count it can land a hair below k.
    for (const auto& row : parameterRows)
    {
        const auto steps = stepsOf (row);

        if (steps.count == 0.0f)
            continue;

        SCOPED_TRACE (row.id);

        for (int k = 0; k <= steps.highest; ++k)
        {
            const float stored = (float) k / steps.count;
            const float fromOwnUnits = ((row.minValue + (float) k) - row.minValue) / (row.maxValue - row.minValue);
            const float viaDouble = (float) ((double) k / (double) steps.count);

            for (float value : { stored, fromOwnUnits, viaDouble })
                EXPECT_EQ (choiceStep (value, steps), k) << "step " << k << " stored as " << value;

            // What plays, reads back and is stored for the step is the step.
            EXPECT_EQ (choiceValue (stored, steps), stored);

            if (k > 1 || (k == 1 && ! steps.onAboveZero))
            {
                EXPECT_EQ (choiceStep (((float) k - 0.01f) / steps.count, steps), k - 1) << "just below step " << k;
            }
        }
    }
}

TEST (ChoiceValue, SteppedValueIsASwitchsOrAChoicesOrTheValueItselfWithinZeroToOne)
{
    const auto& percussion = parameterRows[rowIndex (ParameterRow::btn_TabPercussion)];
    const auto& octave = parameterRows[rowIndex (ParameterRow::cmb_LowerOctave)];
    const auto& volume = parameterRows[rowIndex (ParameterRow::sld_Volume)];
    const auto& speed = parameterRows[rowIndex (ParameterRow::sld_RotarySwitch)];

    EXPECT_EQ (steppedValue (percussion.id, percussion.minValue, percussion.maxValue, 0.3f), 1.0f);
    EXPECT_EQ (steppedValue (octave.id, octave.minValue, octave.maxValue, 0.3f), 0.0f);
    EXPECT_EQ (steppedValue (octave.id, octave.minValue, octave.maxValue, 0.7f), 0.5f);
    EXPECT_EQ (steppedValue (volume.id, volume.minValue, volume.maxValue, 0.3f), 0.3f);
    EXPECT_EQ (steppedValue (speed.id, speed.minValue, speed.maxValue, 0.3f), 0.3f);

    // A continuous row keeps every bit of a value within 0..1 (no grid);
    // outside it the nearer end, and not a number is the lowest.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::pair<float, float> continuous[] {
        { 0.2497f, 0.2497f },
        { 0.7574f, 0.7574f },
        { 64.0f / 127.0f, 64.0f / 127.0f },
        { 1.0e-7f, 1.0e-7f },
        { -0.5f, 0.0f },
        { 1.5f, 1.0f },
        { nan, 0.0f },
    };

    for (const auto& [sent, held] : continuous)
    {
        EXPECT_EQ (continuousValue (sent), held) << sent;
        EXPECT_EQ (steppedValue (speed.id, speed.minValue, speed.maxValue, sent), held) << sent;
    }
}
