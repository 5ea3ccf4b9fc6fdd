#include "ui/controls/TylDropShadower.h"

TylDropShadower::TylDropShadower (juce::Component& targetComponent, juce::Colour shadowColour, int shadowRadius,
                                  juce::Point<int> shadowOffset, const juce::Path& shapeInTargetCoordinates)
    : target (&targetComponent),
      colour (shadowColour),
      radius (juce::jmax (0, shadowRadius)),
      offset (shadowOffset)
{
    setInterceptsMouseClicks (false, false);

    auto targetBounds = targetComponent.getBounds();
    setBounds (targetBounds.getX() + offset.x - radius, targetBounds.getY() + offset.y - radius,
               juce::jmax (targetBounds.getWidth() + 2 * radius, 0), juce::jmax (targetBounds.getHeight() + 2 * radius, 0));

    auto shift = juce::AffineTransform::translation ((float) (radius - offset.x), (float) (radius - offset.y));

    if (shapeInTargetCoordinates.isEmpty())
        shape.addRectangle (targetBounds.withZeroOrigin().toFloat().transformedBy (shift));
    else
        shape.addPath (shapeInTargetCoordinates, shift);

    if (auto* parent = targetComponent.getParentComponent())
    {
        parent->addAndMakeVisible (this);
        targetComponent.toFront (false);
    }
}

void TylDropShadower::paint (juce::Graphics& g)
{
    if (target == nullptr || ! target->isVisible() || shape.isEmpty() || getWidth() <= 0 || getHeight() <= 0)
        return;

    // Blurred once: the control above repaints often, its shadow stays the same.
    if (! rendered.isValid())
    {
        rendered = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
        juce::Graphics shadowGraphics (rendered);

        // A radius of 0 is a hard shadow: the shape itself.
        if (radius == 0)
        {
            shadowGraphics.setColour (colour);
            shadowGraphics.fillPath (shape, juce::AffineTransform::translation (offset.toFloat()));
        }
        else
        {
            juce::DropShadow (colour, radius, offset).drawForPath (shadowGraphics, shape);
        }
    }

    g.drawImageAt (rendered, 0, 0);
}
