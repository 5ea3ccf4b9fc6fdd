#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/MeterScale.h"

#include <vector>

// A segmented level meter (layout type vuMeter): green, yellow and red
// segments from the bottom up (from the top down when reversed), the segment
// at the level's edge fading in, and an optional peak segment held for a
// while. Display only: it takes no mouse input. The owner sets the level and
// repaints; the peak hold counts paints.
class TylVuMeter2 : public juce::Component
{
public:
    explicit TylVuMeter2 (int refreshesPerSecond = 30);

    // None of the setters repaints.
    void setSegments (int green, int yellow, int red);
    void setBackgroundColour (juce::Colour);
    void setLinearScale (bool);
    void setReversed (bool);
    void setHoldPeak (bool);
    void setHoldTime (int seconds);
    void setRange (float dbMinimum, float dbMaximum);
    void setRoundedStyle (bool);

    // Level 0..1 (clamped; NaN reads as 0).
    void setLevel (float newLevel);
    // An amplitude on the meter's own scale, then a repaint.
    void setLevelFromAmplitude (double amplitude);

    float getLevel() const noexcept                         { return input.level; }
    float getPeakLevel() const noexcept                     { return peakLevel; }
    float getPeakY() const noexcept                         { return peakY; }
    juce::Colour getPeakColour() const noexcept             { return peakColour; }
    int getHoldLength() const noexcept                      { return holdLength; }
    int getNumSegments() const noexcept                     { return (int) segmentColours.size(); }
    juce::Colour getSegmentColour (int index) const         { return segmentColours[(size_t) index]; }
    bool isLinearScale() const noexcept                     { return input.linearScale; }
    float getDbMinimum() const noexcept                     { return input.dbMinimum; }
    float getDbMaximum() const noexcept                     { return input.dbMaximum; }

    void paint (juce::Graphics&) override;

private:
    void drawSegment (juce::Graphics&, float y, float segmentHeight, juce::Colour, float fillOpacity) const;

    const int refreshRate;
    MeterLevel input { 0.0f, false, -60.0f, 0.0f };
    std::vector<juce::Colour> segmentColours;
    bool reversed = false, holdPeak = false, roundedStyle = false;
    juce::Colour backgroundColour { 0xFF000000 };
    float peakLevel = 0.0f;
    float peakY = -1.0f;
    juce::Colour peakColour;
    int holdCounter = 0;
    int holdLength;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylVuMeter2)
};
