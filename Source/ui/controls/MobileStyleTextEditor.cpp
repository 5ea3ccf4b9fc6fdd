#include "ui/controls/MobileStyleTextEditor.h"

#include <cmath>

namespace
{
constexpr int fadeMilliseconds = 200;
constexpr float entryFontScale = 0.85f;          // of the field height
constexpr int fieldTextMargin = 8;               // the field's frame and the text's indent
constexpr float titleCentreX = 0.5f, titleCentreY = 0.05f;
constexpr float fieldCentreX = 0.46f, fieldCentreY = 0.16f;
constexpr float noteCentreX = 0.5f, noteCentreY = 0.25f;
constexpr float noteFontHeight = 15.0f;
constexpr int noteHeight = 160;
constexpr int okButtonGap = 5;
constexpr int okButtonWidth = 80;
constexpr int clearButtonInset = 6;
constexpr float clearCrossInset = 5.0f;
constexpr float clearCrossThickness = 1.5f;
constexpr juce::uint8 clearCircleAlpha = 0x59;

const juce::Colour fieldHighlight { 0xFF3399FF };
const juce::Colour defaultSheet { 0xFF000000 };
const juce::Colour defaultSheetText { 0xFFFFFFFF };
}

//==============================================================================
void MobileStyleTextEditor::TextEditorWithClearButton::paint (juce::Graphics& g)
{
    // The background first, so that an opaque field colour cannot hide the
    // button.
    juce::TextEditor::paint (g);

    auto circle = findColour (backgroundColourId).contrasting (1.0f).withAlpha (clearCircleAlpha);
    g.setColour (circle);
    g.fillEllipse (clearButtonArea);

    auto cross = clearButtonArea.reduced (clearCrossInset);
    auto x = clearButtonArea.getX() + clearCrossInset, y = clearButtonArea.getY() + clearCrossInset;
    auto side = juce::jmax (0.0f, cross.getWidth());
    g.setColour (circle.contrasting (1.0f));
    g.drawLine (x, y, x + side, y + side, clearCrossThickness);
    g.drawLine (x + side, y, x, y + side, clearCrossThickness);
}

void MobileStyleTextEditor::TextEditorWithClearButton::mouseUp (const juce::MouseEvent& e)
{
    if (clearButtonArea.contains (e.getPosition().toFloat()))
        setText ({}, juce::dontSendNotification);

    juce::TextEditor::mouseUp (e);
}

void MobileStyleTextEditor::TextEditorWithClearButton::resized()
{
    auto w = (float) getWidth(), h = (float) getHeight();
    auto side = juce::jmax (0.0f, h - 2.0f * (float) clearButtonInset);
    clearButtonArea = { w - h + (float) clearButtonInset, (float) clearButtonInset, side, side };

    // Typed text stops short of the button. Setting the border lays the
    // editor out again (through this function).
    juce::BorderSize<int> border (1, 1, 1, juce::jmax (1, getHeight() - clearButtonInset));

    if (getBorder() != border)
        setBorder (border);
    else
        juce::TextEditor::resized();
}

//==============================================================================
MobileStyleTextEditor::MobileStyleTextEditor (int maximumLengthToAllow, const juce::String& charactersToAllow)
    : maximumLength (juce::jmax (0, maximumLengthToAllow)),
      allowedCharacters (charactersToAllow)
{
    setColour (juce::Label::backgroundColourId, defaultSheet);
    setColour (juce::Label::textColourId, defaultSheetText);

    titleLabel.setInterceptsMouseClicks (false, false);
    titleLabel.setBorderSize ({});
    titleLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (titleLabel);

    noteLabel.setInterceptsMouseClicks (false, false);
    noteLabel.setBorderSize ({});
    noteLabel.setJustificationType (juce::Justification::centred);
    addChildComponent (noteLabel);

    textField.setMultiLine (false);
    textField.onReturnKey = [this] { acceptEntry(); };
    textField.onEscapeKey = [this] { hideEntry(); };
    addChildComponent (textField);

    juce::Desktop::getInstance().getAnimator().addChangeListener (this);
}

MobileStyleTextEditor::~MobileStyleTextEditor()
{
    juce::Desktop::getInstance().getAnimator().removeChangeListener (this);
}

//==============================================================================
void MobileStyleTextEditor::showEntry (bool show, const juce::String& title, const juce::String& text, int width, int height)
{
    if (! show)
    {
        hideEntry();
        return;
    }

    auto fieldWidth = juce::jmax (0, width), fieldHeight = juce::jmax (0, height);
    juce::Font entryFont (juce::jmax (1.0f, entryFontScale * (float) fieldHeight));

    // Never narrower than the text it starts with and one more character,
    // beside the clear button (which takes a square of the field's height):
    // a narrow cell's entry shows "OMNI" whole. Within the sheet.
    const int textRoom = (int) std::ceil (entryFont.getStringWidthFloat (text + "W")) + fieldHeight + fieldTextMargin;
    fieldWidth = juce::jmax (fieldWidth, textRoom);

    if (getWidth() > 0)
        fieldWidth = juce::jmin (fieldWidth, getWidth());

    titleLabel.setVisible (true);
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setFont (entryFont);
    titleLabel.setSize ((int) std::ceil (entryFont.getStringWidthFloat (title)), fieldHeight);
    titleLabel.setCentreRelative (titleCentreX, titleCentreY);

    auto fieldBackground = getLookAndFeel().findColour (juce::Label::backgroundColourId);
    textField.setVisible (true);
    textField.setInputRestrictions (maximumLength, allowedCharacters);
    textField.setSelectAllWhenFocused (true);
    textField.setFont (entryFont);
    textField.applyFontToAllText (entryFont);
    textField.setSize (fieldWidth, fieldHeight);
    textField.setCentreRelative (fieldCentreX, fieldCentreY);
    textField.setColour (juce::TextEditor::backgroundColourId, fieldBackground);
    textField.setColour (juce::TextEditor::textColourId, fieldBackground.contrasting (1.0f));
    textField.applyColourToAllText (fieldBackground.contrasting (1.0f));
    textField.setColour (juce::TextEditor::highlightColourId, fieldHighlight);
    textField.setText (text, juce::dontSendNotification);

    replaceOkButton();
    ++showings;

    // Above whatever the owner added after the popup.
    toFront (false);
    juce::Desktop::getInstance().getAnimator().fadeIn (this, fadeMilliseconds);
}

void MobileStyleTextEditor::replaceOkButton()
{
    if (okButton != nullptr)
    {
        removeChildComponent (okButton.get());

        if (okButtonClicking)
            retiredOkButton = std::move (okButton);
    }

    okButton = std::make_unique<juce::TextButton> ("OK");
    okButton->setBounds (textField.getRight() + okButtonGap, textField.getY(), okButtonWidth, textField.getHeight());
    okButton->setColour (juce::TextButton::buttonColourId, getLookAndFeel().findColour (juce::Label::backgroundColourId));
    okButton->onClick = [this]
    {
        okButtonClicking = true;
        juce::Component::SafePointer<MobileStyleTextEditor> safeThis (this);
        acceptEntry();

        if (safeThis != nullptr)
            okButtonClicking = false;
    };
    addAndMakeVisible (*okButton);
}

void MobileStyleTextEditor::showNote (const juce::String& note)
{
    juce::Font noteFont (juce::Font::getDefaultSansSerifFontName(), noteFontHeight, juce::Font::italic);

    noteLabel.setVisible (true);
    noteLabel.setText (note, juce::dontSendNotification);
    noteLabel.setFont (noteFont);
    noteLabel.setSize ((int) std::ceil (noteFont.getStringWidthFloat (note)), noteHeight);
    noteLabel.setCentreRelative (noteCentreX, noteCentreY);
}

void MobileStyleTextEditor::acceptEntry()
{
    juce::Component::SafePointer<MobileStyleTextEditor> safeThis (this);
    auto text = textField.getText();
    auto resultCallback = onResult;
    auto showingsBefore = showings;

    if (resultCallback != nullptr)
        resultCallback (text);

    // The owner may have deleted this popup in its callback, or asked again
    // on it; either way there is nothing left to hide.
    if (safeThis != nullptr && showings == showingsBefore)
        hideEntry();
}

void MobileStyleTextEditor::hideEntry()
{
    if (isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (this, fadeMilliseconds);
    else
        setVisible (false);
}

//==============================================================================
void MobileStyleTextEditor::paint (juce::Graphics& g)
{
    // The sheet hides what lies under it whatever its colour's alpha: the
    // page's texts would otherwise show under the title and the field.
    g.fillAll (juce::Colours::black.overlaidWith (findColour (juce::Label::backgroundColourId)));
}

void MobileStyleTextEditor::mouseUp (const juce::MouseEvent& e)
{
    if (textField.getBounds().contains (e.getEventRelativeTo (this).getPosition()))
        return;

    hideEntry();
}

void MobileStyleTextEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // Typing can start as soon as the fade-in has begun.
    if (isShowing() || isOnDesktop())
    {
        textField.setVisible (true);
        textField.grabKeyboardFocus();
    }
}
