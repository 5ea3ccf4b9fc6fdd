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

// One frame of a vertical film strip (frame 0 at the top), scaled into the
// component; a frame outside the strip draws nothing. Stands in for the
// image-strip displays (needle meter, animation).
class FilmStripView : public juce::Component
{
public:
    FilmStripView (const juce::Image& filmStrip, int frameCount);

    void setFrame (int newFrame);
    int getFrame() const noexcept          { return frame; }
    int getFrameCount() const noexcept     { return frameCount; }

    // The value last handed to the display (kept for the animation's redraw).
    double lastValue = 0.0;

    void paint (juce::Graphics&) override;

private:
    juce::Image strip;
    int frameCount;
    int frame = 0;
};

// The stand-in of each own layout type, named by the type.
using ImgKnobControl         = LayoutStandIn<juce::Slider, ImgKnobAttributes>;
using ImgButtonControl       = LayoutStandIn<juce::ImageButton, ImgButtonAttributes>;
using SingleImgButtonControl = LayoutStandIn<juce::ImageButton, SingleImgButtonAttributes>;
using ImgSliderControl       = LayoutStandIn<juce::Slider, ImgSliderAttributes>;
using PadXYControl           = LayoutStandIn<juce::ImageComponent, PadXYAttributes>;
using NeedleVuMeterControl   = LayoutStandIn<FilmStripView, NeedleVuMeterAttributes>;
using HtmlViewControl        = LayoutStandIn<juce::TextEditor, HtmlViewAttributes>;
using WebBrowserControl      = LayoutStandIn<juce::Component, WebBrowserAttributes>;
using SlideSelectorControl   = LayoutStandIn<juce::Slider, SlideSelectorAttributes>;
using ImgAnimationControl    = LayoutStandIn<FilmStripView, ImgAnimationAttributes>;
using RollerBoxControl       = LayoutStandIn<juce::ComboBox, RollerBoxAttributes>;
