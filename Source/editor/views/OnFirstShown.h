#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Calls `action` once, on the message thread, the first time the watched
// panel is visible inside a parent (at once when it already is). The editor
// makes a page's costly view this way only when the page is first shown.
class OnFirstShown : private juce::ComponentListener
{
public:
    OnFirstShown (juce::Component& panelToWatch, std::function<void()> actionToCall)
        : panel (&panelToWatch), action (std::move (actionToCall))
    {
        panel->addComponentListener (this);
        check();
    }

    ~OnFirstShown() override
    {
        if (panel != nullptr)
            panel->removeComponentListener (this);
    }

private:
    void componentVisibilityChanged (juce::Component&) override { check(); }
    void componentParentHierarchyChanged (juce::Component&) override { check(); }
    void componentBeingDeleted (juce::Component& component) override
    {
        component.removeComponentListener (this);
        panel = nullptr;
    }

    void check()
    {
        if (panel == nullptr || ! panel->isVisible() || panel->getParentComponent() == nullptr || ! action)
            return;

        auto toCall = std::move (action);
        action = nullptr;
        toCall();
    }

    juce::Component::SafePointer<juce::Component> panel;
    std::function<void()> action;

    JUCE_DECLARE_NON_COPYABLE (OnFirstShown)
};
