#pragma once

#include "ui/controls/FilmStrip.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A moving-needle meter: a background picture with one frame of a needle
// film strip over it, both at their own size at the top-left corner. The
// frame follows the level 0..1 the owner sets. Message thread only.
class NeedleVuMeter : public juce::Component
{
public:
    NeedleVuMeter (const juce::Image& background, const juce::Image& needleStrip, int frameCount);

    // Frame = (frames - 1) x value, truncated; a level beyond 0..1 shows the
    // first or the last frame.
    void setFrame (float value);

    int getFrame() const noexcept           { return frame; }
    const FilmStrip& getNeedleStrip() const noexcept { return needle; }

    void paint (juce::Graphics&) override;

private:
    juce::Image backgroundImage;
    FilmStrip needle;
    int frame = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NeedleVuMeter)
};
