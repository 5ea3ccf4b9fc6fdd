#pragma once

#include "ui/controls/FilmStrip.h"
#include "ui/controls/TylLongPressSlider.h"

// A knob or drawbar drawn as one frame of a vertical film strip, chosen by
// the value to the nearest frame: the minimum shows frame 0, the maximum the
// last frame. A
// reversed knob runs the strip backwards and mirrors the drag, so dragging
// up lowers the value while the strip turns forward (the drawbars: pulled
// out to the bottom). The frame is drawn at its own size at the top-left
// corner. Dragging turns it (128 pixels for the full range unless the owner
// says otherwise); it has no text box. Message thread only.
class ImgRotaryKnob : public TylLongPressSlider
{
public:
    ImgRotaryKnob (const juce::Image& filmStrip, int frameCount, bool reversed, bool dragDirectionLock);

    // A new picture (the drawbar views swap small and large drawbars).
    void setFilmStrip (const juce::Image& filmStrip, int frameCount);

    // An endless knob wraps round at both ends while it is dragged.
    void setEndless (bool shouldBeEndless);

    bool isReversed() const noexcept            { return reversed; }
    const FilmStrip& getFilmStrip() const noexcept { return strip; }
    int getFrameForValue (double value) const;
    int getCurrentFrame() const noexcept        { return currentFrame; }

    void paint (juce::Graphics&) override;

    juce::String getTextFromValue (double value) override;
    double proportionOfLengthToValue (double proportion) override;
    double valueToProportionOfLength (double value) override;

    static constexpr int defaultFullRangeDragPixels = 128;
    static constexpr float disabledOpacity = 0.2f;

private:
    FilmStrip strip;
    const bool reversed;
    int currentFrame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgRotaryKnob)
};
