#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/LayoutElementAttributes.h"

// Until the instrument's own controls exist, PluginUI builds each own layout
// type as the nearest framework control: a slider for a knob or a fader, a
// text button for a switch, a combo box for a roller or custom combo box, an
// image button for an image button, a bar slider for a meter or a lamp, a
// framework keyboard, table list box and group frame. Each stand-in carries
// the layout's common attributes and its type's attributes, so the own class
// can later be built from the same values at the same place in PluginUI, and
// takes over its list there.
template <typename FrameworkControl, typename Attributes>
class LayoutStandIn : public FrameworkControl
{
public:
    template <typename... ControlArguments>
    LayoutStandIn (const LayoutParameter& parameterToKeep, const Attributes& attributesToKeep,
                   ControlArguments&&... controlArguments)
        : FrameworkControl (std::forward<ControlArguments> (controlArguments)...),
          parameter (parameterToKeep),
          attributes (attributesToKeep)
    {
    }

    const LayoutParameter parameter;
    const Attributes attributes;
};

// The stand-in of each own layout type, named by the type.
using HtmlViewControl        = LayoutStandIn<juce::TextEditor, HtmlViewAttributes>;
using WebBrowserControl      = LayoutStandIn<juce::Component, WebBrowserAttributes>;
