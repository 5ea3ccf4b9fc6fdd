// The needle meter: background, then the needle frame for the level.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/NeedleVuMeter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (NeedleVuMeter, DrawsTheNeedleFrameForTheLevelOverItsBackground)
{
    // The needle frames cover the left half; the background shows on the right.
    NeedleVuMeter meter (controlTest::solid (40, 20, juce::Colours::white), controlTest::numberedStrip (20, 20, 30), 30);
    meter.setSize (40, 20);

    struct Case { float level; int frame; };

    for (auto c : { Case { 0.0f, 0 }, Case { 1.0f, 29 }, Case { 0.5f, 14 }, Case { 1.5f, 29 }, Case { -1.0f, 0 },
                    Case { std::nanf (""), 0 } })
    {
        meter.setFrame (c.level);
        auto picture = controlTest::snapshotOf (meter);
        EXPECT_EQ (meter.getFrame(), c.frame) << c.level;
        EXPECT_EQ (controlTest::frameAt (picture, 10, 10), c.frame) << c.level;
        EXPECT_EQ (picture.getPixelAt (30, 10), juce::Colours::white);
    }

    // No background: the needle alone.
    NeedleVuMeter bare ({}, controlTest::numberedStrip (20, 20, 2), 2);
    bare.setSize (40, 20);
    bare.setFrame (1.0f);
    EXPECT_EQ (controlTest::frameAt (controlTest::snapshotOf (bare), 10, 10), 1);
}
