#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A frame with a title around a group of controls. Classic looks like the
// framework's group; filled draws a rounded panel in the outline colour and
// framed a double rounded border, both under a title bar. It takes no mouse
// clicks itself; the controls inside do.
class TylCustomGroupComponent : public juce::GroupComponent
{
public:
    enum class Style { classic, filled, framed };

    // A style text containing "Custom" or "Filled" selects filled, else one
    // containing "Framed" framed, else classic (case-sensitive).
    TylCustomGroupComponent (const juce::String& nameOfComponent, const juce::String& title, const juce::String& styleText);

    static Style styleFromText (const juce::String& styleText);
    Style getStyle() const noexcept     { return style; }

    void paint (juce::Graphics&) override;

private:
    const Style style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylCustomGroupComponent)
};
