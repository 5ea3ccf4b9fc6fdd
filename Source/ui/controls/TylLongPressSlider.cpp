#include "ui/controls/TylLongPressSlider.h"

TylLongPressSlider::TylLongPressSlider (juce::Slider::SliderStyle style, bool lock)
    : juce::Slider (style, juce::Slider::NoTextBox),
      dragDirectionLock (lock)
{
}

TylLongPressSlider::~TylLongPressSlider()
{
    stopTimer();
}

void TylLongPressSlider::mouseDown (const juce::MouseEvent& e)
{
    juce::Slider::mouseDown (e);

    if (onLongPress)
        startTimer (longPressMs);
}

TylLongPressSlider::DragDecision TylLongPressSlider::decideDragDirection (const juce::MouseEvent& e) const
{
    auto dx = std::abs (juce::roundToInt (e.position.x - e.mouseDownPosition.x));
    auto dy = std::abs (juce::roundToInt (e.position.y - e.mouseDownPosition.y));

    auto style = getSliderStyle();

    if (style == juce::Slider::LinearHorizontal)
    {
        if (dy > lockThresholdPixels) return DragDecision::across;
        if (dx > lockThresholdPixels) return DragDecision::along;
    }
    else if (style == juce::Slider::LinearVertical)
    {
        if (dx > lockThresholdPixels) return DragDecision::across;
        if (dy > lockThresholdPixels) return DragDecision::along;
    }
    else if (juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > lockThresholdPixels)
    {
        return DragDecision::along;   // a knob: any direction turns it
    }

    return DragDecision::undecided;
}

void TylLongPressSlider::mouseDrag (const juce::MouseEvent& e)
{
    stopTimer();

    if (! dragDirectionLock)
    {
        if (isEnabled())
            juce::Slider::mouseDrag (e);

        return;
    }

    if (dragDecision == DragDecision::undecided)
    {
        dragDecision = decideDragDirection (e);

        // Along the slider: the enclosing view must not scroll as well.
        if (dragDecision == DragDecision::along)
            setViewportIgnoreDragFlag (true);
    }

    // A knob follows every drag; a linear slider only one that runs along it.
    auto isLinear = getSliderStyle() == juce::Slider::LinearHorizontal || getSliderStyle() == juce::Slider::LinearVertical;

    if (! isLinear || dragDecision == DragDecision::along)
        juce::Slider::mouseDrag (e);
}

void TylLongPressSlider::mouseUp (const juce::MouseEvent& e)
{
    if (dragDirectionLock)
        setViewportIgnoreDragFlag (false);

    dragDecision = DragDecision::undecided;

    juce::Slider::mouseUp (e);
    stopTimer();

    // On release the modifiers still name the button that went up.
    if (e.mods.isRightButtonDown() && onRightClick)
        onRightClick();
}

void TylLongPressSlider::timerCallback()
{
    stopTimer();

    if (onLongPress)
        onLongPress();
}
