// The labelled text field: its parts, sizes and fonts, and its callbacks.

#include "ui/controls/TextFieldWithLabel.h"

#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

TEST (TextFieldWithLabel, CaptionAndFieldSitSideBySide)
{
    TextFieldWithLabel field ("fldUserName", "User Name:", "guest", 120, 360, 32);

    EXPECT_EQ (field.getComponentID(), "fldUserName");
    EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (0, 0, 480, 32));
    EXPECT_EQ (field.label->getName(), "lbl_fldUserName");
    EXPECT_EQ (field.label->getText(), "User Name:");
    EXPECT_EQ (field.label->getBounds(), juce::Rectangle<int> (0, 0, 120, 32));
    EXPECT_EQ (field.textField->getName(), "txe_fldUserName");
    EXPECT_EQ (field.textField->getBounds(), juce::Rectangle<int> (120, 0, 360, 32));
    EXPECT_EQ (field.getText(), "guest");
    EXPECT_EQ (field.textField->getPasswordCharacter(), 0u);
    EXPECT_EQ (field.textField->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xFFADD8E6));
    EXPECT_EQ (field.textField->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xFFFFFFFF));

    struct Case { int height; float font; };
    for (auto c : { Case { 10, 8.0f }, Case { 32, 26.0f }, Case { 0, 8.0f } })
    {
        TextFieldWithLabel sized ("f", "Label", {}, 50, 100, c.height);
        EXPECT_FLOAT_EQ (sized.label->getFont().getHeight(), c.font) << c.height;
        EXPECT_FLOAT_EQ (sized.textField->getFont().getHeight(), c.font) << c.height;
    }

    // Sizes a layout gets wrong draw nothing rather than fail.
    TextFieldWithLabel negative ("f", "Label", {}, -20, -5, -1);
    EXPECT_EQ (negative.getBounds(), juce::Rectangle<int>());

    uiTest::DesktopWindow page (500, 52);
    page.addAndMakeVisible (field);
    field.setTopLeftPosition (10, 10);
    uiTest::writeSnapshot (page, "text_field_with_label");
}

TEST (TextFieldWithLabel, TheFieldsEventsReachTheOwner)
{
    TextFieldWithLabel field ("fldFileName", "File Name:", {}, 120, 360, 32);
    juce::StringArray heard;
    field.onTextChange = [&heard] (juce::String text) { heard.add ("text " + text); };
    field.onReturnKey = [&heard] { heard.add ("return"); };
    field.onEscapeKey = [&heard] { heard.add ("escape"); };
    field.onFocusLost = [&heard] { heard.add ("focus lost"); };

    field.textField->insertTextAtCaret ("Song");
    uiTest::dispatchFor (20);
    // The framework's field posts these through the message loop.
    field.textField->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    uiTest::dispatchFor (20);
    field.textField->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    uiTest::dispatchFor (20);
    field.textField->focusLost (juce::Component::focusChangedDirectly);
    uiTest::dispatchFor (20);

    EXPECT_EQ (heard, juce::StringArray ({ "text Song", "return", "escape", "focus lost" }));

    // Without callbacks the same events are simply dropped.
    TextFieldWithLabel quiet ("q", "Q", {}, 10, 10, 20);
    quiet.textField->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    quiet.textField->focusLost (juce::Component::focusChangedDirectly);
    uiTest::dispatchFor (20);
}
