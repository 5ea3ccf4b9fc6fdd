/*
 * Draws the background picture and the needle frame chosen by setFrame, both at the top-left
 * corner.
 */
#include "ui/controls/NeedleVuMeter.h"

NeedleVuMeter::NeedleVuMeter (const juce::Image& background, const juce::Image& needleStrip, int frameCount)
    : backgroundImage (background),
      needle (needleStrip, frameCount)
{
    setInterceptsMouseClicks (false, false);
}

void NeedleVuMeter::setFrame (float value)
{
    auto newFrame = needle.frameForProportion (value);

    // A repaint happens only when the level moves the needle to another frame.
    if (newFrame != frame)
    {
        frame = newFrame;
        repaint();
    }
}

void NeedleVuMeter::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    needle.drawFrame (g, frame, 0, 0);
}
