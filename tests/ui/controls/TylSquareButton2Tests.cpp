/*
 * Tests TylSquareButton2, a text button that can be momentary or latching and can give up a press
 * when dragged. Mouse events go straight into the button, and the tests read back its label, fill
 * colour, toggle state and pressed state. Rendered pixels are checked for the fill, an optional
 * icon, and the rectangle or ellipse shape. A final test writes a snapshot board of four buttons.
 */
#include "ui/controls/TylSquareButton2.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using controlTest::mouseAt;

namespace
{
// Builds an image of one solid colour to use as an icon, so its pixels are easy to recognise in a
// render.
juce::Image solidImage (juce::Colour colour, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    return image;
}
}

TEST (TylSquareButton2, TextsForEachStateWithTheOffTextStandingInForAnEmptyOnText)
{
    // The second constructor argument makes the button momentary and the third makes it cancel on
    // drag. Momentary buttons get the pointing-hand cursor.
    TylSquareButton2 button ("SHOW ALL", true, false);
    EXPECT_EQ (button.getTextForState(), "SHOW ALL");
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    EXPECT_EQ (TylSquareButton2 ("latch", false, false).getMouseCursor(), juce::MouseCursor());

    button.setTexts ("MUTE", {});
    button.setToggleState (true, juce::dontSendNotification);
    // An empty on text falls back to the off text, so "MUTE" still shows while the button is on.
    EXPECT_EQ (button.getTextForState(), "MUTE");

    button.setTexts ("PLAY", "PAUSE");
    EXPECT_EQ (button.getTextForState(), "PAUSE");
    button.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (button.getTextForState(), "PLAY");
}

TEST (TylSquareButton2, ColourForLatchingOnAndDisabledStates)
{
    const juce::Colour base (0xFF3A3A3A);
    // A latching button that is on fills with the base colour at brightness 0.75 and saturation
    // 0.85, made fully opaque.
    const auto deeper = base.withBrightness (0.75f).withSaturation (0.85f).withAlpha ((juce::uint8) 255);

    juce::Component parent;
    TylSquareButton2 latching ("L", false, false), momentary ("M", true, false);
    parent.addAndMakeVisible (latching);
    parent.addAndMakeVisible (momentary);

    for (auto* b : { &latching, &momentary })
    {
        b->setSize (60, 30);
        b->setColour (juce::TextButton::buttonColourId, base);
        b->setToggleState (true, juce::dontSendNotification);
    }

    EXPECT_EQ (latching.getFillColour(), deeper);
    EXPECT_EQ (momentary.getFillColour(), base) << "only latching buttons show their on state";
    EXPECT_EQ (controlTest::render (latching).getPixelAt (4, 4), deeper);

    latching.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    EXPECT_TRUE (latching.getFillColour().isTransparent()) << "a see-through button stays see-through";

    momentary.setEnabled (false);
    // A disabled button fills mid grey, whether it is disabled itself or through its parent.
    EXPECT_EQ (momentary.getFillColour(), juce::Colour (0xFF808080));
    parent.setEnabled (false);
    EXPECT_EQ (latching.getFillColour(), juce::Colour (0xFF808080));
}

TEST (TylSquareButton2, ADragBeyondFivePixelsGivesUpThePressWhenAsked)
{
    struct Case { const char* name; bool cancelOnDrag; float moved; bool clicks; };

    // The limit is 5 pixels after rounding. A move of 5 still clicks, while 5.5 rounds to 6 and
    // cancels, as 6 does. Without cancel on drag, even 60 pixels clicks.
    const Case cases[] =
    {
        { "still",                     true,  0.0f,  true },
        { "five pixels",               true,  5.0f,  true },
        { "six pixels",                true,  6.0f,  false },
        { "five and a half rounds up", true,  5.5f,  false },
        { "no cancel on drag",         false, 60.0f, true },
    };

    for (auto& c : cases)
    {
        for (auto momentary : { true, false })
        {
            TylSquareButton2 button ("B", momentary, c.cancelOnDrag);
            button.setSize (120, 30);
            button.setVisible (true);   // the framework presses only visible buttons
            int clicks = 0;
            button.onClick = [&] { ++clicks; };

            juce::Point<float> press { 30.0f, 15.0f };
            auto release = press + juce::Point<float> (0.0f, c.moved);
            button.mouseDown (mouseAt (button, press));
            button.mouseDrag (mouseAt (button, release, press));
            button.mouseUp (mouseAt (button, release, press));

            EXPECT_EQ (clicks, c.clicks ? 1 : 0) << c.name;
            // Only a latching button that clicked ends up on, because a momentary one returns to
            // off after its click.
            EXPECT_EQ (button.getToggleState(), c.clicks && ! momentary) << c.name;
            EXPECT_FALSE (button.isDown()) << c.name << ": the button never stays pressed";
            EXPECT_FALSE (button.isArmed()) << c.name;
        }
    }

    juce::Component parent;
    TylSquareButton2 button ("B", true, false);
    parent.addAndMakeVisible (button);
    button.setSize (60, 30);
    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    parent.setEnabled (false);
    button.mouseDown (mouseAt (button, { 30.0f, 15.0f }));
    button.mouseUp (mouseAt (button, { 30.0f, 15.0f }));
    EXPECT_EQ (clicks, 0) << "a button in a disabled parent does not click";
}

TEST (TylSquareButton2, IconAtItsGivenSizeOrFittedIntoTheButton)
{
    const juce::Colour red (0xFFFF0000);
    TylSquareButton2 button ("icon", true, false);
    button.setSize (60, 30);
    button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xFF000000));

    button.setIcon (solidImage (red, 10, 10), 1.0f, 20, 20);
    auto image = controlTest::render (button);
    // A 20 by 20 icon centred in a 60 by 30 button spans x 20 to 40, so x 21 is red and x 18 is
    // not.
    EXPECT_EQ (image.getPixelAt (21, 15), red);
    EXPECT_NE (image.getPixelAt (18, 15), red);

    // A size of 0 fits the icon into the button, keeping it square.
    button.setIcon (solidImage (red, 10, 10), 1.0f, 0, 20);
    image = controlTest::render (button);
    EXPECT_EQ (image.getPixelAt (16, 15), red);
    EXPECT_NE (image.getPixelAt (13, 15), red);

    // An invalid image keeps the icon; the opacity is stored all the same.
    button.setIcon ({}, 0.5f, 0, 0);
    EXPECT_TRUE (button.getIcon().isValid());
    image = controlTest::render (button);
    // Red at half opacity over the black fill gives about 0x80 red, checked within a small
    // tolerance.
    EXPECT_TRUE (controlTest::closeTo (image.getPixelAt (30, 15), juce::Colour (0xFF800000), 2));
}

TEST (TylSquareButton2, ShapeIsTheEllipseOrTheRoundedRectangle)
{
    TylSquareButton2 button ("B", true, false);
    button.setSize (80, 30);
    EXPECT_EQ (button.getShape().getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 80.0f, 30.0f));
    // The default shape is a rounded rectangle filling the bounds, so the point at the left edge,
    // mid height, lies inside.
    EXPECT_TRUE (button.getShape().contains (1.0f, 15.0f));

    button.setRound (true);
    // As an ellipse, the corner point (1, 1) falls outside while the centre stays inside.
    EXPECT_FALSE (button.getShape().contains (1.0f, 1.0f));
    EXPECT_TRUE (button.getShape().contains (40.0f, 15.0f));
}

TEST (TylSquareButton2, Snapshot)
{
    juce::Component board;
    board.setSize (420, 50);
    juce::OwnedArray<TylSquareButton2> buttons;

    auto add = [&] (const juce::String& text, bool momentary, juce::uint32 colour, bool on)
    {
        auto* button = buttons.add (new TylSquareButton2 (text, momentary, false));
        // Each button takes a 100-pixel slot and is 90 pixels wide.
        button->setBounds (10 + 100 * (buttons.size() - 1), 10, 90, 30);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (colour));
        button->setToggleState (on, juce::dontSendNotification);
        board.addAndMakeVisible (button);
        return button;
    };

    add ("STORE", true, 0xFF3A3A3A, false);
    // The latching button starts on, so its separate on label shows in the snapshot.
    add ("SPLIT", false, 0xFF6A5430, true)->setTexts ("SPLIT", "SPLIT ON");
    add ("ROUND", false, 0xFF303030, false)->setRound (true);
    add ("OFF", true, 0xFF5A2A2A, false)->setEnabled (false);

    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylSquareButton2").existsAsFile());
}
