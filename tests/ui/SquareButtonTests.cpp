/*
 * Drives SquareButton by calling mouseUp directly and watching its onMouseClick and onClick hooks.
 * A toggle flips its state before onMouseClick sees it, the push kind never changes state, and
 * neither goes through the framework's onClick. It also checks which releases are ignored and that
 * the drawn fill follows the on/off state.
 */
#include "ui/SquareButton.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

namespace
{
struct ClickCounter
{
    void attach (SquareButton& button)
    {
        // Records isOn() at the moment of the callback, which is how the tests tell whether the
        // flip came before it.
        button.onMouseClick = [this, &button] (const juce::MouseEvent&) { statesSeen.push_back (button.isOn()); };
        button.onClick = [this] { ++frameworkClicks; };
    }

    std::vector<bool> statesSeen;
    int frameworkClicks = 0;
};
}

TEST (SquareButton, ToggleButtonsFlipOnReleaseBeforeTheCallbackPushButtonsDoNot)
{
    SquareButton toggle ("Latch");
    SquareButton push ("Push", SquareButton::pushKind);
    toggle.setSize (80, 30);
    push.setSize (80, 30);

    ClickCounter toggleClicks, pushClicks;
    toggleClicks.attach (toggle);
    pushClicks.attach (push);

    for (int i = 0; i < 2; ++i)
    {
        toggle.mouseUp (uiTest::mouseEventFor (toggle));
        push.mouseUp (uiTest::mouseEventFor (push));
    }

    // Two releases on the toggle: it is first seen on, then off again.
    EXPECT_EQ (toggleClicks.statesSeen, (std::vector<bool> { true, false }));
    EXPECT_EQ (pushClicks.statesSeen, (std::vector<bool> { false, false }));
    EXPECT_EQ (toggleClicks.frameworkClicks + pushClicks.frameworkClicks, 0);   // the framework's click handling stays out
    EXPECT_EQ (push.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (toggle.getMouseCursor(), juce::MouseCursor());
}

TEST (SquareButton, DisabledOrDraggedReleasesDoNothing)
{
    juce::Component parent;
    SquareButton button ("Latch");
    parent.addAndMakeVisible (button);
    button.setSize (80, 30);

    ClickCounter clicks;
    clicks.attach (button);

    // The release built with the second argument true is expected to be ignored like the disabled
    // ones below. The dialog tests use the same form for a drag that ends on the button.
    button.mouseUp (uiTest::mouseEventFor (button, true));
    button.setEnabled (false);
    button.mouseUp (uiTest::mouseEventFor (button));
    button.setEnabled (true);
    // Disabling only the parent still makes the button count as disabled, because the framework's
    // isEnabled looks up the parent chain. That is why the button has a parent here.
    parent.setEnabled (false);
    button.mouseUp (uiTest::mouseEventFor (button));

    EXPECT_TRUE (clicks.statesSeen.empty());
    EXPECT_FALSE (button.isOn());
}

TEST (SquareButton, DrawsTheTextOfItsStateLightWhenOn)
{
    SquareButton button ("Power");
    button.setSize (100, 30);
    EXPECT_EQ (button.getTextWhenOn(), "Power");
    EXPECT_EQ (button.getTextWhenOff(), "Power");

    button.setTextWhenOn ("ON");
    button.setTextWhenOff ("OFF");

    auto off = button.createComponentSnapshot (button.getLocalBounds());
    button.setOn (true);
    auto on = button.createComponentSnapshot (button.getLocalBounds());

    // The fill at a corner-free edge, away from the text.
    EXPECT_EQ (off.getPixelAt (3, 15).getARGB(), 0xFF404244u);
    EXPECT_EQ (on.getPixelAt (3, 15).getARGB(), 0xFFFFFAFAu);
    EXPECT_GT (uiTest::countColours (off), 2);   // the text is drawn
    EXPECT_GT (uiTest::countColours (on), 2);
}
