#include "ui/controls/TylRockerSwitch.h"

#include <cmath>

namespace
{
constexpr float maximumFontHeight = 15.0f;
constexpr float fontHeightOfSwitch = 0.75f;
constexpr float disabledOpacity = 0.5f;
constexpr float roundedRadius = 7.0f;
constexpr float ovalRadius = 15.0f;
constexpr float rockerInset = 4.0f;
}

TylRockerSwitch::TylRockerSwitch (const juce::String& name)
    : juce::ToggleButton (name)
{
}

TylRockerSwitch::~TylRockerSwitch()
{
    stopTimer();
}

void TylRockerSwitch::setLabels (const juce::String& newOffLabel, const juce::String& newOnLabel)
{
    offLabel = newOffLabel;
    onLabel = newOnLabel;
    repaint();
}

void TylRockerSwitch::setColours (juce::Colour background, juce::Colour switchCol, juce::Colour labelText,
                                  juce::Colour on, juce::Colour outline)
{
    backgroundColour = background;
    switchColour = switchCol;
    textColour = labelText;
    onColour = on;
    outlineColour = outline;
    repaint();
}

void TylRockerSwitch::setStyle (int style)
{
    if (style == 0)       cornerRadius = 0.0f;
    else if (style == 1)  cornerRadius = roundedRadius;
    else if (style == 2)  cornerRadius = ovalRadius;

    repaint();
}

void TylRockerSwitch::setVersion (int version)
{
    drawingVersion = version == 1 ? 1 : 2;
    repaint();
}

void TylRockerSwitch::setFullSize (bool shouldUseFullWidth)
{
    fullSize = shouldUseFullWidth;
    repaint();
}

float TylRockerSwitch::getShownPosition() const noexcept
{
    return std::abs (position - base);
}

int TylRockerSwitch::getBodyWidth() const noexcept
{
    // A switch laid out narrower than its body shrinks rather than losing its off half.
    return fullSize ? getWidth() : juce::jmin (bodyWidth, getWidth());
}

juce::Path TylRockerSwitch::getShape() const
{
    juce::Path shape;
    shape.addRoundedRectangle (0.0f, 0.0f, (float) juce::jmin (bodyWidth, getWidth()), (float) getHeight(), cornerRadius);
    return shape;
}

void TylRockerSwitch::paintButton (juce::Graphics& g, bool, bool)
{
    auto q = getShownPosition();
    auto height = (float) getHeight();
    auto body = getBodyWidth();
    auto half = body / 2;
    auto halfWidth = (float) half;

    if (! isEnabled())
        g.beginTransparencyLayer (disabledOpacity);

    auto frameColour = drawingVersion == 1 ? switchColour : outlineColour;
    auto labelColour = drawingVersion == 1 ? switchColour : textColour;

    g.setColour (drawingVersion == 1 ? backgroundColour : backgroundColour.interpolatedWith (onColour, q));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) body, height, cornerRadius);

    g.setColour (frameColour);

    if (cornerRadius > 0.0f)
        g.drawRoundedRectangle (1.0f, 1.0f, (float) body - 2.0f, height - 2.0f, cornerRadius, 2.0f);
    else
        g.drawRect (0.0f, 0.0f, (float) body, height, 1.0f);

    g.setColour (labelColour);
    g.setFont (juce::jmin (fontHeightOfSwitch * height, maximumFontHeight));
    g.drawFittedText (onLabel, 0, 0, half, getHeight(), juce::Justification::centred, 1);
    g.drawFittedText (offLabel, half, 0, half, getHeight(), juce::Justification::centred, 1);

    if (drawingVersion == 1)
    {
        g.setColour (switchColour.interpolatedWith (onColour, q));
        g.fillRoundedRectangle (q * halfWidth, 0.0f, halfWidth, height, cornerRadius);
    }
    else
    {
        g.setColour (switchColour);

        if (cornerRadius != 0.0f)
            g.fillRoundedRectangle (q * halfWidth + rockerInset, rockerInset, halfWidth - 2.0f * rockerInset,
                                    height - 2.0f * rockerInset, cornerRadius - 2.0f);
        else
            g.fillRect (q * halfWidth, 0.0f, halfWidth, height);
    }

    if (! isEnabled())
        g.endTransparencyLayer();
}

void TylRockerSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
    {
        auto nowOn = ! getToggleState();

        // Starts the rocker's travel before the notifications, so the state
        // change does not make it jump.
        position = 0.0f;
        base = nowOn ? 0.0f : 1.0f;

        if (! isTimerRunning())
            startTimer (animationTimerMs);

        setToggleState (nowOn, juce::sendNotification);
    }

    // The framework's release is not used; the button must still leave its
    // pressed state, or later changes by code would not show.
    setState (isMouseOver() ? juce::Button::buttonOver : juce::Button::buttonNormal);
}

void TylRockerSwitch::buttonStateChanged()
{
    if (getState() == juce::Button::buttonDown || isTimerRunning())
        return;

    base = getToggleState() ? 0.0f : 1.0f;
    position = 1.0f;
    repaint();
}

void TylRockerSwitch::timerCallback()
{
    position += animationStep;

    if (position >= 1.0f)
    {
        // At rest the rocker shows the state the switch has now, even if code
        // changed it while the rocker was moving.
        stopTimer();
        position = 1.0f;
        base = getToggleState() ? 0.0f : 1.0f;
    }

    repaint();
}
