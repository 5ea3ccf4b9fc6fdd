#include "ui/controls/TylRealisticLED.h"

#include <cmath>

namespace
{
constexpr float lampInset = 0.2f;
constexpr float lampSize = 0.6f;
constexpr float highlightScale = 0.4f;
constexpr float highlightShift = 0.25f;
constexpr float glowOfWidth = 0.25f;
constexpr float highlightBrightening = 0.75f;
constexpr float rimDarkening = 0.9f;
constexpr float rimThickness = 2.0f;
}

TylRealisticLED::TylRealisticLED()
{
    setInterceptsMouseClicks (false, false);
}

void TylRealisticLED::setLampColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void TylRealisticLED::setBrightness (double value)
{
    brightness = std::isnan (value) ? minimumBrightness
                                    : (float) juce::jlimit ((double) minimumBrightness, 1.0, value);
    repaint();
}

juce::Colour TylRealisticLED::getLitColour() const
{
    return colour.withBrightness (brightness);
}

void TylRealisticLED::resized()
{
    auto width = (float) getWidth();

    lampPath.clear();
    lampPath.addEllipse (lampInset * width, lampInset * width, lampSize * width, lampSize * width);

    highlightPath = lampPath;
    highlightPath.applyTransform (juce::AffineTransform::scale (highlightScale)
                                      .translated (highlightShift * width, highlightShift * width));
}

void TylRealisticLED::paint (juce::Graphics& g)
{
    if (lampPath.isEmpty())
        return;

    auto lit = getLitColour();
    auto glowRadius = (int) (glowOfWidth * (float) getWidth() * brightness);

    // A lamp too small for a glow of a whole pixel has none.
    if (glowRadius > 0)
        juce::DropShadow (lit, glowRadius, {}).drawForPath (g, lampPath);

    g.setColour (lit);
    g.fillPath (lampPath);

    juce::DropShadow (lit.brighter (highlightBrightening), 1, {}).drawForPath (g, highlightPath);

    g.setColour (lit.darker (rimDarkening));
    g.strokePath (lampPath, juce::PathStrokeType (rimThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
