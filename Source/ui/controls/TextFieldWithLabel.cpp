/*
 * Builds a fixed-size pair of caption and text field. Sizes are clamped, both children share one
 * font taken from the height, and each field event is forwarded to the matching public callback,
 * any of which may be left empty.
 */
#include "ui/controls/TextFieldWithLabel.h"

namespace
{
// Floor for the font height, so any height under 14 still gets an 8-pixel font.
constexpr int smallestFontHeight = 8;
constexpr int fontHeightMargin = 6;     // font = height - 6

const juce::Colour fieldBackground { 0xFF000000 };
const juce::Colour fieldOutline { 0xFFADD8E6 };
const juce::Colour focusedFieldOutline { 0xFFFFFFFF };
}

TextFieldWithLabel::TextFieldWithLabel (const juce::String& id, const juce::String& labelText, const juce::String& initialText,
                                        int labelWidth, int fieldWidth, int height)
{
    // Sizes from a layout may be zero or negative: nothing is drawn then.
    labelWidth = juce::jmax (0, labelWidth);
    fieldWidth = juce::jmax (0, fieldWidth);
    height = juce::jmax (0, height);

    setSize (labelWidth + fieldWidth, height);
    setComponentID (id);

    // For example, height 20 gives a 14-pixel font and height 10 gives 8.
    juce::Font font ((float) juce::jmax (smallestFontHeight, height - fontHeightMargin));

    label = std::make_unique<juce::Label> ("lbl_" + id, labelText);
    label->setBounds (0, 0, labelWidth, height);
    label->setFont (font);
    addAndMakeVisible (*label);

    textField = std::make_unique<juce::TextEditor> ("txe_" + id);
    textField->setBounds (labelWidth, 0, fieldWidth, height);
    textField->setFont (font);
    // setFont affects text typed later, while applyFontToAllText restyles text already in the
    // field.
    textField->applyFontToAllText (font);
    textField->setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    textField->setColour (juce::TextEditor::outlineColourId, fieldOutline);
    textField->setColour (juce::TextEditor::focusedOutlineColourId, focusedFieldOutline);

    // The forwarders capture this, and the field they hang on is owned by this component. Each
    // checks its callback first, so an owner may leave any of the four unset.
    textField->onTextChange = [this] { if (onTextChange != nullptr) onTextChange (textField->getText()); };
    textField->onReturnKey = [this] { if (onReturnKey != nullptr) onReturnKey(); };
    textField->onEscapeKey = [this] { if (onEscapeKey != nullptr) onEscapeKey(); };
    textField->onFocusLost = [this] { if (onFocusLost != nullptr) onFocusLost(); };

    // With sendNotification the initial text counts as a change. The forwarder's null check covers
    // an owner that has not set onTextChange yet.
    textField->setText (initialText, juce::sendNotification);
    addAndMakeVisible (*textField);
}
