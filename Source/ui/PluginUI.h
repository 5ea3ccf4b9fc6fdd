#pragma once

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

#include "ui/LayoutElementAttributes.h"
#include "ui/controls/TextFieldWithLabel.h"
#include "ui/controls/TylCustomComboBox.h"
#include "ui/controls/TylTableList.h"
#include "ui/controls/MidiKeyboardWithOverlays.h"
#include "ui/controls/TylCustomGroupComponent.h"
#include "ui/controls/TylDropShadower.h"
#include "ui/controls/TylRealisticLED.h"
#include "ui/controls/TylSlideMenu.h"
#include "ui/controls/TylVuMeter2.h"
#include "ui/controls/TylVuMeter3.h"
#include "ui/controls/ImgAnimation.h"
#include "ui/controls/ImgRotaryKnob.h"
#include "ui/controls/ImgToggleButton.h"
#include "ui/controls/ImgVerticalSlider.h"
#include "ui/controls/NeedleVuMeter.h"
#include "ui/controls/SingleFrameImgButton.h"
#include "ui/controls/TylImageSlideSelector.h"
#include "ui/controls/TylPadXY.h"
#include "ui/controls/TylRollerBox.h"
#include "ui/controls/TylCustomWebBrowser.h"
#include "ui/controls/TylHtmlTextEdit.h"

// The component a layout is built into. It owns every control it creates,
// keeps them in one list per kind, reports every user change through
// onValueChanged (layout code, control id, value), writes values back without
// notification and finds controls by id for its owner. Message thread only.
class PluginUI : public juce::Component,
                 public juce::Slider::Listener,
                 public juce::Button::Listener,
                 public juce::ComboBox::Listener,
                 public juce::MidiKeyboardState::Listener
{
public:
    // The page switcher: one tab per panel, tabs at the top, 30 deep until
    // the layout or the owner says otherwise.
    class TylTabbedComponent : public juce::TabbedComponent
    {
    public:
        TylTabbedComponent();
        void currentTabChanged (int newCurrentTabIndex, const juce::String& newCurrentTabName) override;

        std::function<void (int newTabIndex)> onCurrentTabChanged;
    };

    // A label that reports a click (layout Label with Mouse="true").
    class ClickableLabel : public juce::Label
    {
    public:
        ClickableLabel (const juce::String& labelName, const juce::String& labelText);
        void mouseUp (const juce::MouseEvent&) override;

        std::function<void()> onClick;
    };

    // Where resources named by a layout come from; getNamedResource unless a
    // test supplies its own. Returns the bytes and sets the size (null and 0
    // when absent).
    using ResourceLookup = std::function<const char* (const char* lookupName, int& sizeInBytes)>;

    PluginUI();
    ~PluginUI() override;

    // Builds the layout's panels and controls into this UI; malformed text,
    // a root other than Product or a missing MainWindow build nothing more.
    // Parse once, into a fresh UI.
    void parseLayout (const juce::String& layoutText);

    // Sets every control whose component id is id, without notification; a
    // NaN value changes nothing.
    void setParameterValue (const juce::String& id, double value);

    void setTabBarDepth (int depth);
    void selectTabByName (const juce::String& name);
    void selectPanelById (const juce::String& id);
    juce::Component* findPanelById (const juce::String& id) const;
    juce::Component* getTabContentByName (const juce::String& name) const;
    juce::Array<juce::Component*> getPanels() const;

    juce::MidiKeyboardComponent* findKeyboardById (const juce::String& id) const;
    juce::Slider* findSliderById (const juce::String& id) const;    // sliders, then ImgKnobs, then ImgSliders
    juce::Label* findLabelById (const juce::String& id) const;      // also captions: "label_for_" + id
    TylTableList* findTableListById (const juce::String& id) const;
    juce::Component* findComponentById (const juce::String& id) const;  // direct children of the panels

    void paint (juce::Graphics&) override;
    void resized() override;

    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;
    void buttonClicked (juce::Button*) override;
    void comboBoxChanged (juce::ComboBox*) override;
    void handleNoteOn (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff (juce::MidiKeyboardState*, int midiChannel, int midiNoteNumber, float velocity) override;

    // Parse-time settings, taken over by included layouts. Restrictions are
    // tested against "Standalone Windows " in the standalone application and
    // "Windows " in the plug-ins, and only the standalone application builds
    // the AudioMidiSettings panel.
    bool standaloneApplication;
    ResourceLookup resourceLookup;

    // Makes the audio/MIDI settings component of an AudioMidiSettings panel.
    // The standalone application installs it at start-up, on the message
    // thread, before any editor exists; without it the panel stays empty.
    static std::function<std::unique_ptr<juce::Component>()> createAudioMidiSettingsComponent;

    bool suppressKeyboardMidi = false;
    juce::String layoutCode;
    juce::String layoutName;
    int layoutWidth = 640;
    int layoutHeight = 480;
    std::function<void (int tabIndex)> onTabChanged;
    std::function<void (const juce::String& code, const juce::String& id, double value)> onValueChanged;
    // A drag on a knob, fader or pad begins (true) or ends (false): the
    // values it reports in between belong to one change of the control's id
    // (a pad's to both of its ids). Every begin is followed by its end, on
    // release, before the next begin of the same control.
    std::function<void (const juce::String& code, const juce::String& id, bool starting)> onChangeGesture;
    std::function<void (const juce::MidiMessage&)> onKeyboardMidi;

    // What the layout got wrong, one line per fault naming the control, as
    // 'Type "id": what is wrong'; an included layout's lines follow its
    // Include's own, as 'Include "id": Type "id": what is wrong'. A control with
    // bad attributes is still built as well as it can be; one whose required
    // picture is missing is left out.
    juce::StringArray layoutErrors;

    // The controls, one list per kind, in layout order. Destroyed in the
    // reverse of this order, which the destructor relies on.
    std::unique_ptr<TylTabbedComponent> tabs;
    juce::LookAndFeel_V4 lookAndFeel;
    juce::MidiKeyboardState keyboardState;
    int lastX = 0, lastY = 0, lastWidth = 0, lastHeight = 0;
    juce::OwnedArray<juce::Component> panels;
    juce::OwnedArray<TylCustomGroupComponent> groups;
    juce::OwnedArray<ImgRotaryKnob> imgKnobs;
    juce::OwnedArray<ImgToggleButton> imgButtons;
    juce::OwnedArray<SingleFrameImgButton> singleImgButtons;
    juce::OwnedArray<ImgVerticalSlider> imgSliders;
    juce::OwnedArray<juce::Slider> sliders;                // Slider, CustomSlider, CustomKnob
    juce::OwnedArray<juce::ComboBox> comboBoxes;
    juce::OwnedArray<TylCustomComboBox> customComboBoxes;
    juce::OwnedArray<juce::Button> switchButtons;          // SquareButton, SVGButton, ToggleButton, RockerSwitch
    juce::OwnedArray<juce::Button> textButtons;            // TextButton, RadioButton, the settings panel's CLOSE
    juce::OwnedArray<juce::Label> labels;                  // Label controls and every caption
    juce::OwnedArray<juce::ImageComponent> backgroundImages;
    juce::OwnedArray<TylPadXY> padXYs;
    juce::OwnedArray<NeedleVuMeter> needleMeters;
    juce::OwnedArray<TylHtmlTextEdit> htmlViews;
    juce::OwnedArray<TylTableList> tableLists;
    juce::OwnedArray<TylImageSlideSelector> slideSelectors;
    juce::OwnedArray<TextFieldWithLabel> textFields;
    juce::OwnedArray<juce::TextEditor> textEditors;
    juce::OwnedArray<MidiKeyboardWithOverlays> keyboards;
    juce::OwnedArray<TylVuMeter2> vuMeters;
    juce::OwnedArray<TylVuMeter3> vuMeters3;
    juce::OwnedArray<ImgAnimation> animations;
    juce::OwnedArray<TylSlideMenu> slideMenus;
    juce::OwnedArray<TylRealisticLED> leds;
    juce::OwnedArray<TylDropShadower> shadowers;
    juce::OwnedArray<TylRollerBox> rollerBoxes;
    juce::OwnedArray<PluginUI> includes;
    juce::OwnedArray<TylCustomWebBrowser> webBrowsers;
    std::unique_ptr<juce::Component> settingsComponent;
    juce::Viewport settingsViewport;
    juce::TooltipWindow tooltipWindow { nullptr, 700 };
    std::unique_ptr<juce::BubbleMessageComponent> helpBubble;


private:
    using ControlBuilder = void (PluginUI::*) (const LayoutParameter&, const juce::XmlElement& typeElement, juce::Component& panel);

    bool parsePanel (const juce::XmlElement& panelElement);
    void buildAudioMidiSettings (const juce::XmlElement& panelElement, juce::Component& panel, juce::Colour panelColour);
    void parseParameter (const juce::XmlElement& parameterElement, juce::Component& panel);
    static ControlBuilder findControlBuilder (const juce::String& type);

    // Framework types.
    void buildSlider (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildComboBox (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildToggleButton (const LayoutParameter&, juce::Component&);
    void buildRadioButton (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildTextButton (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildLabel (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildTextEditor (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildInclude (const LayoutParameter&, const juce::XmlElement&, juce::Component&);

    // Own types.
    void buildGroup (const LayoutParameter&, const juce::XmlElement& parameterElement, juce::Component&);
    void buildImgKnob (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildImgButton (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildSquareButton (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildSvgButton (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildSingleImgButton (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildImgSlider (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildCustomSlider (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildCustomKnob (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildCustomComboBox (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildPadXY (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildNeedleVuMeter (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildKeyboard (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildHtmlView (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildWebBrowser (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildTableList (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildSlideSelector (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildTextField (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildVuMeter (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildVuMeter3 (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildImgAnimation (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildSlideMenu (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildRockerSwitch (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildLed (const LayoutParameter&, const juce::XmlElement&, juce::Component&);
    void buildRollerBox (const LayoutParameter&, const juce::XmlElement&, juce::Component&);

    // Shared steps.
    enum class Naming { idNameAndTitle, idAndTitle, idOnly };
    void placeControl (juce::Component& panel, juce::Component& control, const LayoutParameter&, Naming);
    void addCaption (juce::Component& panel, juce::Component& control, const LayoutParameter&,
                     const juce::String& placement, bool centred = false);
    // The shadow follows the outline when one is given (in the control's
    // coordinates), else the control's rectangle.
    void addShadow (juce::Component& control, const LayoutParameter&, const juce::Path& outline = {});
    // The shadow, and the caption when the control has a label.
    void addShadowAndCaption (juce::Component& panel, juce::Component& control, const LayoutParameter&,
                              const juce::String& placement, bool centred = false, const juce::Path& outline = {});
    void setUpLayoutSlider (juce::Slider&, const LayoutParameter&, int fullRangeDragPixels);
    void setUpLatchingButton (juce::Button&, const LayoutParameter&);
    void setUpMomentaryButton (juce::Button&, const LayoutParameter&);
    // The report of a momentary control's click: help bubble, then (id, 0).
    std::function<void()> momentaryClickReport (juce::Component&, const LayoutParameter&);

    // Checks of layout input that need the layout's pictures, each adding to
    // layoutErrors; the rest are in LayoutChecks.
    juce::Image loadRequiredImage (const LayoutParameter&, const char* attribute, const juce::String& fileName);
    juce::Image loadOptionalImage (const LayoutParameter&, const char* attribute, const juce::String& fileName);
    // The Frames attribute's text, and how the strip divides into that many
    // frames (stacked, or pages side by side); nothing more without a picture.
    void checkFilmStrip (const LayoutParameter&, const juce::XmlElement& typeElement, const char* attribute,
                         const juce::Image&, int frames, bool pagesSideBySide = false);
    // A required film strip: without its picture the control is left out
    // (the image returned is invalid), else the strip is checked as above.
    juce::Image loadFilmStrip (const LayoutParameter&, const juce::XmlElement& typeElement, const char* attribute,
                               const juce::String& fileName, int frames);

    juce::Image loadImage (const juce::String& fileName) const;
    juce::Typeface::Ptr loadTypeface (const juce::String& fileName) const;
    juce::String platformText() const;

    void report (const juce::String& id, double value);
    void reportGesture (const juce::String& id, bool starting);

    // Names of the layouts being parsed around this one, so that an Include
    // cannot nest a layout inside itself without end.
    juce::StringArray enclosingLayouts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginUI)
};

// Searches start (the UI when null) for a direct child with the component id;
// failing that, steps into the child at index, then its child at index + 1,
// and so on, until index reaches the child count.
juce::Component* findComponentByIdIn (PluginUI* ui, const juce::String& id, juce::Component* start, int index);

// Shows text in a bubble pointing at target for 5 s, replacing the bubble
// the holder kept before; a click removes it.
void showHelpBubble (juce::Component& target, const juce::String& text,
                     std::unique_ptr<juce::BubbleMessageComponent>& holder);
