#pragma once

#include <juce_graphics/juce_graphics.h>

// A picture holding a control's frames stacked vertically, frame 0 at the
// top, each frame as wide as the picture and (picture height / frame count)
// high. The frame count is kept between 1 and the picture's height, so a
// frame never lies outside the picture and no frame is 0 pixels high; an
// empty picture has one frame and draws nothing.
class FilmStrip
{
public:
    FilmStrip() = default;
    FilmStrip (const juce::Image& picture, int requestedFrameCount);

    bool isValid() const noexcept           { return image.isValid() && frameHeight > 0; }
    const juce::Image& getImage() const noexcept { return image; }
    int getFrameCount() const noexcept      { return frameCount; }
    int getFrameWidth() const noexcept      { return frameWidth; }
    int getFrameHeight() const noexcept     { return frameHeight; }

    // The frame a proportion 0..1 of the way through the strip shows:
    // truncated, clamped to the strip; NaN shows frame 0.
    int frameForProportion (double proportion) const noexcept;
    // The same, to the nearest frame: a value that stands on a frame's step
    // but was carried through another scale (a controller's 0..127, a
    // float) a hair below or above it shows that frame.
    int nearestFrameForProportion (double proportion) const noexcept;
    int clampFrame (int frame) const noexcept;

    // The frame at its own size with its top-left corner at (x, y).
    void drawFrame (juce::Graphics&, int frame, int x, int y) const;
    // The frame scaled into the destination.
    void drawFrameInto (juce::Graphics&, int frame, juce::Rectangle<int> destination) const;

private:
    juce::Image image;
    int frameCount = 1;
    int frameWidth = 0;
    int frameHeight = 0;
};
