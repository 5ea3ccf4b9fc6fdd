/*
 * Tests TylSVGButton, a button drawn as an outline parsed from SVG text and filled with an off or
 * an on colour. The outline is scaled to fit the button with its proportions kept, and text that
 * fails to parse leaves the previous outline in place. Latching buttons change colour and label
 * with their toggle state. Push buttons flash to the on colour on press and fade back in steps set
 * by the fade time passed to the constructor.
 */
#include "ui/controls/TylSVGButton.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using controlTest::mouseAt;

namespace
{
// A 10 by 20 drawing is twice as tall as it is wide, so fitting it shows whether proportions are
// kept.
const char* const tallRectangle = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="20">
                                       <rect x="0" y="0" width="10" height="20"/></svg>)";
const juce::Colour onColour (0xFFE0E0E0), offColour (0xFF303030);
}

TEST (TylSVGButton, OutlineFitsTheButtonKeepingItsProportions)
{
    TylSVGButton button (true, 250.0);
    button.setSize (40, 40);

    ASSERT_TRUE (button.setSVG (tallRectangle, 1.0f));
    // Fitting 10 by 20 into 40 by 40 scales it by 2 to 20 by 40, centred horizontally at x 10.
    EXPECT_EQ (button.getShape().getBounds(), juce::Rectangle<float> (10.0f, 0.0f, 20.0f, 40.0f));

    // Text that is no drawing leaves the outline there was.
    EXPECT_FALSE (button.setSVG ("not svg at all", 1.0f));
    // Well-formed XML that is not an svg element is refused, just like unparseable text.
    EXPECT_FALSE (button.setSVG ("<html/>", 1.0f));
    EXPECT_EQ (button.getShape().getBounds(), juce::Rectangle<float> (10.0f, 0.0f, 20.0f, 40.0f));

    button.setColours (offColour, onColour);
    auto image = controlTest::render (button);
    EXPECT_EQ (image.getPixelAt (20, 20), offColour);
    // Pixel (5, 20) lies left of the outline, which spans x 10 to 30, so it stays transparent.
    EXPECT_TRUE (image.getPixelAt (5, 20).isTransparent());
}

TEST (TylSVGButton, LatchingColoursAndTextsWithoutFallback)
{
    juce::Component parent;
    TylSVGButton button (true, 250.0);
    parent.addAndMakeVisible (button);
    button.setSize (80, 30);
    button.setColours (offColour, onColour);
    button.setTexts ("MUTE", {});
    // A latching button keeps the default cursor, while push buttons get the pointing hand.
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor());

    EXPECT_EQ (button.getFillColour(), offColour);
    EXPECT_EQ (button.getTextForState(), "MUTE");

    controlTest::asComponent (button).mouseDown (mouseAt (button, { 40.0f, 15.0f }));
    controlTest::asComponent (button).mouseUp (mouseAt (button, { 40.0f, 15.0f }));
    ASSERT_TRUE (button.getToggleState());
    EXPECT_EQ (button.getFillColour(), onColour);
    EXPECT_EQ (button.getTextForState(), "") << "an empty on text shows nothing while on";
    EXPECT_EQ (button.getFadeLevel(), 0.0f) << "latching buttons do not flash";

    parent.setEnabled (false);
    // Disabling the parent turns the fill mid grey whatever the toggle state.
    EXPECT_EQ (button.getFillColour(), juce::Colour (0xFF808080));
}

TEST (TylSVGButton, PushButtonFlashesOnPressAndFadesBack)
{
    TylSVGButton button (false, 250.0);
    button.setSize (40, 40);
    button.setVisible (true);   // the framework presses only visible buttons
    button.setColours (offColour, onColour);
    // With 250 ms of fade, each 40 ms step removes 40 / 250, which is 0.16.
    EXPECT_FLOAT_EQ (button.getFadeStep(), 0.16f);
    EXPECT_EQ (button.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    int presses = 0, clicks = 0;
    button.onPress = [&] (const juce::MouseEvent&) { ++presses; };
    button.onClick = [&] { ++clicks; };

    controlTest::asComponent (button).mouseDown (mouseAt (button, { 20.0f, 20.0f }));
    EXPECT_EQ (presses, 1);
    EXPECT_EQ (button.getFillColour(), onColour);

    controlTest::asComponent (button).mouseUp (mouseAt (button, { 20.0f, 20.0f }));
    EXPECT_EQ (clicks, 1);
    EXPECT_FALSE (button.getToggleState());

    // 7 steps of 40 ms bring it back to the off colour.
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return button.getFadeLevel() <= 0.0f; }, 1000));
    // Six steps of 0.16 reach only 0.96, so the fill is back to the off colour only after the
    // seventh step.
    EXPECT_EQ (button.getFillColour(), offColour);

    TylSVGButton instant (false, 0.0);
    EXPECT_EQ (instant.getFadeStep(), 1.0f) << "no fade time: one step, never a division by zero";
}

TEST (TylSVGButton, Snapshot)
{
    const char* const speaker = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">
        <path d="M3 9v6h4l5 5V4L7 9H3z M16 7a6 6 0 0 1 0 10 M19 4a10 10 0 0 1 0 16" stroke-width="2"/></svg>)";

    juce::Component board;
    board.setSize (200, 60);
    juce::OwnedArray<TylSVGButton> buttons;

    for (int i = 0; i < 3; ++i)
    {
        auto* button = buttons.add (new TylSVGButton (true, 250.0));
        button->setBounds (10 + 60 * i, 5, 50, 50);
        button->setSVG (speaker, 1.0f);
        button->setColours (offColour, juce::Colour (0xFFE0A040));
        board.addAndMakeVisible (button);
    }

    buttons[1]->setToggleState (true, juce::dontSendNotification);
    buttons[2]->setTexts ("SND", "ON");

    EXPECT_TRUE (uiTest::writeSnapshot (board, "TylSVGButton").existsAsFile());
}
