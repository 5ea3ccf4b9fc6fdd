#include "engine/RotarySwitchValue.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

TEST (RotarySwitchValue, SlowBelowAQuarterFastAboveThreeQuartersStopBetweenBothIncluded)
{
    struct Case
    {
        float normalised;
        RotarySwitchSpeed speed;
    };

    const Case cases[] {
        { 0.0f, RotarySwitchSpeed::slow },
        { 0.2497f, RotarySwitchSpeed::slow },
        { 0.25f, RotarySwitchSpeed::stop },
        { 0.2503f, RotarySwitchSpeed::stop },
        { 0.5f, RotarySwitchSpeed::stop },
        { 0.7497f, RotarySwitchSpeed::stop },
        { 0.75f, RotarySwitchSpeed::stop },
        { 0.7503f, RotarySwitchSpeed::fast },
        { 1.0f, RotarySwitchSpeed::fast },
        // Outside 0..1, and not a number: the lowest value's speed.
        { -0.5f, RotarySwitchSpeed::slow },
        { 1.5f, RotarySwitchSpeed::fast },
        { std::numeric_limits<float>::quiet_NaN(), RotarySwitchSpeed::slow },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.normalised));
        EXPECT_EQ (rotarySwitchSpeed (c.normalised), c.speed);

        // The position shown for the value plays the same speed.
        EXPECT_EQ (rotarySwitchSpeed (rotarySwitchPosition (c.speed)), c.speed);
    }

    EXPECT_EQ (rotarySwitchPosition (RotarySwitchSpeed::slow), 0.0f);
    EXPECT_EQ (rotarySwitchPosition (RotarySwitchSpeed::stop), 0.5f);
    EXPECT_EQ (rotarySwitchPosition (RotarySwitchSpeed::fast), 1.0f);
}
