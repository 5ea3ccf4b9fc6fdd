// The film-strip knob: which frame a value shows, how it is drawn, and how
// it answers the mouse inside a layout.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/ImgRotaryKnob.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (ImgRotaryKnob, ValueToFrameAtTheEndsAndInBetween)
{
    struct Case { int frames; bool reversed; double minimum, maximum, value; int frame; };

    const Case cases[] = {
        { 9, false, 0.0, 1.0, 0.0, 0 },
        { 9, false, 0.0, 1.0, 1.0, 8 },
        { 9, false, 0.0, 1.0, 0.5, 4 },
        { 9, false, 0.0, 1.0, 0.062, 0 }, // to the nearest frame
        { 9, false, 0.0, 1.0, 0.063, 1 },
        { 9, false, 0.0, 1.0, 0.124, 1 },
        { 9, true, 0.0, 1.0, 16.0 / 127.0, 7 }, // a hair above a step shows that step
        { 9, true, 0.0, 1.0, 0.0, 8 },          // a reversed knob at 0 shows the last frame
        { 9, true, 0.0, 1.0, 1.0, 0 },
        { 9, true, 0.0, 1.0, 0.375, 5 },
        { 61, false, 0.0, 5.0, 2.0, 24 }, // the vibrato selector: 6 positions on 61 frames
        { 61, false, 0.0, 5.0, 5.0, 60 },
        { 1, false, 0.0, 1.0, 1.0, 0 }, // one frame shows frame 0 always
        { 9, false, 2.0, 4.0, 3.0, 4 },
        { 9, true, 2.0, 4.0, 4.0, 0 },
    };

    for (auto& c : cases)
    {
        ImgRotaryKnob knob (controlTest::numberedStrip (10, 10, c.frames), c.frames, c.reversed, false);
        knob.setRange (c.minimum, c.maximum, 0.0);
        knob.setValue (c.value, juce::dontSendNotification);
        EXPECT_EQ (knob.getFrameForValue (knob.getValue()), c.frame)
            << c.frames << " frames, reversed " << c.reversed << ", " << c.value << " of " << c.minimum << ".." << c.maximum;
    }
}

TEST (ImgRotaryKnob, DrawsItsFrameAtItsOwnSizeAndFadedWhenDisabled)
{
    ImgRotaryKnob knob (controlTest::numberedStrip (20, 30, 9), 9, true, false);
    knob.setBounds (0, 0, 40, 40);   // larger than one frame: drawn 1:1 at the top left
    knob.setValue (0.25, juce::dontSendNotification);

    auto picture = controlTest::snapshotOf (knob);
    EXPECT_EQ (controlTest::frameAt (picture, 10, 15), 6);
    EXPECT_EQ (knob.getCurrentFrame(), 6);
    EXPECT_EQ (picture.getPixelAt (30, 15).getAlpha(), 0);   // beyond the frame's width
    EXPECT_EQ (picture.getPixelAt (10, 35).getAlpha(), 0);   // and height

    knob.setEnabled (false);
    auto faded = controlTest::snapshotOf (knob);
    EXPECT_NEAR (faded.getPixelAt (10, 15).getAlpha(), 0.2f * 255.0f, 2.0f);

    // A new picture (the drawbar views) shows at once.
    knob.setEnabled (true);
    knob.setFilmStrip (controlTest::numberedStrip (20, 30, 3), 3);
    EXPECT_EQ (controlTest::frameAt (controlTest::snapshotOf (knob), 10, 15), 2); // 1.5 frames in, rounded
}

TEST (ImgRotaryKnob, AnEndlessKnobKeepsItsAnglesAndWrapsRound)
{
    ImgRotaryKnob knob ({}, 1, false, false);
    auto angles = knob.getRotaryParameters();
    knob.setEndless (true);
    EXPECT_FALSE (knob.getRotaryParameters().stopAtEnd);
    EXPECT_EQ (knob.getRotaryParameters().startAngleRadians, angles.startAngleRadians);
    EXPECT_EQ (knob.getRotaryParameters().endAngleRadians, angles.endAngleRadians);
    knob.setEndless (false);
    EXPECT_TRUE (knob.getRotaryParameters().stopAtEnd);

    // Without a picture it draws nothing and still works.
    knob.setBounds (0, 0, 16, 16);
    EXPECT_EQ (controlTest::snapshotOf (knob).getPixelAt (8, 8).getAlpha(), 0);
}

TEST (ImgRotaryKnob, DragWheelAndDoubleClickInALayoutReportTheValue)
{
    controlTest::LayoutInWindow layout (R"(
        <Parameter ID="sld_Drive" Type="ImgKnob" PosX="20" PosY="20" Width="56" Height="56" Default="0.5"><ImgKnob KnobImage="knob.png" Frames="61"/></Parameter>
        <Parameter ID="sld_db_up_b1" Type="ImgKnob" PosX="120" PosY="20" Width="23" Height="130" Default="0.5"><ImgKnob KnobImage="drawbar.png" Frames="9" Action="Reversed"/></Parameter>
    )", { { "knob_png", controlTest::numberedStrip (56, 56, 61) }, { "drawbar_png", controlTest::numberedStrip (23, 130, 9) } });
    SKIP_WITHOUT_WINDOW (layout);

    auto* knob = layout.find<ImgRotaryKnob> ("sld_Drive");
    auto* drawbar = layout.find<ImgRotaryKnob> ("sld_db_up_b1");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (drawbar, nullptr);
    EXPECT_EQ (knob->getMouseDragSensitivity(), 128);
    EXPECT_EQ (drawbar->getMouseDragSensitivity(), 130);

    auto& mouse = layout.mouse();
    auto centre = layout.centreOf ("sld_Drive");

    // Up raises: 32 pixels of the 128 for the full range.
    mouse.drag (centre, centre + juce::Point<float> (0.0f, -32.0f));
    auto afterDrag = layout.valuesReportedFor ("sld_Drive");
    ASSERT_FALSE (afterDrag.empty());
    EXPECT_NEAR (afterDrag.back(), 0.75, 0.02);

    // With Ctrl the same movement is a fine adjustment.
    layout.reports.clear();
    mouse.drag (centre, centre + juce::Point<float> (0.0f, -32.0f), 16, juce::ModifierKeys::ctrlModifier);
    auto fine = layout.valuesReportedFor ("sld_Drive");
    ASSERT_FALSE (fine.empty());
    EXPECT_GT (fine.back(), afterDrag.back());
    EXPECT_LT (fine.back() - afterDrag.back(), 0.1);

    // The wheel turns it; a double click returns it to Default.
    layout.reports.clear();
    auto beforeWheel = knob->getValue();
    mouse.wheel (centre, -0.5f);
    ASSERT_FALSE (layout.valuesReportedFor ("sld_Drive").empty());
    EXPECT_LT (knob->getValue(), beforeWheel);

    mouse.wait (1000);
    mouse.click (centre);
    mouse.click (centre);
    EXPECT_EQ (knob->getValue(), 0.5);
    EXPECT_EQ (layout.valuesReportedFor ("sld_Drive").back(), 0.5);

    // A drawbar is reversed: pulled down it comes out (the value rises) and
    // its strip turns back towards frame 0, the bar fully out.
    mouse.wait (1000);
    auto bar = layout.centreOf ("sld_db_up_b1");
    mouse.drag (bar, bar + juce::Point<float> (0.0f, 65.0f));
    EXPECT_NEAR (drawbar->getValue(), 1.0, 0.02);
    EXPECT_NEAR (layout.valuesReportedFor ("sld_db_up_b1").back(), 1.0, 0.02);
    EXPECT_EQ (controlTest::frameAt (controlTest::snapshotOf (*drawbar), 10, 60), 0);
}
