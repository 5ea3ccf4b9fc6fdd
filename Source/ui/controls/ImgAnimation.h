#pragma once

#include "ui/controls/FilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A display that shows one frame of a vertical film strip at its own size,
// chosen by a value 0..1 (the rotors, the MIDI lamps, the drawbar area of
// each view). Without a picture it is a black area. Message thread only.
class ImgAnimation : public juce::Component
{
public:
    ImgAnimation (const juce::Image& filmStrip, int frameCount);

    // Frame = (frames - 1) x value, truncated and kept within the strip;
    // repaints only a strip of two frames or more.
    void setFrame (float value);

    int getFrame() const noexcept           { return frame; }
    float getLastValue() const noexcept     { return lastValue; }
    const FilmStrip& getFilmStrip() const noexcept { return strip; }

    void paint (juce::Graphics&) override;

private:
    FilmStrip strip;
    float lastValue = 0.0f;
    int frame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImgAnimation)
};
