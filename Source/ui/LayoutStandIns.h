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

// A text button that shows one text when on and another when off (both the
// same unless set), standing in for the drawn switches.
class TwoStateTextButton : public juce::TextButton
{
public:
    void setStateTexts (const juce::String& textWhenOn, const juce::String& textWhenOff);
    juce::String getTextForState() const;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

private:
    juce::String onText, offText;
    bool hasStateTexts = false;
};

// The stand-in of each own layout type, named by the type.
using GroupControl           = LayoutStandIn<juce::GroupComponent, GroupAttributes>;
using ImgKnobControl         = LayoutStandIn<juce::Slider, ImgKnobAttributes>;
using ImgButtonControl       = LayoutStandIn<juce::ImageButton, ImgButtonAttributes>;
using SquareButtonControl    = LayoutStandIn<TwoStateTextButton, SquareButtonAttributes>;
using SvgButtonControl       = LayoutStandIn<TwoStateTextButton, SvgButtonAttributes>;
using SingleImgButtonControl = LayoutStandIn<juce::ImageButton, SingleImgButtonAttributes>;
using ImgSliderControl       = LayoutStandIn<juce::Slider, ImgSliderAttributes>;
using CustomSliderControl    = LayoutStandIn<juce::Slider, CustomSliderAttributes>;
using CustomKnobControl      = LayoutStandIn<juce::Slider, CustomKnobAttributes>;
using CustomComboBoxControl  = LayoutStandIn<juce::ComboBox, CustomComboBoxAttributes>;
using PadXYControl           = LayoutStandIn<juce::ImageComponent, PadXYAttributes>;
using NeedleVuMeterControl   = LayoutStandIn<FilmStripView, NeedleVuMeterAttributes>;
using KeyboardControl        = LayoutStandIn<juce::MidiKeyboardComponent, KeyboardAttributes>;
using TableListControl       = LayoutStandIn<juce::TableListBox, TableListAttributes>;
using SlideSelectorControl   = LayoutStandIn<juce::Slider, SlideSelectorAttributes>;
using TextFieldControl       = LayoutStandIn<juce::TextEditor, TextFieldAttributes>;
using VuMeterControl         = LayoutStandIn<juce::Slider, VuMeterAttributes>;
using VuMeter3Control        = LayoutStandIn<juce::Slider, VuMeter3Attributes>;
using ImgAnimationControl    = LayoutStandIn<FilmStripView, ImgAnimationAttributes>;
using SlideMenuControl       = LayoutStandIn<juce::Component, SlideMenuAttributes>;
using RockerSwitchControl    = LayoutStandIn<TwoStateTextButton, RockerSwitchAttributes>;
using LedControl             = LayoutStandIn<juce::Slider, LedAttributes>;
using RollerBoxControl       = LayoutStandIn<juce::ComboBox, RollerBoxAttributes>;
