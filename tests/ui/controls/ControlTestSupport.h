#pragma once

#include "ui/UiTestHelpers.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Synthesised mouse input and rendering for the drawn controls' tests.
namespace controlTest
{
// A mouse event on the component at position, pressed at downPosition, with
// the given buttons and keys held (left button unless said otherwise).
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::Point<float> downPosition,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 int clicks = 1)
{
    auto now = juce::Time::getCurrentTime();
    auto dragged = position.getDistanceFrom (downPosition) > 2.0f;

    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, downPosition, now, clicks, dragged);
}

inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position,
                                 juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier))
{
    return mouseAt (component, position, position, mods);
}

inline const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
inline const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };

// The framework keeps a button's mouse handlers protected; through its
// component they are called as the framework calls them.
inline juce::Component& asComponent (juce::Component& component)    { return component; }

// Press at from, one drag event to to, release there.
inline void dragFromTo (juce::Component& component, juce::Point<float> from, juce::Point<float> to,
                        juce::ModifierKeys mods = leftButton)
{
    component.mouseDown (mouseAt (component, from, from, mods));
    component.mouseDrag (mouseAt (component, to, from, mods));
    component.mouseUp (mouseAt (component, to, from, mods));
}

// The component painted alone into an ARGB image of its own size.
inline juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), false, 1.0f);
}

inline bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

// Colours within a few steps of one another in every channel.
inline bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
        && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
        && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance
        && std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance;
}
}
