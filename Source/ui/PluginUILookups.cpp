/*
 * Pushes a parameter value to every control in the layout whose component ID matches, and finds
 * panels, tabs and controls by name or ID. setParameterValue goes through each typed control list
 * in turn and turns the double into the form each control takes: a toggle state, a slider value, a
 * whole-number item id, a frame or a page. It then passes the same id and value to every include,
 * so nested layouts update as well. The lookups return the first match or null, searching the
 * panels, the tab component's names or the typed control lists.
 */
#include "ui/PluginUI.h"

#include "ui/TruncateToInt.h"

#include <cmath>

// Finding the layout's panels and controls, and writing values back to them.

namespace
{
// Calls action on every control in list whose component ID equals id, so several controls bound to
// one parameter all receive it; when nothing matches, action is never called.
template <typename ControlList, typename Action>
void forEachControlWithId (ControlList& list, const juce::String& id, Action&& action)
{
    for (auto* control : list)
        if (control->getComponentID() == id)
            action (*control);
}

// Returns the first control in list with component ID id, or null. The return type is whatever
// list.getFirst() yields.
template <typename ControlList>
auto findFirstWithId (const ControlList& list, const juce::String& id) -> decltype (list.getFirst())
{
    for (auto* control : list)
        if (control->getComponentID() == id)
            return control;

    return nullptr;
}
}

//==============================================================================
// Writing values back

void PluginUI::setParameterValue (const juce::String& id, double value)
{
    // NaN means nothing to any control, and a slider would keep it and hand it
    // on with its next change: it changes nothing.
    if (std::isnan (value))
        return;

    // A button is on only for values above zero: 0.5 turns it on, while 0 and -1 turn it off.
    // dontSendNotification keeps the controls' listeners from firing when the value comes from
    // outside.
    auto setToggle = [value] (juce::Button& button) { button.setToggleState (value > 0.0, juce::dontSendNotification); };
    auto setSlider = [value] (juce::Slider& slider) { slider.setValue (value, juce::dontSendNotification); };
    // Worked out once and shared by combo boxes and rollers, which select by whole-number id.
    auto truncated = truncateToInt (value);

    forEachControlWithId (imgButtons, id, setToggle);
    forEachControlWithId (switchButtons, id, setToggle);
    forEachControlWithId (textButtons, id, setToggle);
    forEachControlWithId (imgKnobs, id, setSlider);
    forEachControlWithId (imgSliders, id, setSlider);
    forEachControlWithId (sliders, id, setSlider);

    forEachControlWithId (comboBoxes, id, [truncated] (juce::ComboBox& box)
    {
        box.setSelectedId (truncated, juce::dontSendNotification);
    });

    // An id no item has leaves the shown text as it is.
    forEachControlWithId (customComboBoxes, id, [truncated] (TylCustomComboBox& box)
    {
        box.setSelectedId (truncated, false);
    });

    // Frames and pages are kept within their strips.
    forEachControlWithId (needleMeters, id, [value] (NeedleVuMeter& meter) { meter.setFrame ((float) value); });

    forEachControlWithId (slideSelectors, id, [value] (TylImageSlideSelector& selector)
    {
        auto frames = selector.getPageCount();
        auto range = selector.getMaximum() - selector.getMinimum();

        // range is the divisor below, so it must be nonzero and finite, and at least two pages are
        // needed. Written as !(abs > 0), the test also rejects a NaN range; a negative range
        // passes.
        if (frames < 2 || ! (std::abs (range) > 0.0) || ! std::isfinite (range))
            return;

        // With 5 pages over 0..1, a value of 0.6 gives 4 × 0.6 = 2.4, which truncates to page 2.
        // Values outside the range are clamped to page 0 or page 4.
        auto page = juce::jlimit (0, frames - 1, truncateToInt ((frames - 1) * (value - selector.getMinimum()) / range));

        if (page != selector.getCurrentPage())
            selector.showPage (page);
    });

    forEachControlWithId (animations, id, [value] (ImgAnimation& animation) { animation.setFrame ((float) value); });

    forEachControlWithId (vuMeters, id, [value] (TylVuMeter2& meter) { meter.setLevelFromAmplitude (value); });
    forEachControlWithId (vuMeters3, id, [value] (TylVuMeter3& meter) { meter.setLevelFromAmplitude (value); });
    forEachControlWithId (leds, id, [value] (TylRealisticLED& led) { led.setBrightness (value); });

    forEachControlWithId (rollerBoxes, id, [truncated] (TylRollerBox& roller) { roller.selectByValue (truncated); });

    // Includes get the same id and value, so the controls of nested layouts update too.
    for (auto* include : includes)
        include->setParameterValue (id, value);
}

//==============================================================================
// Tabs and lookups

void PluginUI::setTabBarDepth (int depth)
{
    if (tabs->getTabBarDepth() != depth)
        tabs->setTabBarDepth (depth);
}

void PluginUI::selectTabByName (const juce::String& name)
{
    // The name must match a tab name exactly; an unknown name leaves the current tab as it is.
    auto index = tabs->getTabNames().indexOf (name);

    if (index >= 0)
        tabs->setCurrentTabIndex (index, true);
}

void PluginUI::selectPanelById (const juce::String& id)
{
    // The panel's position is used as the tab index, which is right only while panels and tabs are
    // in the same order.
    for (int index = 0; index < panels.size(); ++index)
    {
        if (panels[index]->getName() == id)
        {
            tabs->setCurrentTabIndex (index);
            return;
        }
    }
}

juce::Component* PluginUI::findPanelById (const juce::String& id) const
{
    for (auto* panel : panels)
        if (panel->getName() == id)
            return panel;

    return nullptr;
}

juce::Component* PluginUI::getTabContentByName (const juce::String& name) const
{
    auto index = tabs->getTabNames().indexOf (name);
    return index >= 0 ? tabs->getTabContentComponent (index) : nullptr;
}

// The copy holds the same component pointers, so callers can't change the UI's own list.
juce::Array<juce::Component*> PluginUI::getPanels() const
{
    juce::Array<juce::Component*> copy;

    for (auto* panel : panels)
        copy.add (panel);

    return copy;
}

juce::MidiKeyboardComponent* PluginUI::findKeyboardById (const juce::String& id) const
{
    return findFirstWithId (keyboards, id);
}

// The search order decides ties: a plain slider wins over an image knob, and a knob over an image
// slider with the same id.
juce::Slider* PluginUI::findSliderById (const juce::String& id) const
{
    if (auto* slider = findFirstWithId (sliders, id))
        return slider;

    if (auto* knob = findFirstWithId (imgKnobs, id))
        return knob;

    return findFirstWithId (imgSliders, id);
}

juce::Label* PluginUI::findLabelById (const juce::String& id) const
{
    return findFirstWithId (labels, id);
}

TylTableList* PluginUI::findTableListById (const juce::String& id) const
{
    return findFirstWithId (tableLists, id);
}

juce::Component* PluginUI::findComponentById (const juce::String& id) const
{
    // findChildWithID looks only at each panel's direct children; the first panel in order that
    // holds the id wins.
    for (auto* panel : panels)
        if (auto* child = panel->findChildWithID (id))
            return child;

    return nullptr;
}

// Starts at start, or at ui when start is null, and checks that component's direct children. On a
// miss it steps down to child number index and adds one to index. With index 0 it checks ui's
// children, then those of ui's child 0, then those of that component's child 1, and so on. It
// returns null once a component has too few children.
juce::Component* findComponentByIdIn (PluginUI* ui, const juce::String& id, juce::Component* start, int index)
{
    auto* current = start != nullptr ? start : ui;

    while (current != nullptr)
    {
        if (auto* match = current->findChildWithID (id))
            return match;

        if (index >= current->getNumChildComponents())
            return nullptr;

        current = current->getChildComponent (index);
        ++index;
    }

    return nullptr;
}
