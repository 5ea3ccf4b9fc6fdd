#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// A button drawn as the filled outline of an SVG drawing, in the on or off
// colour. A push button flashes in the on colour when pressed and fades back
// to the off colour over its fade-out time.
class TylSVGButton : public juce::ToggleButton,
                     private juce::Timer
{
public:
    static constexpr int fadeTimerMs = 40;

    TylSVGButton (bool latching, double fadeOutMs);
    ~TylSVGButton() override;

    // No fallback between the two: an empty on text shows nothing while on.
    void setTexts (const juce::String& offText, const juce::String& onText);
    void setColours (juce::Colour offColour, juce::Colour onColour);

    // Parses the SVG text and fits its outline into the button's present
    // bounds, keeping its proportions; text that is no drawing keeps the
    // outline there was. Returns whether the drawing was taken.
    bool setSVG (const juce::String& svgText, float opacity);

    juce::Path getShape() const                     { return outline; }
    bool isLatching() const noexcept                { return latching; }
    float getFadeLevel() const noexcept             { return fadeLevel; }
    float getFadeStep() const noexcept              { return fadeStep; }
    juce::Colour getOnColour() const noexcept       { return onColour; }
    juce::Colour getOffColour() const noexcept      { return offColour; }

    // The colour the outline is filled with now, and the text shown now.
    juce::Colour getFillColour() const;
    juce::String getTextForState() const;

    std::function<void (const juce::MouseEvent&)> onPress;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    void timerCallback() override;

    const bool latching;
    juce::Colour onColour { 0xFFF0F0F0 };
    juce::Colour offColour { 0xFF404040 };
    float opacity = 1.0f;
    juce::String offText, onText;
    std::unique_ptr<juce::Drawable> drawable;
    juce::Path outline;
    float fadeLevel = 0.0f;
    float fadeStep;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylSVGButton)
};
