#include "ui/controls/TylSVGButton.h"

namespace
{
constexpr float textHeight = 18.0f;
const juce::Colour disabledColour (0xFF808080);

// The fade runs in 25 steps a second: 250 ms fades in steps of 0.16. A
// fade-out time of 0 or less flashes for one step.
float fadeStepFor (double fadeOutMs)
{
    if (! (fadeOutMs > 0.0))
        return 1.0f;

    return (float) (1000.0 / fadeOutMs / 25.0);
}
}

TylSVGButton::TylSVGButton (bool isLatching, double fadeOutMs)
    : latching (isLatching),
      fadeStep (fadeStepFor (fadeOutMs))
{
    // A push button never stays on; the framework's toggle button would.
    setClickingTogglesState (latching);

    if (! latching)
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

TylSVGButton::~TylSVGButton()
{
    stopTimer();
}

void TylSVGButton::setTexts (const juce::String& newOffText, const juce::String& newOnText)
{
    offText = newOffText;
    onText = newOnText;
    repaint();
}

void TylSVGButton::setColours (juce::Colour newOffColour, juce::Colour newOnColour)
{
    offColour = newOffColour;
    onColour = newOnColour;
    repaint();
}

bool TylSVGButton::setSVG (const juce::String& svgText, float newOpacity)
{
    opacity = juce::jlimit (0.0f, 1.0f, newOpacity);

    auto svg = juce::parseXML (svgText);

    if (svg == nullptr)
        return false;

    auto parsed = juce::Drawable::createFromSVG (*svg);

    if (parsed == nullptr)
        return false;

    drawable = std::move (parsed);
    outline = drawable->getOutlineAsPath();

    if (! outline.isEmpty() && ! getLocalBounds().isEmpty())
        outline.applyTransform (outline.getTransformToScaleToFit (getLocalBounds().toFloat(), true, juce::Justification::centred));

    repaint();
    return true;
}

juce::Colour TylSVGButton::getFillColour() const
{
    if (! isEnabled())
        return disabledColour;

    if (latching)
        return getToggleState() ? onColour : offColour;

    return offColour.interpolatedWith (onColour, juce::jlimit (0.0f, 1.0f, fadeLevel));
}

juce::String TylSVGButton::getTextForState() const
{
    return latching && getToggleState() ? onText : offText;
}

void TylSVGButton::paintButton (juce::Graphics& g, bool, bool)
{
    g.setColour (getFillColour().withMultipliedAlpha (opacity));
    g.fillPath (outline);

    if (offText.isEmpty() && onText.isEmpty())
        return;

    auto latchedOn = latching && getToggleState();
    g.setColour ((latchedOn ? offColour : onColour).contrasting (1.0f).withMultipliedAlpha (opacity));
    g.setFont (textHeight);
    g.drawFittedText (getTextForState(), getLocalBounds(), juce::Justification::centred, 1);
}

void TylSVGButton::mouseDown (const juce::MouseEvent& e)
{
    if (! latching)
    {
        if (onPress)
            onPress (e);

        fadeLevel = 1.0f;

        if (! isTimerRunning())
            startTimer (fadeTimerMs);

        repaint();
    }

    juce::ToggleButton::mouseDown (e);
}

void TylSVGButton::timerCallback()
{
    fadeLevel -= fadeStep;

    if (fadeLevel <= 0.0f)
    {
        fadeLevel = 0.0f;
        stopTimer();
    }

    repaint();
}
