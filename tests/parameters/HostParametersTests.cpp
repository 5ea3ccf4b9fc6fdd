/*
 * Checks that parameters built by createHostParameter from the table rows behave as each kind of
 * row needs. Continuous rows keep any value in 0..1 exactly and pull other values back into that
 * range. The speed switch keeps its raw value but shows Slow, Stop or Fast by region. The limiter
 * ratio snaps to four steps. The helpers below pick out the continuous rows and build a fresh
 * parameter for one id.
 */
#include "parameters/HostParameters.h"

#include "engine/ChoiceValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace
{
    // A row is continuous when its id is not a switch and choiceStepsOf reports no steps for its
    // range; the 0.0f count is compared exactly.
    bool isContinuous (const ParameterDefinition& row)
    {
        const auto id = row.parameterID.toStdString();
        return ! isSwitchId (id) && choiceStepsOf (id, row.minValue, row.maxValue).count == 0.0f;
    }

    // As hosts and the processor reach it.
    std::unique_ptr<juce::AudioProcessorParameter> parameterFor (const char* id)
    {
        // Each call makes a new parameter object, so a value set in one test never carries into
        // another.
        return createHostParameter (parameterDefinitions[findParameterIndex (id)]);
    }
}

TEST (HostParameters, AContinuousRowHoldsEveryBitOfTheValueItIsGiven)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Sent, then held: the value itself, a controller's n / 127 and a value
    // stored on the old 0.001 grid alike; outside 0..1 the nearer end, and
    // not a number the lowest.
    const std::pair<float, float> cases[] {
        { 0.2497f, 0.2497f },
        { 0.2503f, 0.2503f },
        { 0.7574f, 0.7574f },
        { 64.0f / 127.0f, 64.0f / 127.0f },
        { 757 * 0.001f, 757 * 0.001f },
        { 1.0e-7f, 1.0e-7f },
        { 1.5f, 1.0f },
        { -0.5f, 0.0f },
        { nan, 0.0f },
    };
    // Counted so that the final check catches rows that were wrongly classed as switches or
    // choices.
    int continuousRows = 0;

    for (const auto& row : parameterDefinitions)
    {
        if (! isContinuous (row))
            continue;

        SCOPED_TRACE (row.parameterID.toStdString());
        ++continuousRows;
        std::unique_ptr<juce::AudioProcessorParameter> parameter = createHostParameter (row);
        EXPECT_EQ (parameter->getDefaultValue(), row.defaultValue);
        EXPECT_FALSE (parameter->isDiscrete());

        for (const auto& [sent, held] : cases)
        {
            // Compared with exact float equality, so any setter that rounded values would fail
            // here. For example, rounding to a 0.001 grid would turn 0.2497 into 0.250.
            parameter->setValue (sent);
            EXPECT_EQ (parameter->getValue(), held) << "sent " << sent;
        }
    }

    EXPECT_EQ (continuousRows, 147 - 18 - 12); // all but the 18 switches and 12 choices
}

TEST (HostParameters, AContinuousRowShowsThreeDecimalsAndTakesTypedNumbers)
{
    auto volume = parameterFor ("sld_Volume");
    volume->setValue (0.7574f);
    // Text shows three decimals (0.7574 becomes "0.757"), but typed text is parsed at full
    // precision, so "0.7574" comes back as 0.7574 and not 0.757.
    EXPECT_EQ (volume->getCurrentValueAsText(), "0.757");
    EXPECT_EQ (volume->getText (0.5f, 64), "0.500");
    EXPECT_EQ (volume->getValueForText ("0.7574"), 0.7574f);
}

TEST (HostParameters, TheSpeedSwitchShowsTheSpeedItsValuePlays)
{
    auto speedSwitch = parameterFor ("sld_RotarySwitch");

    // Slow covers values below 0.25, Stop covers 0.25 through 0.75 with both ends included, and
    // Fast covers values above 0.75. The value itself is held unchanged, as the getValue check
    // shows.
    const std::pair<float, const char*> cases[] {
        { 0.0f, "Slow" },
        { 0.2497f, "Slow" },
        { 0.25f, "Stop" },
        { 0.2503f, "Stop" },
        { 0.5f, "Stop" },
        { 0.7497f, "Stop" },
        { 0.75f, "Stop" },
        { 0.7503f, "Fast" },
        { 1.0f, "Fast" },
    };

    for (const auto& [value, text] : cases)
    {
        SCOPED_TRACE (std::to_string (value));
        EXPECT_EQ (speedSwitch->getText (value, 64), text);
        speedSwitch->setValue (value);
        EXPECT_EQ (speedSwitch->getValue(), value);
        EXPECT_EQ (speedSwitch->getCurrentValueAsText(), text);
    }

    // Typed at the host: a speed's name sets its position, a number itself.
    EXPECT_EQ (speedSwitch->getValueForText ("Slow"), 0.0f);
    // Names are matched after trimming spaces and ignoring case. Stop's position is 0.5, the
    // middle of its range.
    EXPECT_EQ (speedSwitch->getValueForText (" stop "), 0.5f);
    EXPECT_EQ (speedSwitch->getValueForText ("FAST"), 1.0f);
    EXPECT_EQ (speedSwitch->getValueForText ("0.2497"), 0.2497f);
    // The second argument is the maximum text length, so "Stop" is cut to "St".
    EXPECT_EQ (speedSwitch->getText (0.5f, 2), "St");
}

TEST (HostParameters, TheLimiterRatioShowsTheRatioItsValuePlaysAndHoldsItsTopAsTwelveToOne)
{
    auto ratio = parameterFor ("cmb_LimiterRatio");

    struct Case
    {
        float value;
        const char* text;
        float held;
    };
    // Each value falls to the step at or below it: 0.2 becomes 0 and 0.9 becomes 0.75. The top
    // value 1.0 is also held as 0.75, so 12:1 covers 0.75 through 1.0.
    const Case cases[] {
        { 0.0f, "2:1", 0.0f },
        { 0.2f, "2:1", 0.0f },
        { 0.25f, "4:1", 0.25f },
        { 0.5f, "8:1", 0.5f },
        { 0.75f, "12:1", 0.75f },
        { 0.9f, "12:1", 0.75f },
        { 1.0f, "12:1", 0.75f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.value));
        EXPECT_EQ (ratio->getText (c.value, 64), c.text);
        ratio->setValue (c.value);
        EXPECT_EQ (ratio->getValue(), c.held);
        EXPECT_EQ (ratio->getCurrentValueAsText(), c.text);
    }

    // Typed at the host: a ratio's name or its step.
    EXPECT_EQ (ratio->getValueForText ("12:1"), 0.75f);
    EXPECT_EQ (ratio->getValueForText (" 4:1 "), 0.25f);
    // A bare number is read as a step index: step 2 × 0.25 = 0.5, which is 8:1.
    EXPECT_EQ (ratio->getValueForText ("2"), 0.5f);
}
