// The picture fader: where its thumb stands, its shadow, and its answers to
// the mouse inside a layout.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/ImgVerticalSlider.h"

#include <gtest/gtest.h>

TEST (ImgVerticalSlider, TheThumbTravelsFromTheBottomAtMinimumToTheTopAtMaximum)
{
    ImgVerticalSlider fader (false);
    fader.setBounds (0, 0, 30, 200);
    fader.setThumbImage (controlTest::numberedStrip (30, 40, 1));
    fader.setBackgroundImage (controlTest::solid (30, 200, juce::Colours::darkgrey));

    EXPECT_EQ (fader.getTravel(), 160);
    EXPECT_EQ (fader.getMouseDragSensitivity(), 160);

    struct Case { double value; int thumbY; };

    for (auto c : { Case { 0.0, 160 }, Case { 1.0, 0 }, Case { 0.5, 80 }, Case { 0.33, 107 } })
    {
        fader.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (fader.getThumbY(), c.thumbY) << c.value;

        auto picture = controlTest::snapshotOf (fader);
        EXPECT_EQ (controlTest::frameAt (picture, 15, c.thumbY + 20), 0) << c.value;
        EXPECT_EQ (picture.getPixelAt (15, c.thumbY > 100 ? 20 : 190), juce::Colours::darkgrey) << "the background around it";
    }

    // A picture that is no picture changes nothing.
    fader.setThumbImage ({});
    EXPECT_EQ (fader.getTravel(), 160);
}

TEST (ImgVerticalSlider, TheThumbShadowFollowsTheThumbOpaque)
{
    ImgVerticalSlider fader (false);
    fader.setBounds (0, 0, 40, 100);
    fader.setThumbImage (controlTest::numberedStrip (20, 20, 1));
    fader.setValue (1.0, juce::dontSendNotification);

    EXPECT_EQ (controlTest::snapshotOf (fader).getPixelAt (10, 24).getAlpha(), 0);

    // Half-transparent in the layout, drawn opaque, 4 pixels below the thumb.
    fader.setThumbShadow (juce::DropShadow (juce::Colour (0x40000000), 3, { 0, 4 }));
    auto withShadow = controlTest::snapshotOf (fader);
    EXPECT_GT (withShadow.getPixelAt (10, 22).getAlpha(), 0x40);
    EXPECT_EQ (controlTest::frameAt (withShadow, 10, 10), 0);

    fader.setValue (0.0, juce::dontSendNotification);
    EXPECT_EQ (controlTest::snapshotOf (fader).getPixelAt (10, 22).getAlpha(), 0);   // it went down with the thumb
}

TEST (ImgVerticalSlider, DragAndDoubleClickInALayoutReportTheValue)
{
    controlTest::LayoutInWindow layout (R"(
        <Parameter ID="sld_Swell" Type="ImgSlider" PosX="20" PosY="20" Width="60" Height="220" Default="1" Shadow="0x80000000,4,0,3">
          <ImgSlider SliderImage="pedal.png" SliderBackground="track.png"/></Parameter>
    )", { { "pedal_png", controlTest::numberedStrip (60, 40, 1) }, { "track_png", controlTest::solid (60, 220, juce::Colours::grey) } });
    SKIP_WITHOUT_WINDOW (layout);

    auto* fader = layout.find<ImgVerticalSlider> ("sld_Swell");
    ASSERT_NE (fader, nullptr);
    EXPECT_EQ (fader->getMouseDragSensitivity(), 128);   // the smaller of 128 and the long side
    EXPECT_EQ (fader->getThumbY(), 0);

    int dragStarts = 0;
    fader->onDragStart = [&] { ++dragStarts; };

    auto& mouse = layout.mouse();
    auto thumb = mouse.areaOf (*fader).getTopLeft() + juce::Point<float> (30.0f, 20.0f);
    mouse.drag (thumb, thumb + juce::Point<float> (0.0f, 64.0f));
    ASSERT_FALSE (layout.valuesReportedFor ("sld_Swell").empty());
    EXPECT_NEAR (fader->getValue(), 0.5, 0.02);
    EXPECT_EQ (dragStarts, 1);

    // A double click goes back to Default, reported a moment later, without
    // telling drag listeners of another drag.
    mouse.wait (1000);
    layout.reports.clear();
    dragStarts = 0;
    auto centre = layout.centreOf ("sld_Swell");
    mouse.click (centre);
    mouse.click (centre);
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return ! layout.valuesReportedFor ("sld_Swell").empty(); }));
    EXPECT_EQ (fader->getValue(), 1.0);
    EXPECT_EQ (layout.valuesReportedFor ("sld_Swell").back(), 1.0);
    EXPECT_EQ (dragStarts, 2);   // the two presses; the double click itself adds none
}
