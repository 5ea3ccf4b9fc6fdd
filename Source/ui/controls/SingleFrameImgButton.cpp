/*
 * Paints one picture stretched over the whole button at an opacity fixed at construction, and
 * calls onClick on a release that was not a drag.
 */
#include "ui/controls/SingleFrameImgButton.h"

#include <cmath>

SingleFrameImgButton::SingleFrameImgButton (const juce::Image& picture, float opacity)
    : image (picture)
{
    // Kept as a byte, as the alpha of the component. NaN counts as opaque.
    auto alphaByte = std::isnan (opacity) ? 255 : juce::jlimit (0, 255, juce::roundToInt (opacity * 255.0f));
    // The opacity is rounded to a byte and clamped. For example, 2.0 gives 510, which becomes 255,
    // and -1 gives 0.
    setAlpha ((float) alphaByte / 255.0f);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void SingleFrameImgButton::paint (juce::Graphics& g)
{
    // An invalid image paints nothing, but the transparent area still takes clicks through
    // mouseUp.
    if (! image.isValid())
        return;

    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, getLocalBounds().toFloat());
}

void SingleFrameImgButton::mouseUp (const juce::MouseEvent& e)
{
    if (! e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick();
}
