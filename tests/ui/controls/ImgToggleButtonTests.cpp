// The film-strip switch and push button: frames, clicks, the pressed look,
// right click, long press and a press dragged away, inside a layout.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/ImgToggleButton.h"

#include <gtest/gtest.h>

namespace
{
// Four buttons share two strips: a two-frame latch, a three-frame momentary, a three-frame
// reversed latch that starts on through Default="1", and a latch with Mouse="false" and no Frames
// attribute.
const char* buttonsLayout = R"(
    <Parameter ID="btn_TabPercussion" Type="ImgButton" PosX="10" PosY="10" Width="38" Height="70"><ImgButton ButtonImage="tab.png" ButtonType="Latch" Frames="2"/></Parameter>
    <Parameter ID="btn_Prev" Type="ImgButton" PosX="60" PosY="10" Width="40" Height="40"><ImgButton ButtonImage="push3.png" ButtonType="Momentary" Frames="3"/></Parameter>
    <Parameter ID="btn_Inverted" Type="ImgButton" PosX="110" PosY="10" Width="40" Height="40" Default="1"><ImgButton ButtonImage="push3.png" ButtonType="Latch" Frames="3" Action="Reversed"/></Parameter>
    <Parameter ID="btn_Deaf" Type="ImgButton" PosX="160" PosY="10" Width="40" Height="40"><ImgButton ButtonImage="tab.png" ButtonType="Latch" Mouse="false"/></Parameter>
)";

// Each call builds a new window with new buttons, so callbacks and toggle states set in one test
// cannot reach another.
controlTest::LayoutInWindow makeButtons()
{
    return controlTest::LayoutInWindow (buttonsLayout, { { "tab_png", controlTest::numberedStrip (38, 70, 2) },
                                                         { "push3_png", controlTest::numberedStrip (40, 40, 3) } });
}

// Reading the centre of a new snapshot finds the frame number even when the button is scaled
// larger than one frame.
int frameShown (ImgToggleButton& button)
{
    auto picture = controlTest::snapshotOf (button);
    return controlTest::frameAt (picture, picture.getWidth() / 2, picture.getHeight() / 2);
}
}

TEST (ImgToggleButton, FramesFollowTheStateAndThePress)
{
    ImgToggleButton latch (controlTest::numberedStrip (20, 10, 2), 2, true, false);
    // A new button takes the size of a single frame, 20 x 10, before any setSize.
    EXPECT_EQ (latch.getBounds(), juce::Rectangle<int> (0, 0, 20, 10));   // one frame's size
    latch.setSize (40, 20);                                               // scaled into the button
    EXPECT_EQ (frameShown (latch), 0);
    latch.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (frameShown (latch), 1);

    // A reversed four-frame switch shows its last frame, 3, when off and frame 0 when on.
    ImgToggleButton inverted (controlTest::numberedStrip (20, 10, 4), 4, true, true);
    EXPECT_EQ (frameShown (inverted), 3);
    inverted.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (frameShown (inverted), 0);

    // A strip taller than its frames say (bad input) never shows beyond it.
    ImgToggleButton tooMany (controlTest::numberedStrip (20, 1, 4), 400, true, false);
    tooMany.setSize (20, 10);
    tooMany.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (tooMany.getFilmStrip().getFrameCount(), 4);
    EXPECT_EQ (frameShown (tooMany), 3);
}

TEST (ImgToggleButton, ClicksToggleOrPushAndReport)
{
    auto layout = makeButtons();
    SKIP_WITHOUT_WINDOW (layout);
    auto& mouse = layout.mouse();

    auto* tab = layout.find<ImgToggleButton> ("btn_TabPercussion");
    auto* push = layout.find<ImgToggleButton> ("btn_Prev");
    auto* inverted = layout.find<ImgToggleButton> ("btn_Inverted");
    ASSERT_NE (tab, nullptr);
    ASSERT_NE (push, nullptr);
    ASSERT_NE (inverted, nullptr);

    mouse.click (layout.centreOf ("btn_TabPercussion"));
    // Clicks a second apart are not taken as a double click, so each one toggles by itself.
    mouse.wait (1000);
    mouse.click (layout.centreOf ("btn_TabPercussion"));
    // Each click on the latch reports its new state: 1.0 when it turns on, then 0.0 when it turns
    // off.
    EXPECT_EQ (layout.valuesReportedFor ("btn_TabPercussion"), (std::vector<double> { 1.0, 0.0 }));

    int released = 0;
    // Counting onRelease shows that one full click fires the release callback exactly once.
    push->onRelease = [&] (const juce::MouseEvent&) { ++released; };
    mouse.wait (1000);
    mouse.click (layout.centreOf ("btn_Prev"));
    // After a full press and release, the momentary button has reported a single 0.0 and is off
    // again.
    EXPECT_EQ (layout.valuesReportedFor ("btn_Prev"), (std::vector<double> { 0.0 }));
    EXPECT_FALSE (push->getToggleState());
    EXPECT_EQ (released, 1);

    // Reversed: on shows frame 0; a click turns it off and shows the last.
    EXPECT_EQ (frameShown (*inverted), 0);
    mouse.wait (1000);
    mouse.click (layout.centreOf ("btn_Inverted"));
    EXPECT_EQ (layout.valuesReportedFor ("btn_Inverted"), (std::vector<double> { 0.0 }));
    // Turned off, the reversed three-frame button shows its last frame, 2.
    EXPECT_EQ (frameShown (*inverted), 2);

    // Mouse="false": clicks go past it.
    mouse.wait (1000);
    // Nothing is reported for the button under the click, because the mouse passes through it.
    mouse.click (layout.centreOf ("btn_Deaf"));
    EXPECT_TRUE (layout.valuesReportedFor ("btn_Deaf").empty());
}

// The held look, frame 1, appears only on the three-frame strip; the two-frame tab keeps showing
// frame 0 while held, and its release still counts as a click.
TEST (ImgToggleButton, ThePressedFrameNeedsThreeFrames)
{
    auto layout = makeButtons();
    SKIP_WITHOUT_WINDOW (layout);
    auto& mouse = layout.mouse();

    mouse.press (layout.centreOf ("btn_Prev"));
    EXPECT_EQ (frameShown (*layout.find<ImgToggleButton> ("btn_Prev")), 1);
    mouse.release (layout.centreOf ("btn_Prev"));
    EXPECT_EQ (frameShown (*layout.find<ImgToggleButton> ("btn_Prev")), 0);

    mouse.wait (1000);
    mouse.press (layout.centreOf ("btn_TabPercussion"));
    EXPECT_EQ (frameShown (*layout.find<ImgToggleButton> ("btn_TabPercussion")), 0);
    mouse.release (layout.centreOf ("btn_TabPercussion"));
}

TEST (ImgToggleButton, RightClickDragAwayAndLongPressDoNotClick)
{
    auto layout = makeButtons();
    SKIP_WITHOUT_WINDOW (layout);
    auto& mouse = layout.mouse();
    auto* tab = layout.find<ImgToggleButton> ("btn_TabPercussion");
    auto centre = layout.centreOf ("btn_TabPercussion");

    int rightClicks = 0, longPresses = 0, clicks = 0;
    tab->onRightClick = [&] { ++rightClicks; };
    tab->onLongPress = [&] { ++longPresses; };
    tab->onRelease = [&] (const juce::MouseEvent&) { ++clicks; };

    // A right click runs onRightClick and leaves the latch off, so it is not treated as a normal
    // click.
    mouse.click (centre, {}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rightClicks, 1);
    EXPECT_FALSE (tab->getToggleState());

    // Dragged further than its own width (38) from the press point.
    mouse.wait (1000);
    mouse.press (centre);
    // 39 pixels is one past the tab's width of 38, so the press no longer counts, even though it
    // is released back at the centre.
    mouse.dragTo (centre + juce::Point<float> (39.0f, 0.0f));
    mouse.release (centre);
    EXPECT_FALSE (tab->getToggleState());

    // Its own width is still a click.
    mouse.wait (1000);
    mouse.press (centre);
    // A move of exactly the width, 38 pixels, still counts as a click, so the limit includes the
    // width itself.
    mouse.dragTo (centre + juce::Point<float> (-38.0f, 0.0f));
    mouse.release (centre);
    EXPECT_TRUE (tab->getToggleState());
    EXPECT_EQ (clicks, 1);

    // Held a second: the long press, and the release does nothing.
    mouse.wait (1000);
    mouse.press (centre);
    // dispatchUntil runs the message loop for up to 1500 ms until onLongPress has fired; the long
    // press then disarms the press.
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return longPresses == 1; }, 1500));
    EXPECT_FALSE (tab->isPressArmed());
    mouse.release (centre);
    EXPECT_TRUE (tab->getToggleState());
    EXPECT_EQ (clicks, 1);
    // Only the one accepted click reported a value; the right click, the dragged-away press and
    // the long press added nothing.
    EXPECT_EQ (layout.valuesReportedFor ("btn_TabPercussion"), (std::vector<double> { 1.0 }));
}
