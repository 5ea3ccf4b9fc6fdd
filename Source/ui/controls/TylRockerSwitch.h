#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A two-position rocker: the on label on the left half, the off label on the
// right, and a rocker that covers the half not in use. A click rocks it over
// in 5 steps of 33 ms; a state set by code shows at once. The body is 80
// pixels wide (less when the switch is narrower) unless full size is on,
// which takes the component's width; the shadow keeps the 80-pixel body.
class TylRockerSwitch : public juce::ToggleButton,
                        private juce::Timer
{
public:
    static constexpr int bodyWidth = 80;
    static constexpr int animationTimerMs = 33;
    static constexpr float animationStep = 2.0f / 9.0f;

    explicit TylRockerSwitch (const juce::String& name);
    ~TylRockerSwitch() override;

    void setLabels (const juce::String& offLabel, const juce::String& onLabel);
    const juce::String& getOffLabel() const noexcept    { return offLabel; }
    const juce::String& getOnLabel() const noexcept     { return onLabel; }

    void setColours (juce::Colour background, juce::Colour switchColour, juce::Colour labelText,
                     juce::Colour on, juce::Colour outline);

    // 0 square corners, 1 rounded (radius 7), 2 oval (radius 15); other values
    // keep the radius.
    void setStyle (int style);
    float getCornerRadius() const noexcept              { return cornerRadius; }

    // 1 selects the first drawing, any other value the second.
    void setVersion (int version);
    int getVersion() const noexcept                     { return drawingVersion; }

    void setFullSize (bool shouldUseFullWidth);
    bool isFullSize() const noexcept                    { return fullSize; }

    // How far the rocker stands towards on: 0 off, 1 on, between while it moves.
    float getShownPosition() const noexcept;
    bool isAnimating() const noexcept                   { return isTimerRunning(); }

    int getBodyWidth() const noexcept;
    juce::Path getShape() const;

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseUp (const juce::MouseEvent&) override;

protected:
    void buttonStateChanged() override;

private:
    void timerCallback() override;

    juce::String offLabel { "OFF" }, onLabel { "ON" };
    juce::Colour backgroundColour { 0x00000000 };
    juce::Colour switchColour { 0xFFA0A0A0 };
    juce::Colour textColour { 0xFF000000 };
    juce::Colour onColour { 0xFFA0A0A0 };
    juce::Colour outlineColour { 0x00000000 };
    float cornerRadius = 0.0f;
    bool fullSize = false;
    int drawingVersion = 1;
    float position = 0.0f;
    float base = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylRockerSwitch)
};
