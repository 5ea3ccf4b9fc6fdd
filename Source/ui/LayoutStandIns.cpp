#include "ui/LayoutStandIns.h"

void TwoStateTextButton::setStateTexts (const juce::String& textWhenOn, const juce::String& textWhenOff)
{
    onText = textWhenOn;
    offText = textWhenOff;
    hasStateTexts = true;
    repaint();
}

juce::String TwoStateTextButton::getTextForState() const
{
    if (! hasStateTexts)
        return getButtonText();

    return getToggleState() ? onText : offText;
}

void TwoStateTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& buttonLookAndFeel = getLookAndFeel();
    buttonLookAndFeel.drawButtonBackground (g, *this,
                                      findColour (getToggleState() ? buttonOnColourId : buttonColourId),
                                      highlighted, down);

    g.setColour (findColour (getToggleState() ? textColourOnId : textColourOffId)
                     .withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (buttonLookAndFeel.getTextButtonFont (*this, getHeight()));
    g.drawFittedText (getTextForState(), getLocalBounds().reduced (2), juce::Justification::centred, 1);
}
