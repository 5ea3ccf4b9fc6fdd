/*
 * Slices one picture into equal frames stacked downwards and draws a chosen frame. The constructor
 * fixes the frame count and size, and every lookup or draw clamps the frame index to 0..count - 1.
 */
#include "ui/controls/FilmStrip.h"

#include <cmath>

FilmStrip::FilmStrip (const juce::Image& picture, int requestedFrameCount)
    : image (picture)
{
    if (! image.isValid())
        return;

    // A 100-pixel-high picture asked for 3 frames gives 33-pixel frames and leaves its last row
    // unused; asked for 500 frames, it gets 100 frames of 1 pixel each.
    frameCount = juce::jlimit (1, juce::jmax (1, image.getHeight()), requestedFrameCount);
    frameWidth = image.getWidth();
    frameHeight = image.getHeight() / frameCount;
}

int FilmStrip::frameForProportion (double proportion) const noexcept
{
    if (std::isnan (proportion))
        return 0;

    // With 5 frames, 0.99 gives 3.96, which truncates to 3; nearestFrameForProportion rounds the
    // same value to 4.
    auto frame = juce::jlimit (0.0, (double) (frameCount - 1), (double) (frameCount - 1) * proportion);
    return (int) frame;
}

int FilmStrip::nearestFrameForProportion (double proportion) const noexcept
{
    if (std::isnan (proportion))
        return 0;

    return (int) std::lround (juce::jlimit (0.0, (double) (frameCount - 1), (double) (frameCount - 1) * proportion));
}

int FilmStrip::clampFrame (int frame) const noexcept
{
    return juce::jlimit (0, frameCount - 1, frame);
}

void FilmStrip::drawFrame (juce::Graphics& g, int frame, int x, int y) const
{
    if (isValid())
        g.drawImage (image, x, y, frameWidth, frameHeight, 0, clampFrame (frame) * frameHeight, frameWidth, frameHeight);
}

void FilmStrip::drawFrameInto (juce::Graphics& g, int frame, juce::Rectangle<int> destination) const
{
    if (isValid() && ! destination.isEmpty())
        g.drawImage (image, destination.getX(), destination.getY(), destination.getWidth(), destination.getHeight(),
                     0, clampFrame (frame) * frameHeight, frameWidth, frameHeight);
}
