// The film-strip display: value to frame, no picture, and repaints only
// when a frame changes.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/ImgAnimation.h"

#include <gtest/gtest.h>

#include <cmath>

// The rotor strip holds 24 frames, and the cases fit the value times 23 rounded down. For example,
// 0.5 gives 11.5 and shows frame 11, and 0.999 gives 22.98 and shows frame 22. Values below 0 or
// above 1 stay at the first or last frame, and NaN shows frame 0.
TEST (ImgAnimation, ValueToFrameAtTheEndsAndInBetweenKeptWithinTheStrip)
{
    ImgAnimation rotor (controlTest::numberedStrip (12, 12, 24), 24);
    rotor.setSize (12, 12);

    struct Case { float value; int frame; };

    for (auto c : { Case { 0.0f, 0 }, Case { 1.0f, 23 }, Case { 0.5f, 11 }, Case { 0.999f, 22 },
                    Case { -0.5f, 0 }, Case { 7.0f, 23 }, Case { std::nanf (""), 0 } })
    {
        rotor.setFrame (c.value);
        EXPECT_EQ (rotor.getFrame(), c.frame) << c.value;
        // frameAt reads the frame number painted at the centre of a snapshot, so this checks what
        // is drawn as well as the index getFrame reports.
        EXPECT_EQ (controlTest::frameAt (controlTest::snapshotOf (rotor), 6, 6), c.frame) << c.value;
    }

    rotor.setFrame (0.25f);
    // getLastValue returns the value as it was passed in, not the frame it chose.
    EXPECT_EQ (rotor.getLastValue(), 0.25f);

    // The drawbar area: view v is set as v / 3 - 0.3333 and shows frame v - 1.
    ImgAnimation area (controlTest::numberedStrip (4, 4, 4), 4);

    for (int view = 1; view <= 4; ++view)
    {
        // With 4 frames the factor is 3. For example, view 3 gives 1.0 - 0.3333 = 0.6667, times 3
        // is 2.0001, so frame 2 shows; the small offset keeps each view from landing just under
        // its step.
        area.setFrame ((float) view / 3.0f - 0.3333f);
        EXPECT_EQ (area.getFrame(), view - 1) << view;
    }
}

TEST (ImgAnimation, WithoutAPictureItIsBlack)
{
    // An empty picture with 4 frames must still paint opaque black over its whole area, not leave
    // it transparent.
    ImgAnimation empty ({}, 4);
    empty.setSize (10, 10);
    empty.setFrame (1.0f);
    EXPECT_EQ (controlTest::snapshotOf (empty).getPixelAt (5, 5), juce::Colour (0xFF000000));
}

TEST (ImgAnimation, RepaintsOnlyWhenItsFrameChanges)
{
    // prepareDesktopForTestWindows returns false when there is no display, and the test then skips
    // instead of failing.
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "needs a display: run under Xvfb";

    juce::Component holder;
    holder.setSize (100, 100);
    ImgAnimation lamp (controlTest::numberedStrip (20, 20, 2), 2);
    ImgAnimation still (controlTest::numberedStrip (20, 20, 1), 1);
    lamp.setBounds (10, 10, 20, 20);
    still.setBounds (50, 10, 20, 20);
    holder.addAndMakeVisible (lamp);
    holder.addAndMakeVisible (still);
    uiTest::HeadlessWindow window (holder);
    window.paintWindow();
    // Painting once and taking the repainted areas clears what the first show marked, so the later
    // checks see only what setFrame causes.
    window.takeRepaintedAreas();

    lamp.setFrame (1.0f);
    // Going from frame 0 to 1 repaints exactly lamp's bounds, in holder coordinates.
    EXPECT_EQ (window.takeRepaintedAreas().getBounds(), juce::Rectangle<int> (10, 10, 20, 20));
    lamp.setFrame (1.0f);
    still.setFrame (1.0f);
    // Setting the frame lamp already shows, or any value on a one-frame strip, marks nothing for
    // repaint.
    EXPECT_TRUE (window.takeRepaintedAreas().isEmpty());
}
