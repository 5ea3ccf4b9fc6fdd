#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "ui/PluginUI.h"

// A small window whose content is a PluginUI built from one embedded layout
// (the keyboard, welcome and network windows). The window takes the layout's
// size and scales the UI to whatever size it is given. It swallows every key
// press, so keys typed while it has focus reach nothing behind it.
class ComponentWithXMLContent : public juce::Component,
                                public juce::KeyListener
{
public:
    explicit ComponentWithXMLContent (const juce::String& layoutFileName);
    ~ComponentWithXMLContent() override;

    // Builds a fresh UI from the layout, replacing the previous one; a
    // missing layout leaves an empty UI of size 0 x 0.
    void loadLayout();

    void resized() override;
    bool keyPressed (const juce::KeyPress&, juce::Component* originatingComponent) override;
    using juce::Component::keyPressed;

    std::unique_ptr<PluginUI> ui;
    juce::String layoutName;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComponentWithXMLContent)
};
