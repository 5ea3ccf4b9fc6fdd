#include "ui/controls/TylCustomGroupComponent.h"

namespace
{
constexpr float outerCornerSize = 10.0f;
constexpr float innerCornerSize = 5.0f;
constexpr float frameThickness = 2.0f;
constexpr int titleBarHeight = 20;
constexpr int titleIndent = 10;
constexpr float titleFontHeight = 15.0f;
constexpr float titleBarContrast = 0.65f;
}

TylCustomGroupComponent::TylCustomGroupComponent (const juce::String& nameOfComponent, const juce::String& title,
                                                  const juce::String& styleText)
    : juce::GroupComponent (nameOfComponent, title),
      style (styleFromText (styleText))
{
    setInterceptsMouseClicks (false, true);
}

TylCustomGroupComponent::Style TylCustomGroupComponent::styleFromText (const juce::String& styleText)
{
    if (styleText.contains ("Custom") || styleText.contains ("Filled"))
        return Style::filled;

    if (styleText.contains ("Framed"))
        return Style::framed;

    return Style::classic;
}

void TylCustomGroupComponent::paint (juce::Graphics& g)
{
    if (style == Style::classic)
    {
        getLookAndFeel().drawGroupComponentOutline (g, getWidth(), getHeight(), getText(), getTextLabelPosition(), *this);
        return;
    }

    auto width = (float) getWidth();
    auto height = (float) getHeight();
    auto outline = findColour (juce::GroupComponent::outlineColourId);
    auto titleColour = findColour (juce::GroupComponent::textColourId);
    auto titleBarColour = titleColour.contrasting (titleBarContrast);

    if (style == Style::filled)
    {
        g.setColour (outline);
        g.fillRoundedRectangle (0.0f, 0.0f, width, height, outerCornerSize);
    }
    else
    {
        g.setColour (titleBarColour);
        g.drawRoundedRectangle (0.0f, 0.0f, width, height, outerCornerSize, frameThickness);
        g.drawRoundedRectangle (1.0f, 1.0f, juce::jmax (width - 2.0f, 0.0f), juce::jmax (height - 2.0f, 0.0f),
                                innerCornerSize, frameThickness);
    }

    // Rounded above, square where it meets the group's body.
    juce::Path titleBar;
    titleBar.addRoundedRectangle (0.0f, 0.0f, width, (float) titleBarHeight, outerCornerSize);
    titleBar.addRectangle (0.0f, (float) titleBarHeight / 2.0f, width, (float) titleBarHeight / 2.0f);
    titleBar.setUsingNonZeroWinding (true);
    g.setColour (titleBarColour);
    g.fillPath (titleBar);

    auto titleJustification = getTextLabelPosition();
    auto centred = titleJustification.testFlags (juce::Justification::horizontallyCentred);
    auto titleArea = centred ? juce::Rectangle<int> (0, 0, getWidth(), titleBarHeight)
                             : juce::Rectangle<int> (titleIndent, 0, juce::jmax (getWidth() - titleIndent, 0), titleBarHeight);

    g.setColour (titleColour.withAlpha (1.0f));
    g.setFont (titleFontHeight);
    g.drawFittedText (getText(), titleArea, titleJustification, 1);
}
