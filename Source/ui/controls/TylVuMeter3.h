#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/controls/MeterScale.h"

// A bar meter (layout type vuMeter3) drawn from a coloured picture made once
// per size: green, yellow above the yellow level and red above the red level,
// optionally shaded, with the unlit part covered in the background colour and
// a held peak marker. Orientation 0 fills bottom to top, 1 left to right, 2
// top to bottom, 3 right to left; any other value draws only the outline.
// The picture is made at the next resize, so set the scale and colours
// before giving the meter its bounds. Display only.
class TylVuMeter3 : public juce::Component
{
public:
    static constexpr int peakMarkerThickness = 2;

    explicit TylVuMeter3 (int refreshesPerSecond = 30);

    void setOrientation (int orientation);
    void setLinearScale (bool);
    void setRange (float dbMinimum, float dbMaximum);
    void setRedLevel (float decibels);
    void setYellowLevel (float decibels);
    void setHoldPeak (bool);
    void setHoldTime (int seconds);
    void setColours (juce::Colour red, juce::Colour yellow, juce::Colour green, juce::Colour background);
    void setDrawGradients (bool);
    void setDrawOutline (bool);

    // Level 0..1 (clamped; NaN reads as 0).
    void setLevel (float newLevel);
    // An amplitude on the meter's own scale, then a repaint.
    void setLevelFromAmplitude (double amplitude);

    float getLevel() const noexcept                     { return input.level; }
    float getPeakLevel() const noexcept                 { return peakLevel; }
    float getPeakMarkerPosition() const noexcept        { return markerPosition; }
    juce::Colour getPeakColour() const noexcept         { return peakColour; }
    int getHoldLength() const noexcept                  { return holdLength; }
    int getOrientation() const noexcept                 { return orientation; }
    bool isLinearScale() const noexcept                 { return input.linearScale; }
    float getDbMinimum() const noexcept                 { return input.dbMinimum; }
    float getDbMaximum() const noexcept                 { return input.dbMaximum; }
    const juce::Image& getBarImage() const noexcept     { return barImage; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void drawZones (juce::Graphics&, int width, int height) const;
    void updatePeak (int width, int height);

    const int refreshRate;
    MeterLevel input { 0.0f, false, -64.0f, 6.0f };
    int orientation = 0;
    juce::Image barImage;
    bool drawGradients = true, drawOutline = true, holdPeak = false;
    float redLevel = 0.0f, yellowLevel = -12.0f;
    juce::Colour red { 0xFFFF0000 }, yellow { 0xFFFFFF00 }, green { 0xFF008000 }, background { 0xFF555555 };
    float peakLevel = 0.0f;
    float markerPosition = 0.0f;
    juce::Colour peakColour;
    int holdCounter = 0;
    int holdLength;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylVuMeter3)
};
