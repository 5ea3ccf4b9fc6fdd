#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// An X/Y pad: a knob picture moved over a background picture. A press jumps
// the knob under the pointer, a drag moves it, and each of them and the
// release yield x and y (0 at the left and top, 1 at the right and bottom,
// the knob kept within the margins). Message thread only.
class TylPadXY : public juce::Component
{
public:
    TylPadXY (const juce::Image& background, const juce::Image& knob, int marginX, int marginY);

    // Places the knob for values x and y (each kept within 0..1) without
    // telling onPositionChanged.
    void setPosition (float x, float y);

    std::function<void (float x, float y)> onPositionChanged;
    std::function<void (const juce::MouseEvent&)> onMouseEvent;

    // A press calls onDragStart before its first position, the release
    // onDragEnd after its last: the host hears one change per drag.
    std::function<void()> onDragStart;
    std::function<void()> onDragEnd;

    float getX01() const noexcept               { return valueX; }
    float getY01() const noexcept               { return valueY; }
    juce::Point<int> getKnobPosition() const noexcept { return knobPosition; }

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void followPointer (const juce::MouseEvent&);
    void placeKnob();

    juce::Image backgroundImage;
    juce::Image knobImage;
    const int marginX, marginY;
    const float minimum = 0.0f, maximum = 1.0f;
    int knobWidth = 0, knobHeight = 0;
    juce::Point<int> knobPosition;
    float valueX = 0.0f, valueY = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylPadXY)
};
