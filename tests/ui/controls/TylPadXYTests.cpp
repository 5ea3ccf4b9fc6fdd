// The X/Y pad: knob placement for values and values for the pointer, at the
// corners and beyond them, and its two reports in a layout.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/TylPadXY.h"

#include <gtest/gtest.h>

TEST (TylPadXY, ValuesPlaceTheKnobWithinTheMargins)
{
    TylPadXY pad ({}, controlTest::solid (20, 10, juce::Colours::red), 5, 4);
    EXPECT_EQ (pad.getKnobPosition(), juce::Point<int> (5, 4));   // made before it has a size

    pad.setBounds (0, 0, 125, 62);
    // Travel: 125 - 3 x 5 - 10 = 100 across, 62 - 3 x 4 - 5 = 45 down.
    struct Case { float x, y; juce::Point<int> knob; };

    for (auto c : { Case { 0.0f, 0.0f, { 5, 4 } }, Case { 1.0f, 1.0f, { 105, 49 } }, Case { 0.5f, 0.5f, { 55, 26 } },
                    Case { 2.0f, -1.0f, { 105, 4 } } })
    {
        pad.setPosition (c.x, c.y);
        EXPECT_EQ (pad.getKnobPosition(), c.knob) << c.x << ", " << c.y;
    }

    auto picture = controlTest::snapshotOf (pad);
    EXPECT_EQ (picture.getPixelAt (110, 9), juce::Colours::red);   // the knob at (105, 4), 20 x 10

    // Too small to move in: the knob stays at the margins, no division by zero.
    TylPadXY tiny ({}, controlTest::solid (20, 20, juce::Colours::red), 10, 10);
    tiny.setBounds (0, 0, 10, 10);
    tiny.setPosition (0.7f, 0.7f);
    EXPECT_EQ (tiny.getKnobPosition(), juce::Point<int> (10, 10));
}

TEST (TylPadXY, PressDragAndReleaseReportXThenY)
{
    controlTest::LayoutInWindow layout (R"(
        <Parameter ID="pad" Type="PadXY" PosX="50" PosY="50" Width="210" Height="110">
          <PadXY BackgroundImage="padbg.png" KnobImage="padknob.png" ParameterID_X="sld_X" ParameterID_Y="sld_Y"/></Parameter>
    )", { { "padbg_png", controlTest::solid (210, 110, juce::Colours::darkgrey) },
          { "padknob_png", controlTest::solid (20, 20, juce::Colours::red) } });
    SKIP_WITHOUT_WINDOW (layout);

    auto* pad = layout.find<TylPadXY> ("pad");
    ASSERT_NE (pad, nullptr);
    EXPECT_TRUE (layout.reports.empty());   // placed at 0.5, 0.5 without a report
    EXPECT_EQ (pad->getX01(), 0.5f);

    auto& mouse = layout.mouse();
    auto area = mouse.areaOf (*pad);
    int mouseEvents = 0;
    pad->onMouseEvent = [&] (const juce::MouseEvent&) { ++mouseEvents; };

    // A press jumps the knob under the pointer and reports at once, x first.
    mouse.press (area.getTopLeft() + juce::Point<float> (110.0f, 10.0f));
    ASSERT_EQ (layout.reports.size(), 2u);
    EXPECT_EQ (layout.reports[0].id, "sld_X");
    EXPECT_EQ (layout.reports[1].id, "sld_Y");
    EXPECT_NEAR (layout.reports[0].value, 0.5, 0.01);   // corner 100 of the travel 0..200
    EXPECT_EQ (layout.reports[1].value, 0.0);

    // Beyond the top-left corner: (0, 0); beyond the bottom-right: (1, 1).
    mouse.dragTo (area.getTopLeft() - juce::Point<float> (30.0f, 30.0f));
    EXPECT_EQ (layout.valuesReportedFor ("sld_X").back(), 0.0);
    EXPECT_EQ (layout.valuesReportedFor ("sld_Y").back(), 0.0);
    mouse.dragTo (area.getBottomRight() + juce::Point<float> (30.0f, 30.0f));
    EXPECT_EQ (layout.valuesReportedFor ("sld_X").back(), 1.0);
    EXPECT_EQ (layout.valuesReportedFor ("sld_Y").back(), 1.0);

    // The release reports once more.
    auto before = layout.reports.size();
    mouse.release (area.getBottomRight() + juce::Point<float> (30.0f, 30.0f));
    EXPECT_EQ (layout.reports.size(), before + 2);
    EXPECT_EQ (mouseEvents, 2);   // press and release
}
