#pragma once

#include "ui/UiTestHelpers.h"
#include "ui/controls/TylCustomComboBox.h"

namespace uiTest
{
// A mouse release on the component's centre after a press there.
inline void releaseMouse (juce::Component& component, int numberOfClicks = 1)
{
    auto centre = component.getLocalBounds().getCentre().toFloat();
    auto now = juce::Time::getCurrentTime();
    component.mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, {},
                                         juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                         &component, &component, now, centre, now, numberOfClicks, false));
}

// The user picks the item at index from the box's list.
inline void chooseItem (TylCustomComboBox& box, int index)
{
    releaseMouse (*box.getItem (index));
}
}
