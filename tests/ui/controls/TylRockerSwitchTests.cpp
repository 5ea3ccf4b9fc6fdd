/*
 * Tests TylRockerSwitch, a toggle button drawn as a rocker that moves between an off half and an
 * on half. Mouse events go straight into the component, and a listener records the toggle state at
 * each click. After a click the tests pump events until the animated position settles, and they
 * check that changes made by code jump there at once. Other tests cover body width, corner radius,
 * the covered half in each of two drawing versions, dimming when disabled, and a snapshot board.
 */
#include "ui/controls/TylRockerSwitch.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using controlTest::mouseAt;

namespace
{
// Records the toggle state at each reported click, so a test sees both how many clicks arrived and
// what state each one left.
struct ClickCounter : public juce::Button::Listener
{
    void buttonClicked (juce::Button* button) override     { states.push_back (button->getToggleState()); }
    std::vector<bool> states;
};

// Distinct colours let a single rendered pixel show which part of the switch was painted there.
const juce::Colour switchGrey (0xFF808080), amber (0xFFE0A040), plum (0xFF402040);
}

TEST (TylRockerSwitch, AClickRocksOverInStepsACodeChangeJumps)
{
    TylRockerSwitch rocker ("Rotary");
    rocker.setSize (96, 32);
    ClickCounter clicks;
    rocker.addListener (&clicks);

    controlTest::asComponent (rocker).mouseDown (mouseAt (rocker, { 20.0f, 16.0f }));
    controlTest::asComponent (rocker).mouseUp (mouseAt (rocker, { 20.0f, 16.0f }));

    EXPECT_EQ (clicks.states, std::vector<bool> { true });
    EXPECT_TRUE (rocker.isAnimating());
    // The click has already flipped the toggle state on; only the drawn position lags behind.
    EXPECT_EQ (rocker.getShownPosition(), 0.0f) << "the rocker starts from where it stood";
    EXPECT_NE (rocker.getState(), juce::Button::buttonDown);

    // The animation advances only while events are dispatched, so the test keeps dispatching until
    // the switch comes to rest.
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return ! rocker.isAnimating(); }, 1000));
    EXPECT_EQ (rocker.getShownPosition(), 1.0f);

    // Five ticks of 2/9 each: four are not enough, the fifth reaches the end.
    EXPECT_LT (4.0f * TylRockerSwitch::animationStep, 1.0f);
    EXPECT_GE (5.0f * TylRockerSwitch::animationStep, 1.0f);

    // With no click in progress, a change made by code moves the shown position straight to the
    // new state, with or without notification.
    rocker.setToggleState (false, juce::dontSendNotification);
    EXPECT_FALSE (rocker.isAnimating());
    EXPECT_EQ (rocker.getShownPosition(), 0.0f);
    rocker.setToggleState (true, juce::sendNotification);
    EXPECT_EQ (rocker.getShownPosition(), 1.0f);

    // Changed by code while it rocks over: at rest it shows the state it has.
    controlTest::asComponent (rocker).mouseDown (mouseAt (rocker, { 20.0f, 16.0f }));
    controlTest::asComponent (rocker).mouseUp (mouseAt (rocker, { 20.0f, 16.0f }));
    // The click turned the switch off and started it rocking toward 0. Setting it back on partway
    // through must still leave it resting at 1.
    rocker.setToggleState (true, juce::dontSendNotification);
    ASSERT_TRUE (uiTest::dispatchUntil ([&] { return ! rocker.isAnimating(); }, 1000));
    EXPECT_EQ (rocker.getShownPosition(), 1.0f);
    rocker.removeListener (&clicks);
}

TEST (TylRockerSwitch, ARightButtonReleaseDoesNothing)
{
    TylRockerSwitch rocker ("r");
    rocker.setSize (80, 30);
    ClickCounter clicks;
    rocker.addListener (&clicks);

    controlTest::asComponent (rocker).mouseDown (mouseAt (rocker, { 20.0f, 15.0f }, controlTest::rightButton));
    controlTest::asComponent (rocker).mouseUp (mouseAt (rocker, { 20.0f, 15.0f }, controlTest::rightButton));

    EXPECT_TRUE (clicks.states.empty());
    EXPECT_FALSE (rocker.getToggleState());
    EXPECT_NE (rocker.getState(), juce::Button::buttonDown) << "not left pressed, so later code changes still show";

    rocker.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (rocker.getShownPosition(), 1.0f);
    rocker.removeListener (&clicks);
}

TEST (TylRockerSwitch, BodyShapeAndCornerStyles)
{
    TylRockerSwitch rocker ("r");
    rocker.setSize (200, 30);
    // The body is 80 pixels wide by default, even in a 200-pixel component. Full size lets it fill
    // the whole width.
    EXPECT_EQ (rocker.getBodyWidth(), 80);

    rocker.setFullSize (true);
    EXPECT_EQ (rocker.getBodyWidth(), 200);
    EXPECT_EQ (rocker.getShape().getBounds().getWidth(), 80.0f) << "the shadow keeps the 80-pixel body";

    rocker.setFullSize (false);
    rocker.setSize (64, 28);
    EXPECT_EQ (rocker.getBodyWidth(), 64) << "narrower than its body: it shrinks";

    struct Case { int style; float radius; };

    // Styles above 2 take style 2's radius, and zero or negative styles give square corners, here
    // at a height of 28.
    for (auto c : { Case { 1, 7.0f }, Case { 2, 15.0f }, Case { 5, 15.0f }, Case { 0, 0.0f }, Case { -1, 0.0f } })
    {
        rocker.setStyle (c.style);
        EXPECT_EQ (rocker.getCornerRadius(), c.radius) << c.style;
    }

    // Versions are limited to the two drawings, so 7 comes back as 2.
    rocker.setVersion (7);
    EXPECT_EQ (rocker.getVersion(), 2);
    rocker.setVersion (1);
    EXPECT_EQ (rocker.getVersion(), 1);
}

TEST (TylRockerSwitch, TheRockerCoversTheHalfNotInUse)
{
    // Each case probes one pixel of an 80 by 30 render to see which colour the switch painted
    // there.
    struct Case { int version; bool on; juce::Point<int> probe; juce::Colour expected; };

    const Case cases[] =
    {
        { 1, false, { 20, 15 }, switchGrey },      // off: the rocker covers the left half
        { 1, true,  { 60, 15 }, amber },           // on: the right half, in the on colour
        { 2, true,  { 3, 3 },   amber },           // the second drawing lights the body instead
        { 2, true,  { 60, 15 }, switchGrey },
        { 2, false, { 76, 4 },  plum },
    };

    for (auto& c : cases)
    {
        TylRockerSwitch rocker ("r");
        rocker.setSize (80, 30);
        rocker.setColours (plum, switchGrey, juce::Colours::white, amber, juce::Colours::black);
        rocker.setVersion (c.version);
        rocker.setToggleState (c.on, juce::dontSendNotification);

        EXPECT_EQ (controlTest::render (rocker).getPixelAt (c.probe.x, c.probe.y), c.expected)
            << "version " << c.version << (c.on ? " on" : " off");
    }

    juce::Component parent;
    TylRockerSwitch dimmed ("r");
    parent.addAndMakeVisible (dimmed);
    dimmed.setSize (80, 30);
    parent.setEnabled (false);
    // Disabling the parent also disables the switch, which is then drawn at about half alpha. The
    // tolerance of 2 allows for rounding.
    EXPECT_NEAR (controlTest::render (dimmed).getPixelAt (20, 15).getAlpha(), 128, 2) << "a disabled switch at half opacity";
}

TEST (TylRockerSwitch, Snapshot)
{
    juce::Component board;
    board.setSize (560, 50);
    juce::OwnedArray<TylRockerSwitch> rockers;

    const struct { int version, style; bool on, fullSize; } looks[] =
    {
        { 1, 0, false, false }, { 1, 0, true, false }, { 1, 1, true, false }, { 2, 2, false, false }, { 2, 2, true, false }, { 2, 1, true, true },
    };

    for (auto& look : looks)
    {
        auto* rocker = rockers.add (new TylRockerSwitch ("r"));
        // Each switch sits 90 pixels right of the last one. Full-size switches take the whole
        // 90-pixel slot and the others take 80.
        rocker->setBounds (10 + 90 * (rockers.size() - 1), 10, look.fullSize ? 90 : 80, 30);
        rocker->setColours (juce::Colour (0xFF202020), switchGrey, juce::Colour (0xFFC0C0C0), amber, juce::Colour (0xFF606060));
        rocker->setVersion (look.version);
        rocker->setStyle (look.style);
        rocker->setFullSize (look.fullSize);
        rocker->setToggleState (look.on, juce::dontSendNotification);
        board.addAndMakeVisible (rocker);
    }

    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylRockerSwitch").existsAsFile());
}
