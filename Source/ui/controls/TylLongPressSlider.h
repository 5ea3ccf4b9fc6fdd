#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The slider base of the instrument's own knobs and faders. Adds to the
// framework slider a long press (held 1000 ms without a drag event) and a
// right click, which the editor hangs the value entry and Quick MIDI Learn
// on, and, for the layout's MobileStyle, a drag-direction lock: a linear
// slider inside a scrolling view moves only when the first movement beyond
// 2 pixels runs along it, and otherwise leaves the drag to the view.
// Message thread only.
class TylLongPressSlider : public juce::Slider,
                           private juce::Timer
{
public:
    TylLongPressSlider (juce::Slider::SliderStyle style, bool dragDirectionLock);
    ~TylLongPressSlider() override;

    std::function<void()> onLongPress;
    std::function<void()> onRightClick;

    const bool dragDirectionLock;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

    static constexpr int longPressMs = 1000;
    static constexpr int lockThresholdPixels = 2;

private:
    enum class DragDecision { undecided, along, across };

    void timerCallback() override;
    DragDecision decideDragDirection (const juce::MouseEvent&) const;

    DragDecision dragDecision = DragDecision::undecided;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylLongPressSlider)
};
