#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The slider base of the own knobs and faders. A press held 1000 ms without a
// drag event calls onLongPress (the value entry hangs on it); the release of
// the right button calls onRightClick (Quick MIDI Learn). With the drag
// direction lock (the layout's MobileStyle) a linear slider inside a
// scrolling view moves only when the first movement beyond 2 pixels runs
// along it; a drag across it is left to the view. Rotary knobs always follow.
// Message thread only.
class TylLongPressSlider : public juce::Slider,
                           private juce::Timer
{
public:
    TylLongPressSlider (juce::Slider::SliderStyle style, bool dragDirectionLock);
    ~TylLongPressSlider() override;

    std::function<void()> onLongPress;
    std::function<void()> onRightClick;

    bool hasDragDirectionLock() const noexcept     { return dragDirectionLock; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    enum class DragDecision { undecided, along, across };

    void timerCallback() override;
    DragDecision decideDirection (const juce::MouseEvent&) const;

    const bool dragDirectionLock;
    DragDecision decision = DragDecision::undecided;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylLongPressSlider)
};
