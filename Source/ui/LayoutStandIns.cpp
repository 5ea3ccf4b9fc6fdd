#include "ui/LayoutStandIns.h"

FilmStripView::FilmStripView (const juce::Image& filmStrip, int frames)
    : strip (filmStrip), frameCount (juce::jmax (1, frames))
{
    setInterceptsMouseClicks (false, false);
}

void FilmStripView::setFrame (int newFrame)
{
    if (frame != newFrame)
    {
        frame = newFrame;
        repaint();
    }
}

void FilmStripView::paint (juce::Graphics& g)
{
    if (! strip.isValid() || frame < 0 || frame >= frameCount)
        return;

    auto frameHeight = strip.getHeight() / frameCount;

    if (frameHeight <= 0)
        return;

    g.drawImage (strip, 0, 0, getWidth(), getHeight(),
                 0, frame * frameHeight, strip.getWidth(), frameHeight);
}
