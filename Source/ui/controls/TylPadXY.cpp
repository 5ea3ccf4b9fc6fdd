#include "ui/controls/TylPadXY.h"

#include <cmath>

namespace
{
// The knob's place along one axis for a value, and back. Travel is the
// distance the knob's corner can move; a pad too small to move in shows and
// reports the minimum.
int knobPlaceForValue (float value, float travel, int margin, float minimum, float maximum)
{
    if (! (travel > 0.0f))
        return margin;

    return (int) (travel * (value - minimum) / (maximum - minimum) + (float) margin);
}

float valueForKnobPlace (int place, float travel, int margin, float minimum, float maximum)
{
    if (! (travel > 0.0f))
        return minimum;

    return (float) (place - margin) * (maximum - minimum) / travel + minimum;
}

// Where the pointer puts the knob's corner along one axis.
int knobPlaceForPointer (float pointer, int halfKnob, int margin, int farLimit)
{
    auto corner = pointer - (float) halfKnob;

    if (corner < (float) margin)
        return margin;

    return (int) juce::jmin (corner, (float) farLimit);
}

float clampValue (float value, float minimum, float maximum)
{
    return std::isnan (value) ? minimum : juce::jlimit (minimum, maximum, value);
}
}

TylPadXY::TylPadXY (const juce::Image& background, const juce::Image& knob, int mx, int my)
    : backgroundImage (background),
      knobImage (knob),
      marginX (mx),
      marginY (my)
{
    if (knobImage.isValid())
    {
        knobWidth = knobImage.getWidth();
        knobHeight = knobImage.getHeight();
    }

    setPosition (minimum, minimum);
}

void TylPadXY::setPosition (float x, float y)
{
    valueX = clampValue (x, minimum, maximum);
    valueY = clampValue (y, minimum, maximum);
    placeKnob();
}

void TylPadXY::placeKnob()
{
    auto travelX = (float) (getWidth() - 2 * marginX - knobWidth / 2 - marginX);
    auto travelY = (float) (getHeight() - 2 * marginY - knobHeight / 2 - marginY);
    knobPosition = { knobPlaceForValue (valueX, travelX, marginX, minimum, maximum),
                     knobPlaceForValue (valueY, travelY, marginY, minimum, maximum) };
    repaint();
}

void TylPadXY::resized()
{
    placeKnob();
}

void TylPadXY::followPointer (const juce::MouseEvent& e)
{
    auto farX = getWidth() - knobWidth / 2 - 2 * marginX;
    auto farY = getHeight() - knobHeight / 2 - 2 * marginY;
    knobPosition = { knobPlaceForPointer (e.position.x, knobWidth / 2, marginX, farX),
                     knobPlaceForPointer (e.position.y, knobHeight / 2, marginY, farY) };
    repaint();

    valueX = valueForKnobPlace (knobPosition.x, (float) (farX - marginX), marginX, minimum, maximum);
    valueY = valueForKnobPlace (knobPosition.y, (float) (farY - marginY), marginY, minimum, maximum);

    if (onPositionChanged)
        onPositionChanged (valueX, valueY);
}

void TylPadXY::mouseDown (const juce::MouseEvent& e)
{
    if (onDragStart)
        onDragStart();

    followPointer (e);

    if (onMouseEvent)
        onMouseEvent (e);
}

void TylPadXY::mouseDrag (const juce::MouseEvent& e)
{
    followPointer (e);
}

void TylPadXY::mouseUp (const juce::MouseEvent& e)
{
    followPointer (e);

    if (onMouseEvent)
        onMouseEvent (e);

    if (onDragEnd)
        onDragEnd();
}

void TylPadXY::paint (juce::Graphics& g)
{
    if (backgroundImage.isValid())
        g.drawImageAt (backgroundImage, 0, 0);

    if (knobImage.isValid())
        g.drawImageAt (knobImage, knobPosition.x, knobPosition.y);
}
