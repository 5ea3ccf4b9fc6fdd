#include "ui/controls/TylLongPressSlider.h"

#include <cmath>

namespace
{
constexpr int longPressMs = 1000;
constexpr int lockThresholdPixels = 2;
}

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

TylLongPressSlider::DragDecision TylLongPressSlider::decideDirection (const juce::MouseEvent& e) const
{
    auto dx = std::abs (e.getDistanceFromDragStartX());
    auto dy = std::abs (e.getDistanceFromDragStartY());

    auto style = getSliderStyle();

    // Along a linear slider or across it, whichever passes the threshold first.
    if (style == juce::Slider::LinearHorizontal || style == juce::Slider::LinearVertical)
    {
        auto along = style == juce::Slider::LinearHorizontal ? dx : dy;
        auto across = style == juce::Slider::LinearHorizontal ? dy : dx;

        if (across > lockThresholdPixels) return DragDecision::across;
        if (along > lockThresholdPixels)  return DragDecision::along;
        return DragDecision::undecided;
    }

    // A knob turns with any movement.
    return juce::roundToInt (std::hypot ((double) dx, (double) dy)) > lockThresholdPixels ? DragDecision::along
                                                                                           : DragDecision::undecided;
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

    if (decision == DragDecision::undecided)
    {
        decision = decideDirection (e);

        // Along the slider: an enclosing view must not scroll with this drag.
        if (decision == DragDecision::along)
            setViewportIgnoreDragFlag (true);
    }

    auto isRotary = getSliderStyle() == juce::Slider::RotaryHorizontalVerticalDrag;

    if (decision == DragDecision::along || isRotary)
        juce::Slider::mouseDrag (e);
}

void TylLongPressSlider::mouseUp (const juce::MouseEvent& e)
{
    if (dragDirectionLock)
    {
        setViewportIgnoreDragFlag (false);
        decision = DragDecision::undecided;
    }

    juce::Slider::mouseUp (e);
    stopTimer();

    if (e.mods.isRightButtonDown() && onRightClick)
        onRightClick();
}

void TylLongPressSlider::timerCallback()
{
    stopTimer();

    if (onLongPress)
        onLongPress();
}
