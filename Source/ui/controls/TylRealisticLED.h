#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A lamp (layout type LED): a round glowing light with a highlight and a dark
// rim, in its colour at the brightness the owner sets. It is never darker
// than 0.4, so an unlit lamp still shows its colour. Lay it out square.
class TylRealisticLED : public juce::Component
{
public:
    static constexpr float minimumBrightness = 0.4f;

    TylRealisticLED();

    void setLampColour (juce::Colour colour);
    juce::Colour getLampColour() const noexcept     { return colour; }

    // Clamped to 0.4..1 (NaN reads as 0.4); repaints.
    void setBrightness (double value);
    float getBrightness() const noexcept            { return brightness; }

    // The lamp's colour at the present brightness.
    juce::Colour getLitColour() const;

    const juce::Path& getLampPath() const noexcept  { return lampPath; }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    float brightness = minimumBrightness;
    juce::Colour colour { 0xFFFF0000 };
    juce::Path lampPath, highlightPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylRealisticLED)
};
