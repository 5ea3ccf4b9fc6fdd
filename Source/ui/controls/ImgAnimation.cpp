#include "ui/controls/ImgAnimation.h"

ImgAnimation::ImgAnimation (const juce::Image& filmStrip, int frameCount)
    : strip (filmStrip, frameCount)
{
    // A display: presses go to whatever lies beneath.
    setInterceptsMouseClicks (false, false);
}

void ImgAnimation::setFrame (float value)
{
    lastValue = value;
    auto newFrame = strip.frameForProportion (value);

    // The refresh sets the rotors and lamps 30 times a second: an unchanged
    // frame costs no repaint.
    if (newFrame == frame)
        return;

    frame = newFrame;

    if (strip.getFrameCount() >= 2)
        repaint();
}

void ImgAnimation::paint (juce::Graphics& g)
{
    if (! strip.isValid())
    {
        g.fillAll (juce::Colour (0xFF000000));
        return;
    }

    strip.drawFrame (g, frame, 0, 0);
}
