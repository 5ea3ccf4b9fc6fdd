// The slider base of the own knobs and faders: long press, right click and
// the drag-direction lock, with mouse input through the framework.

#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/TylLongPressSlider.h"

#include <gtest/gtest.h>

namespace
{
// Builds a slider with range 0 to 1 that starts at 0.5 without a notification, so any other value
// later means a drag moved it. The window is made only when prepareDesktopForTestWindows succeeds.
// Otherwise it stays null and each test skips.
struct SliderInWindow
{
    SliderInWindow (juce::Slider::SliderStyle style, bool lock)
        : slider (style, lock)
    {
        holder.setSize (200, 200);
        slider.setBounds (20, 20, 160, 160);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.5, juce::dontSendNotification);
        slider.setMouseDragSensitivity (100);
        holder.addAndMakeVisible (slider);

        if (prepareDesktopForTestWindows())
            window = std::make_unique<uiTest::HeadlessWindow> (holder);
    }

    // Needs a window, so it is only called after the null check.
    juce::Point<float> centre() { return window->centreOf (slider); }

    juce::Component holder;
    TylLongPressSlider slider;
    std::unique_ptr<uiTest::HeadlessWindow> window;
};
}

TEST (TylLongPressSlider, LongPressFiresOnceAfterASecondHeldStillAndNotAfterADrag)
{
    SliderInWindow s (juce::Slider::RotaryHorizontalVerticalDrag, false);

    if (s.window == nullptr)
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    int longPresses = 0;
    s.slider.onLongPress = [&] { ++longPresses; };

    s.window->press (s.centre());
    // Held still for 900 ms, nothing has fired yet. Within the next 1000 ms exactly one long press
    // must arrive.
    uiTest::dispatchFor (900);
    EXPECT_EQ (longPresses, 0);
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return longPresses == 1; }, 1000));
    // Holding on well past the second must not fire a second long press.
    uiTest::dispatchFor (1200);
    s.window->release (s.centre());
    EXPECT_EQ (longPresses, 1);

    // Any drag event before the second is up cancels it.
    s.window->press (s.centre());
    // A drag of a single pixel is already enough to cancel the long press.
    s.window->dragTo (s.centre() + juce::Point<float> (0.0f, 1.0f));
    // The wait lasts longer than the second, so a long press that was not cancelled would have
    // fired.
    uiTest::dispatchFor (1200);
    s.window->release (s.centre());
    EXPECT_EQ (longPresses, 1);
}

TEST (TylLongPressSlider, RightClickCallsItsCallbackOnRelease)
{
    SliderInWindow s (juce::Slider::LinearVertical, false);

    if (s.window == nullptr)
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    int rightClicks = 0;
    s.slider.onRightClick = [&] { ++rightClicks; };

    // A left click must not count as a right click.
    s.window->click (s.centre());
    EXPECT_EQ (rightClicks, 0);
    // The right-button press alone does nothing. The callback runs on release.
    s.window->press (s.centre(), {}, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (rightClicks, 0);
    s.window->release (s.centre());
    EXPECT_EQ (rightClicks, 1);
}

TEST (TylLongPressSlider, TheDragLockLetsTheFirstMovementBeyondTwoPixelsDecide)
{
    struct Case
    {
        const char* name;
        juce::Slider::SliderStyle style;
        bool lock;
        juce::Point<float> firstMove;   // then 40 pixels further the other way
        bool moves;
    };

    // With the lock on a linear slider, a first move of 3 pixels across the slider blocks the
    // drag. A move of only 2 pixels decides nothing, so the later movement along the slider still
    // moves it. Without the lock, or on a knob, the drag moves the value either way.
    const Case cases[] =
    {
        { "vertical, lock, along first",       juce::Slider::LinearVertical,   true,  { 0.0f, -3.0f }, true },
        { "vertical, lock, across first",      juce::Slider::LinearVertical,   true,  { 3.0f, 0.0f },  false },
        { "vertical, lock, 2 pixels across",   juce::Slider::LinearVertical,   true,  { 2.0f, 0.0f },  true },
        { "vertical, no lock, across first",   juce::Slider::LinearVertical,   false, { 3.0f, 0.0f },  true },
        { "horizontal, lock, across first",    juce::Slider::LinearHorizontal, true,  { 0.0f, 3.0f },  false },
        { "horizontal, lock, along first",     juce::Slider::LinearHorizontal, true,  { 3.0f, 0.0f },  true },
        { "knob, lock, either way",            juce::Slider::RotaryHorizontalVerticalDrag, true, { 3.0f, 0.0f }, true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SliderInWindow s (c.style, c.lock);

        // GTEST_SKIP leaves the whole test, not just this case.
        if (s.window == nullptr)
            GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

        // The main movement runs along the slider, whichever way it lies.
        auto along = c.style == juce::Slider::LinearHorizontal ? juce::Point<float> (40.0f, 0.0f)
                                                               : juce::Point<float> (0.0f, -40.0f);
        auto start = s.centre();
        s.window->press (start);
        s.window->dragTo (start + c.firstMove);

        // The flag is checked only after a first move longer than 2 pixels has locked the drag
        // along the slider. The 2-pixel case is excluded because no direction has been decided
        // yet.
        if (c.lock && c.moves && c.firstMove.getDistanceFromOrigin() > 2.5f)
        {
            EXPECT_TRUE (s.slider.getViewportIgnoreDragFlag()) << "an enclosing view must not scroll as well";
        }

        s.window->dragTo (start + c.firstMove + along);
        s.window->release (start + c.firstMove + along);

        // The value counts as moved exactly when it left its start of 0.5.
        EXPECT_EQ (s.slider.getValue() != 0.5, c.moves) << s.slider.getValue();
        // After release the flag must be clear again, whatever the case.
        EXPECT_FALSE (s.slider.getViewportIgnoreDragFlag());
    }
}
