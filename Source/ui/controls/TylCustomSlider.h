#pragma once

#include "ui/controls/TylLongPressSlider.h"

// A flat fader drawn with vector shapes: a dark rounded track and a square
// thumb in the base colour. It lies along its longer side: horizontal when it
// is at least as wide as it is high, else vertical with the minimum at the
// bottom; an upright fader's cap spans the track's width and at most a
// quarter of its length, so that a short one still travels. The mouse wheel
// is off, so scrolling a page never moves it.
class TylCustomSlider : public TylLongPressSlider
{
public:
    TylCustomSlider (int width, int height, bool dragDirectionLock);

    void setBaseColour (juce::Colour newColour);
    juce::Colour getBaseColour() const noexcept     { return baseColour; }
    void setCornerSize (float newCornerSize);
    float getCornerSize() const noexcept            { return cornerSize; }

    // The thumb's square in component coordinates, for the current value.
    juce::Rectangle<float> getThumbArea() const;

    void paint (juce::Graphics&) override;

private:
    bool isVertical() const noexcept;

    juce::Colour baseColour { 0xFFA0A0A0 };
    float cornerSize = 6.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylCustomSlider)
};
