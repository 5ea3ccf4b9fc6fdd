#pragma once

#include "support/DesktopWindowSupport.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/TylCustomComboBox.h"

namespace uiTest
{
// A mouse event on component at position (its own coordinates) whose press
// was at pressPosition.
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position,
                                      juce::Point<float> pressPosition, juce::ModifierKeys mods = {},
                                      int numberOfClicks = 1, bool wasDragged = false)
{
    auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &component, &component, now, pressPosition, now, numberOfClicks, wasDragged);
}

// A mouse release on the component's centre after a press there.
inline void releaseMouse (juce::Component& component, int numberOfClicks = 1,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseUp (mouseEventAt (component, centre, centre, mods, numberOfClicks));
}

// The user picks the item at index from the box's list.
inline void chooseItem (TylCustomComboBox& box, int index)
{
    releaseMouse (*box.getItem (index));
}

// A plain window on the test's X display, so that its content is showing:
// focus, fades and the combo box's closing need a showing component.
struct DesktopWindow : public juce::Component
{
    DesktopWindow (int width, int height)
    {
        setSize (width, height);
        setOpaque (true);

        if (prepareDesktopForTestWindows())
        {
            addToDesktop (juce::ComponentPeer::windowIsTemporary);
            setVisible (true);
        }
    }

    ~DesktopWindow() override
    {
        if (isOnDesktop())
            removeFromDesktop();
    }

    void paint (juce::Graphics& g) override     { g.fillAll (juce::Colour (0xFF202020)); }
};
}
