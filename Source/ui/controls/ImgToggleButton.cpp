#include "ui/controls/ImgToggleButton.h"

ImgToggleButton::ImgToggleButton (const juce::Image& filmStrip, int frameCount, bool isLatching, bool isInverted)
    : strip (filmStrip, frameCount),
      latching (isLatching),
      inverted (isInverted)
{
    setClickingTogglesState (latching);
    setSize (strip.getFrameWidth(), strip.getFrameHeight());
}

ImgToggleButton::~ImgToggleButton()
{
    stopTimer();
}

int ImgToggleButton::frameForState (bool on) const noexcept
{
    return on != inverted ? strip.getFrameCount() - 1 : 0;
}

void ImgToggleButton::paint (juce::Graphics& g)
{
    if (! pressed)
        currentFrame = frameForState (getToggleState());

    strip.drawFrameInto (g, currentFrame, getLocalBounds());
}

void ImgToggleButton::mouseDown (const juce::MouseEvent& e)
{
    pressed = true;

    if (e.mods.isRightButtonDown())
        return;

    // The pressed look needs a frame of its own between off and on.
    if (strip.getFrameCount() > 2)
    {
        currentFrame = 1;
        repaint();
    }

    if (onLongPress)
        startTimer (longPressMs);
}

void ImgToggleButton::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed)
        return;

    auto offset = e.getOffsetFromDragStart();

    if (std::abs (offset.x) > getWidth() || std::abs (offset.y) > getHeight())
    {
        pressed = false;
        repaint();
    }
}

void ImgToggleButton::mouseUp (const juce::MouseEvent& e)
{
    stopTimer();

    if (! pressed)
        return;

    pressed = false;

    if (e.mods.isRightButtonDown())
    {
        if (onRightClick)
            onRightClick();

        return;
    }

    // The callbacks may hide or rebuild the page: nothing of this button is
    // touched once it is gone.
    juce::Component::SafePointer<ImgToggleButton> self (this);

    if (latching)
    {
        setToggleState (! getToggleState(), juce::sendNotification);

        if (self == nullptr)
            return;

        currentFrame = frameForState (getToggleState());
    }
    else
    {
        currentFrame = 0;

        if (onClick)
            onClick();

        if (self == nullptr)
            return;
    }

    if (onRelease)
        onRelease (e);

    if (self != nullptr)
        repaint();
}

void ImgToggleButton::timerCallback()
{
    stopTimer();
    pressed = false;
    repaint();

    if (onLongPress)
        onLongPress();
}
