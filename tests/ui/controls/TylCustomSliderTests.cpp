#include "ui/controls/TylCustomSlider.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using controlTest::mouseAt;

namespace
{
struct SliderCase
{
    int width, height;
    double value;
    juce::Rectangle<float> thumb;
};
}

TEST (TylCustomSlider, ThumbLiesAlongTheLongerSideAtTheValue)
{
    // W = width - 1 and H = height - 1; the thumb's side is the short side - 4.
    const SliderCase cases[] =
    {
        { 200, 30, 0.0,  { 2.5f, 2.5f, 25.0f, 25.0f } },               // at the minimum: x = 2.5
        { 200, 30, 10.0, { 172.5f, 2.5f, 25.0f, 25.0f } },             // right edge at W - 1.5 = 197.5
        { 200, 30, 5.0,  { 87.5f, 2.5f, 25.0f, 25.0f } },              // half of W - H = 170
        { 30, 200, 0.0,  { 2.5f, 172.5f, 25.0f, 25.0f } },             // upright: the minimum at the bottom
        { 30, 200, 10.0, { 2.5f, 2.5f, 25.0f, 25.0f } },
        { 4, 4, 5.0,     { 2.5f, 2.5f, 0.0f, 0.0f } },                 // too small for a thumb: nothing negative
        // Short and wide upright: the cap is a quarter of the track (75 / 4),
        // leaving 56.25 pixels of travel instead of 28.
        { 52, 80, 0.0,   { 2.5f, 58.75f, 47.0f, 18.75f } },
        { 52, 80, 10.0,  { 2.5f, 2.5f, 47.0f, 18.75f } },
    };

    for (auto& c : cases)
    {
        TylCustomSlider slider (c.width, c.height, false);
        slider.setRange (0.0, 10.0);
        slider.setValue (c.value, juce::dontSendNotification);

        EXPECT_EQ (slider.getSliderStyle(), c.height > c.width ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
        EXPECT_EQ (slider.getThumbArea(), c.thumb) << c.width << "x" << c.height << " at " << c.value;
    }
}

TEST (TylCustomSlider, DrawsTrackThumbAndOutlineInItsBaseColour)
{
    TylCustomSlider slider (200, 30, false);
    slider.setRange (0.0, 1.0);
    slider.setValue (1.0, juce::dontSendNotification);
    slider.setBaseColour (juce::Colour (0xFFC89650));
    slider.setCornerSize (4.0f);

    auto image = controlTest::render (slider);
    EXPECT_EQ (image.getPixelAt (185, 15), juce::Colour (0xFFC89650));                     // the thumb at the maximum
    EXPECT_EQ (image.getPixelAt (60, 15), juce::Colour (0xFF322514));                      // the track: each channel / 4
    EXPECT_TRUE (controlTest::closeTo (image.getPixelAt (100, 0), juce::Colour (0xFFC89650), 10));    // the outline
}

TEST (TylCustomSlider, DragsByDistanceWheelDoesNothingDoubleClickReturnsToDefault)
{
    TylCustomSlider slider (200, 30, false);
    slider.setRange (0.0, 1.0);
    slider.setMouseDragSensitivity (200);
    slider.setDoubleClickReturnValue (true, 0.25);
    slider.setValue (0.5, juce::dontSendNotification);

    // Relative, not to the pointer: 40 pixels right is 40 / 200 of the range.
    controlTest::dragFromTo (slider, { 20.0f, 15.0f }, { 60.0f, 15.0f });
    EXPECT_NEAR (slider.getValue(), 0.7, 1.0e-9);

    // The framework's fine drag: with a modifier key the same movement moves far less.
    controlTest::dragFromTo (slider, { 20.0f, 15.0f }, { 60.0f, 15.0f },
                             controlTest::leftButton.withFlags (juce::ModifierKeys::ctrlModifier));
    EXPECT_GT (slider.getValue(), 0.7);
    EXPECT_LT (slider.getValue() - 0.7, 0.2 / 4);

    auto beforeWheel = slider.getValue();
    juce::MouseWheelDetails wheel { 0.0f, 1.0f, false, false, false };
    slider.mouseWheelMove (mouseAt (slider, { 100.0f, 15.0f }, juce::ModifierKeys()), wheel);
    EXPECT_EQ (slider.getValue(), beforeWheel) << "scrolling a page never moves a fader";

    slider.mouseDoubleClick (mouseAt (slider, { 100.0f, 15.0f }));
    EXPECT_EQ (slider.getValue(), 0.25);

    slider.setValue (0.9, juce::dontSendNotification);
    slider.mouseDown (mouseAt (slider, { 100.0f, 15.0f }, controlTest::leftButton.withFlags (juce::ModifierKeys::altModifier)));
    slider.mouseUp (mouseAt (slider, { 100.0f, 15.0f }, controlTest::leftButton.withFlags (juce::ModifierKeys::altModifier)));
    EXPECT_EQ (slider.getValue(), 0.25) << "alt-click returns to the default as well";
}

TEST (TylCustomSlider, DirectionLockLeavesACrossDragToTheScrollingView)
{
    // The first movement beyond 2 pixels decides; across wins when both pass at once.
    struct Case { const char* name; juce::Point<float> firstMove; bool decidedAlong; double endValue; };

    const Case cases[] =
    {
        { "along first",          { 10.0f, 1.0f }, true,  0.7 },
        { "across first",         { 1.0f, 10.0f }, false, 0.5 },
        { "both at once",         { 10.0f, 10.0f }, false, 0.5 },
        { "within the threshold", { 2.0f, 2.0f },  false, 0.7 },   // undecided: the next move decides
    };

    for (auto& c : cases)
    {
        TylCustomSlider slider (200, 30, true);
        slider.setRange (0.0, 1.0);
        slider.setMouseDragSensitivity (200);
        slider.setValue (0.5, juce::dontSendNotification);

        juce::Point<float> start { 100.0f, 15.0f };
        auto end = start + juce::Point<float> (40.0f, 2.0f);
        slider.mouseDown (mouseAt (slider, start));
        slider.mouseDrag (mouseAt (slider, start + c.firstMove, start));
        EXPECT_EQ (slider.getViewportIgnoreDragFlag(), c.decidedAlong) << c.name;

        slider.mouseDrag (mouseAt (slider, end, start));
        slider.mouseUp (mouseAt (slider, end, start));
        EXPECT_NEAR (slider.getValue(), c.endValue, 1.0e-9) << c.name;
        EXPECT_FALSE (slider.getViewportIgnoreDragFlag()) << c.name << ": cleared on release";
    }
}

TEST (TylCustomSlider, LongPressFiresOnceUnlessDraggedRightClickOnRelease)
{
    TylCustomSlider slider (200, 30, false);
    int longPresses = 0, rightClicks = 0;
    slider.onLongPress = [&] { ++longPresses; };
    slider.onRightClick = [&] { ++rightClicks; };

    juce::Point<float> centre { 100.0f, 15.0f };
    slider.mouseDown (mouseAt (slider, centre));
    uiTest::dispatchFor (1200);
    slider.mouseUp (mouseAt (slider, centre));
    EXPECT_EQ (longPresses, 1);
    EXPECT_EQ (rightClicks, 0);

    slider.mouseDown (mouseAt (slider, centre));
    uiTest::dispatchFor (300);
    slider.mouseDrag (mouseAt (slider, centre + juce::Point<float> (1.0f, 0.0f), centre));
    uiTest::dispatchFor (1000);
    slider.mouseUp (mouseAt (slider, centre));
    EXPECT_EQ (longPresses, 1) << "a drag event cancels the long press";

    slider.mouseDown (mouseAt (slider, centre, controlTest::rightButton));
    slider.mouseUp (mouseAt (slider, centre, controlTest::rightButton));
    EXPECT_EQ (rightClicks, 1);
}

TEST (TylCustomSlider, Snapshot)
{
    juce::Component board;
    board.setSize (330, 230);
    juce::OwnedArray<TylCustomSlider> sliders;

    const struct { int x, y, w, h; double value; juce::uint32 colour; } placements[] =
    {
        { 10, 10, 200, 30, 0.0, 0xFFC89650 }, { 10, 50, 200, 30, 0.5, 0xFFC89650 }, { 10, 90, 200, 30, 1.0, 0xFF40A0FF },
        { 230, 10, 30, 210, 0.3, 0xFFC89650 }, { 280, 10, 40, 210, 0.8, 0xFFA0A0A0 },
    };

    for (auto& p : placements)
    {
        auto* slider = sliders.add (new TylCustomSlider (p.w, p.h, false));
        slider->setTopLeftPosition (p.x, p.y);
        slider->setRange (0.0, 1.0);
        slider->setValue (p.value, juce::dontSendNotification);
        slider->setBaseColour (juce::Colour (p.colour));
        board.addAndMakeVisible (slider);
    }

    auto file = uiTest::writeSnapshot (board, "TylCustomSlider");
    EXPECT_TRUE (file.existsAsFile());
}
