#pragma once

#include "ui/controls/TylLongPressSlider.h"

// A flat rotary knob: a round body with a rim, a pointer and an optional
// label inside. Its colours live in its own look-and-feel under the
// framework's slider colour ids: body backgroundColourId, rim
// textBoxOutlineColourId, pointer thumbColourId, inner label
// textBoxTextColourId.
class TylCustomKnob : public TylLongPressSlider
{
public:
    // The name is not kept; it only mirrors how the layout creates the knob.
    TylCustomKnob (const juce::String& name, float radiusReduction, bool dragDirectionLock);
    ~TylCustomKnob() override;

    void setKnobColour (int colourId, juce::Colour colour);
    juce::Colour getKnobColour (int colourId) const;

    void setInnerLabel (const juce::String& text);
    const juce::String& getInnerLabel() const noexcept    { return innerLabel; }
    float getRadiusReduction() const noexcept             { return radiusReduction; }

    // The body circle at the component's own size, for the drop shadow.
    juce::Path getShape() const;

private:
    struct KnobLookAndFeel : public juce::LookAndFeel_V4
    {
        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                               float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    };

    KnobLookAndFeel knobLookAndFeel;
    float radiusReduction;
    juce::String innerLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylCustomKnob)
};
