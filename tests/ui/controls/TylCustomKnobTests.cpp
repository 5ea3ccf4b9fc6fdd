#include "ui/controls/TylCustomKnob.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using controlTest::mouseAt;

namespace
{
// A 64 x 64 knob whose pointer stands straight up at its minimum.
struct UprightKnob
{
    UprightKnob()
    {
        knob.setSize (64, 64);
        knob.setRange (0.0, 1.0);
        knob.setRotaryParameters (0.0f, juce::MathConstants<float>::pi, true);
        knob.setValue (0.0, juce::dontSendNotification);
    }

    TylCustomKnob knob { "knob", 4.0f, false };
};
}

TEST (TylCustomKnob, DrawsBodyRimAndPointerInItsOwnColours)
{
    UprightKnob upright;
    auto& knob = upright.knob;
    knob.setKnobColour (juce::Slider::backgroundColourId, juce::Colour (0xFF2C2C2C));
    knob.setKnobColour (juce::Slider::thumbColourId, juce::Colour (0xFFE8E8E8));

    EXPECT_EQ (knob.getKnobColour (juce::Slider::textBoxOutlineColourId), juce::Colour (0xFF606060));   // the rim's default
    EXPECT_NE (&knob.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());   // its own

    // r = 32 - 4 = 28; the pointer runs from the rim 0.3 r inwards.
    auto image = controlTest::render (knob);
    EXPECT_EQ (image.getPixelAt (32, 32 - 28 + 4), juce::Colour (0xFFE8E8E8));
    EXPECT_EQ (image.getPixelAt (32, 45), juce::Colour (0xFF2C2C2C));
    EXPECT_TRUE (image.getPixelAt (1, 1).isTransparent());

    // Half way through its travel of pi the pointer stands to the right.
    knob.setValue (0.5, juce::dontSendNotification);
    image = controlTest::render (knob);
    EXPECT_EQ (image.getPixelAt (32 + 28 - 4, 32), juce::Colour (0xFFE8E8E8));
    EXPECT_EQ (image.getPixelAt (32, 32 - 28 + 4), juce::Colour (0xFF2C2C2C));
}

TEST (TylCustomKnob, InnerLabelAndAKnobTooSmallForItsReduction)
{
    UprightKnob plain, labelled;
    labelled.knob.setInnerLabel ("DRIVE");

    auto without = controlTest::render (plain.knob);
    auto with = controlTest::render (labelled.knob);
    int differing = 0;

    for (int y = 24; y < 40; ++y)
        for (int x = 10; x < 54; ++x)
            differing += without.getPixelAt (x, y) != with.getPixelAt (x, y) ? 1 : 0;

    EXPECT_GT (differing, 20) << "the label is drawn across the body's middle";

    TylCustomKnob tiny ("tiny", 40.0f, false);
    tiny.setSize (64, 64);
    EXPECT_TRUE (tiny.getShape().isEmpty());
    EXPECT_EQ (uiTest::countColours (controlTest::render (tiny)), 1) << "nothing drawn, nothing divided by zero";
}

TEST (TylCustomKnob, ShapeIsTheBodyCircleAtTheComponentsSize)
{
    struct Case { int width, height; float reduction; juce::Rectangle<float> circle; };

    const Case cases[] =
    {
        { 64, 64, 4.0f, { 4.0f, 4.0f, 56.0f, 56.0f } },
        { 100, 40, 4.0f, { 34.0f, 4.0f, 32.0f, 32.0f } },      // the height rules: r = 20 - 4
        { 41, 80, 0.0f, { 0.0f, 20.0f, 40.0f, 40.0f } },        // integer halves: r = 20
    };

    for (auto& c : cases)
    {
        TylCustomKnob knob ("k", c.reduction, false);
        knob.setSize (c.width, c.height);
        EXPECT_EQ (knob.getShape().getBounds(), c.circle) << c.width << "x" << c.height;
    }
}

TEST (TylCustomKnob, DragWheelDoubleClickLongPressAndRightClick)
{
    UprightKnob upright;
    auto& knob = upright.knob;
    knob.setMouseDragSensitivity (128);
    knob.setDoubleClickReturnValue (true, 0.5);
    EXPECT_EQ (TylCustomKnob ("fresh", 4.0f, false).getMouseDragSensitivity(), 256);

    // Up and to the right both turn it up: 64 pixels of 128.
    controlTest::dragFromTo (knob, { 32.0f, 40.0f }, { 32.0f, -24.0f });
    EXPECT_NEAR (knob.getValue(), 0.5, 1.0e-9);
    controlTest::dragFromTo (knob, { 32.0f, 40.0f }, { 0.0f, 40.0f });
    EXPECT_NEAR (knob.getValue(), 0.25, 1.0e-9);

    auto beforeWheel = knob.getValue();
    knob.mouseWheelMove (mouseAt (knob, { 32.0f, 32.0f }, juce::ModifierKeys()), juce::MouseWheelDetails { 0.0f, 0.5f, false, false, false });
    EXPECT_GT (knob.getValue(), beforeWheel) << "a knob turns with the wheel";

    knob.mouseDoubleClick (mouseAt (knob, { 32.0f, 32.0f }));
    EXPECT_EQ (knob.getValue(), 0.5);

    // The direction lock never holds a knob back.
    TylCustomKnob locked ("locked", 4.0f, true);
    locked.setSize (64, 64);
    locked.setRange (0.0, 1.0);
    locked.setMouseDragSensitivity (128);
    controlTest::dragFromTo (locked, { 32.0f, 32.0f }, { 32.0f, 0.0f });
    EXPECT_NEAR (locked.getValue(), 0.25, 1.0e-9);

    int longPresses = 0, rightClicks = 0;
    knob.onLongPress = [&] { ++longPresses; };
    knob.onRightClick = [&] { ++rightClicks; };
    knob.mouseDown (mouseAt (knob, { 32.0f, 32.0f }));
    uiTest::dispatchFor (1150);
    knob.mouseUp (mouseAt (knob, { 32.0f, 32.0f }));
    knob.mouseDown (mouseAt (knob, { 32.0f, 32.0f }, controlTest::rightButton));
    knob.mouseUp (mouseAt (knob, { 32.0f, 32.0f }, controlTest::rightButton));
    EXPECT_EQ (longPresses, 1);
    EXPECT_EQ (rightClicks, 1);
}

TEST (TylCustomKnob, Snapshot)
{
    juce::Component board;
    board.setSize (300, 80);
    juce::OwnedArray<TylCustomKnob> knobs;

    for (int i = 0; i < 4; ++i)
    {
        auto* knob = knobs.add (new TylCustomKnob ("k", 4.0f, false));
        knob->setBounds (10 + 70 * i, 8, 64, 64);
        knob->setRange (0.0, 1.0);
        knob->setValue (i / 3.0, juce::dontSendNotification);
        board.addAndMakeVisible (knob);
    }

    knobs[1]->setKnobColour (juce::Slider::backgroundColourId, juce::Colour (0xFF2C2C2C));
    knobs[1]->setKnobColour (juce::Slider::thumbColourId, juce::Colour (0xFFE8E8E8));
    knobs[2]->setInnerLabel ("DRIVE");
    knobs[3]->setKnobColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xFFFFB000));

    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylCustomKnob").existsAsFile());
}
