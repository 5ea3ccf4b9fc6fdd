#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A flat button with a rounded rectangle and one line of text, light when on.
// It acts on release, not press: a push button only calls onMouseClick; a
// toggle button flips its on state first. The framework button's own click
// handling is not used, so onClick and button listeners never fire.
class SquareButton : public juce::Button
{
public:
    static constexpr int toggleKind = 0;
    static constexpr int pushKind = 1;

    // Both texts start as the name. A push button shows the pointing hand.
    explicit SquareButton (const juce::String& name, int kind = toggleKind);

    // Called with the releasing mouse event of every click on the enabled
    // button that was not dragged.
    std::function<void (const juce::MouseEvent&)> onMouseClick;

    // pushKind or toggleKind; may be changed after construction.
    int kind;

    bool isOn() const noexcept                       { return onState != 0; }
    void setOn (bool shouldBeOn);

    void setIcon (const juce::Image& newIcon);
    const juce::Image& getIcon() const noexcept      { return icon; }

    void setTextWhenOn (const juce::String& newText);
    void setTextWhenOff (const juce::String& newText);
    const juce::String& getTextWhenOn() const noexcept   { return textWhenOn; }
    const juce::String& getTextWhenOff() const noexcept  { return textWhenOff; }

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    int onState = 0;
    juce::Image icon;
    juce::String textWhenOn;
    juce::String textWhenOff;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SquareButton)
};
