// The embedded main layout "MRVII.xml": its pages, the controls the editor
// finds by id, every parameter on a page with the parameter's own range and
// default, and pages that read without controls lying on one another.

#include "ui/PluginUI.h"

#include "parameters/NamedResources.h"
#include "parameters/ParameterTable.h"
#include "ui/LayoutSyntax.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/TylCustomKnob.h"
#include "ui/controls/TylCustomSlider.h"
#include "ui/controls/TylRockerSwitch.h"
#include "ui/controls/TylSVGButton.h"
#include "ui/controls/TylSquareButton2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace
{
juce::String mainLayoutText()
{
    int size = 0;
    auto* data = getNamedResource ("MRVII_xml", size);
    return latin1Text (data, size);
}

// The standalone application's audio/MIDI settings, as far as the page needs them.
struct SettingsComponentStandIn : public juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.setColour (findColour (juce::ResizableWindow::backgroundColourId).brighter (0.2f));
        g.drawText ("audio and MIDI device settings", getLocalBounds(), juce::Justification::centred);
    }
};

std::unique_ptr<PluginUI> buildMainLayout (bool standalone)
{
    PluginUI::createAudioMidiSettingsComponent = [] { return std::make_unique<SettingsComponentStandIn>(); };

    auto ui = std::make_unique<PluginUI>();
    ui->standaloneApplication = standalone;
    ui->setVisible (true);   // lays the pages out as the editor's visible root does
    ui->setTabBarDepth (0);  // the editor switches the pages itself
    ui->parseLayout (mainLayoutText());

    PluginUI::createAudioMidiSettingsComponent = nullptr;
    return ui;
}

// The layout type a built control came from, told by its class.

juce::String layoutTypeOf (juce::Component& c)
{
    if (dynamic_cast<ImgRotaryKnob*> (&c) != nullptr)         return "ImgKnob";
    if (dynamic_cast<ImgToggleButton*> (&c) != nullptr)       return "ImgButton";
    if (dynamic_cast<SingleFrameImgButton*> (&c) != nullptr)  return "SingleImgButton";
    if (dynamic_cast<ImgVerticalSlider*> (&c) != nullptr)     return "ImgSlider";
    if (dynamic_cast<TylPadXY*> (&c) != nullptr)              return "PadXY";
    if (dynamic_cast<NeedleVuMeter*> (&c) != nullptr)         return "NeedleVuMeter";
    if (dynamic_cast<TylImageSlideSelector*> (&c) != nullptr) return "ImgSlideSelector";
    if (dynamic_cast<ImgAnimation*> (&c) != nullptr)          return "ImgAnimation";
    if (dynamic_cast<TylRollerBox*> (&c) != nullptr)          return "RollerBox";

    if (dynamic_cast<TylCustomComboBox*> (&c) != nullptr) return "CustomComboBox";
    if (dynamic_cast<TylTableList*> (&c) != nullptr)      return "TableList";
    if (dynamic_cast<TextFieldWithLabel*> (&c) != nullptr) return "TextField";
    if (dynamic_cast<TylCustomGroupComponent*> (&c) != nullptr)   return "Group";
    if (dynamic_cast<TylSquareButton2*> (&c) != nullptr)          return "SquareButton";
    if (dynamic_cast<TylSVGButton*> (&c) != nullptr)              return "SVGButton";
    if (dynamic_cast<TylCustomSlider*> (&c) != nullptr)           return "CustomSlider";
    if (dynamic_cast<TylCustomKnob*> (&c) != nullptr)             return "CustomKnob";
    if (dynamic_cast<MidiKeyboardWithOverlays*> (&c) != nullptr)  return "Keyboard";
    if (dynamic_cast<TylVuMeter2*> (&c) != nullptr)               return "vuMeter";
    if (dynamic_cast<TylVuMeter3*> (&c) != nullptr)               return "vuMeter3";
    if (dynamic_cast<TylSlideMenu*> (&c) != nullptr)              return "SlideMenu";
    if (dynamic_cast<TylRockerSwitch*> (&c) != nullptr)           return "RockerSwitch";
    if (dynamic_cast<TylRealisticLED*> (&c) != nullptr)           return "LED";

    if (dynamic_cast<TylHtmlTextEdit*> (&c) != nullptr)   return "HtmlView";
    if (dynamic_cast<TylCustomWebBrowser*> (&c) != nullptr) return "CustomWebBrowser";
    if (dynamic_cast<juce::Label*> (&c) != nullptr)       return "Label";
    if (dynamic_cast<juce::TextButton*> (&c) != nullptr)  return "TextButton";
    if (dynamic_cast<juce::ImageComponent*> (&c) != nullptr) return "background";
    return "other";
}

// Every control of a page with a component id, captions included.
std::vector<juce::Component*> controlsOf (juce::Component& panel)
{
    std::vector<juce::Component*> controls;

    for (auto* child : panel.getChildren())
        if (child->getComponentID().isNotEmpty())
            controls.push_back (child);

    return controls;
}

juce::Component* findOnPanel (PluginUI& ui, const juce::String& panelId, const juce::String& controlId)
{
    auto* panel = ui.findPanelById (panelId);
    return panel != nullptr ? panel->findChildWithID (controlId) : nullptr;
}

// Every parameter control of the built pages, by parameter id.
std::multimap<juce::String, juce::Component*> parameterControls (PluginUI& ui)
{
    std::multimap<juce::String, juce::Component*> found;

    for (auto* panel : ui.panels)
        for (auto* control : controlsOf (*panel))
            if (findParameterIndex (control->getComponentID()) >= 0)
                found.emplace (control->getComponentID(), control);

    return found;
}

// The controls the editor and its overlays find by id, with their layout
// type; bounds are checked where the editor or an overlay relies on them.
struct Binding { const char* id; const char* panel; const char* type; juce::Rectangle<int> bounds; };
const juce::Rectangle<int> anywhere;

const Binding bindings[] =
{
    // MAIN: pages, programs, players and the refreshed displays
    { "lbl_Logo",             "panel_main", "Label",           { 10, 4, 170, 62 } },
    { "cmb_SelectProgram",    "panel_main", "CustomComboBox",  anywhere },
    { "btn_Prev",             "panel_main", "ImgButton",       anywhere },
    { "btn_Next",             "panel_main", "ImgButton",       anywhere },
    { "btn_Write",            "panel_main", "ImgButton",       anywhere },
    { "btn_ProgramFiles",     "panel_main", "ImgButton",       anywhere },
    { "btn_Edit",             "panel_main", "ImgButton",       anywhere },
    { "btn_Settings",         "panel_main", "ImgButton",       anywhere },
    { "btn_Help",             "panel_main", "ImgButton",       anywhere },
    { "btn_AudioPlayer",      "panel_main", "SingleImgButton", anywhere },
    { "btn_AuditionView",     "panel_main", "SingleImgButton", anywhere },
    { "btn_KeyboardShow",     "panel_main", "SingleImgButton", anywhere },
    { "btn_Randomize",        "panel_main", "SingleImgButton", { 870, 80, 32, 32 } },
    { "vuMasterL",            "panel_main", "vuMeter3",        anywhere },
    { "vuMasterR",            "panel_main", "vuMeter3",        anywhere },
    { "led_MidiUpper",        "panel_main", "ImgAnimation",    anywhere },
    { "led_MidiLower",        "panel_main", "ImgAnimation",    anywhere },
    { "anim_RotorUp",         "panel_main", "ImgAnimation",    anywhere },
    { "anim_RotorLo",         "panel_main", "ImgAnimation",    anywhere },
    { "VariableDbBackground", "panel_main", "ImgAnimation",    { 0, 509, 1024, 259 } },
    { "btn_Split",            "panel_main", "SquareButton",    anywhere },
    { "btn_DbView1",          "panel_main", "ImgButton",       { 374, 509, 69, 40 } },
    { "btn_DbView2",          "panel_main", "ImgButton",       { 443, 509, 69, 40 } },
    { "btn_DbView3",          "panel_main", "ImgButton",       { 512, 509, 69, 40 } },
    { "btn_DbView4",          "panel_main", "ImgButton",       { 581, 509, 69, 40 } },
    { "btn_OctUpperLo",       "panel_main", "ImgButton",       { 374, 396, 36, 40 } },
    { "btn_OctUpperNO",       "panel_main", "ImgButton",       { 410, 396, 36, 40 } },
    { "btn_OctUpperHi",       "panel_main", "ImgButton",       { 446, 396, 36, 40 } },
    { "btn_OctLowerLo",       "panel_main", "ImgButton",       { 542, 396, 36, 40 } },
    { "btn_OctLowerNO",       "panel_main", "ImgButton",       { 578, 396, 36, 40 } },
    { "btn_OctLowerHi",       "panel_main", "ImgButton",       { 614, 396, 36, 40 } },
    // PROGRAMS
    { "table_Programs",             "panel_programs", "TableList",       anywhere },
    { "menu_ProgramMenu",           "panel_programs", "SlideMenu",       { 0, 0, 1024, 768 } },
    { "btn_OpenProgramMenu",        "panel_programs", "SingleImgButton", anywhere },
    { "btn_Program_MoveUp",         "panel_programs", "SquareButton",    anywhere },
    { "btn_Program_MoveDown",       "panel_programs", "SquareButton",    anywhere },
    { "btn_Program_Delete",         "panel_programs", "SquareButton",    anywhere },
    { "btn_Program_PC_Auto",        "panel_programs", "SquareButton",    anywhere },
    { "btn_Program_PC_AllOff",      "panel_programs", "SquareButton",    anywhere },
    { "btn_Cloud_Program_Download", "panel_programs", "SingleImgButton", anywhere },
    { "btn_Cloud_Program_Upload",   "panel_programs", "SingleImgButton", anywhere },
    { "btn_ProgramFiles_Help",      "panel_programs", "SingleImgButton", anywhere },
    { "btn_ProgramFiles_close",     "panel_programs", "SingleImgButton", anywhere },
    // EDIT ORGAN: what the organ mask leaves open, the page buttons and meters
    { "btn_Edit_Organ",       "panel_edit_organ", "SquareButton",    anywhere },
    { "btn_Edit_Effects",     "panel_edit_organ", "SquareButton",    anywhere },
    { "btn_Edit_Organ_Help",  "panel_edit_organ", "SingleImgButton", anywhere },
    { "btn_Edit_close",       "panel_edit_organ", "SingleImgButton", anywhere },
    { "vuMasterL",            "panel_edit_organ", "vuMeter3",        anywhere },
    { "vuMasterR",            "panel_edit_organ", "vuMeter3",        anywhere },
    { "cmb_Generator",        "panel_edit_organ", "CustomComboBox",  anywhere },
    { "cmb_SplitNote",        "panel_edit_organ", "CustomComboBox",  anywhere },
    { "sld_BassDecay",        "panel_edit_organ", "CustomSlider",    anywhere },
    { "btn_OrganVersion1",    "panel_edit_organ", "RockerSwitch",    anywhere },
    // EDIT EFFECTS
    { "btn_Edit_Organ",           "panel_edit_effects", "SquareButton",     anywhere },
    { "btn_Edit_Effects",         "panel_edit_effects", "SquareButton",     anywhere },
    { "btn_Edit_Effects_Help",    "panel_edit_effects", "SingleImgButton",  anywhere },
    { "btn_Edit_close",           "panel_edit_effects", "SingleImgButton",  anywhere },
    { "vuMasterL",                "panel_edit_effects", "vuMeter3",         anywhere },
    { "vuMasterR",                "panel_edit_effects", "vuMeter3",         anywhere },
    { "vuRemoteIn",               "panel_edit_effects", "vuMeter",          anywhere },
    { "vuLimiterGR",              "panel_edit_effects", "vuMeter",          anywhere },
    { "btn_Network_open",         "panel_edit_effects", "SingleImgButton",  anywhere },
    { "sld_AmpSelection",         "panel_edit_effects", "ImgSlideSelector", anywhere },
    { "cmb_SubPreset_Rotary",     "panel_edit_effects", "CustomComboBox",   { 962, 322, 32, 70 } },
    { "btn_SubPreset_Add_Rotary", "panel_edit_effects", "SingleImgButton",  { 846, 345, 32, 32 } },
    { "btn_SubPreset_Del_Rotary", "panel_edit_effects", "SingleImgButton",  { 896, 345, 32, 32 } },
    { "grp_RotarySubPresets",     "panel_edit_effects", "Group",            { 823, 318, 180, 75 } },
    { "cmb_SubPreset_Reverb",     "panel_edit_effects", "CustomComboBox",   { 962, 706, 32, 32 } },
    { "btn_SubPreset_Add_Reverb", "panel_edit_effects", "SingleImgButton",  { 846, 706, 32, 32 } },
    { "btn_SubPreset_Del_Reverb", "panel_edit_effects", "SingleImgButton",  { 896, 706, 32, 32 } },
    { "grp_ReverbSubPresets",     "panel_edit_effects", "Group",            { 822, 672, 190, 85 } },
    // SETTINGS, at the places the settings page gives
    { "cmb_GlobalTuning",           "panel_settings", "CustomComboBox",  { 10, 100, 200, 30 } },
    { "cmb_MidiChannelUpper",       "panel_settings", "CustomComboBox",  { 10, 160, 60, 30 } },
    { "cmb_MidiChannelLower",       "panel_settings", "CustomComboBox",  { 80, 160, 60, 30 } },
    { "cmb_MidiChannelPedal",       "panel_settings", "CustomComboBox",  { 150, 160, 60, 30 } },
    { "cmb_SustainPedalFunction",   "panel_settings", "CustomComboBox",  { 10, 220, 200, 30 } },
    { "cmb_SwellPedalCurve",        "panel_settings", "CustomComboBox",  { 10, 280, 200, 30 } },
    { "btn_ReceiveMidiPC",          "panel_settings", "RockerSwitch",    { 10, 340, 200, 30 } },
    { "btn_ReceiveMidiCC",          "panel_settings", "RockerSwitch",    { 10, 400, 200, 30 } },
    { "btn_UseAftertouch",          "panel_settings", "RockerSwitch",    { 10, 460, 200, 30 } },
    { "btn_DbPresetOctave",         "panel_settings", "RockerSwitch",    { 10, 520, 200, 30 } },
    { "btn_SendCCsnapshot",         "panel_settings", "RockerSwitch",    { 10, 580, 200, 30 } },
    { "cmb_WindowSize",             "panel_settings", "CustomComboBox",  { 10, 640, 200, 30 } },
    { "btn_MidiProcessor_Enable",   "panel_settings", "RockerSwitch",    { 660, 710, 80, 30 } },
    { "btn_MidiProcessor_open",     "panel_settings", "SingleImgButton", anywhere },
    { "btn_OpenDeviceSettings",     "panel_settings", "TextButton",      anywhere },
    { "btn_Show_MidiMonitor",       "panel_settings", "SquareButton",    anywhere },
    { "table_MidiMap",              "panel_settings", "TableList",       anywhere },
    { "btn_MidiMap_ResetSelected",  "panel_settings", "SquareButton",    anywhere },
    { "btn_MidiMap_ResetAll",       "panel_settings", "SquareButton",    anywhere },
    { "btn_MidiMap_Import",         "panel_settings", "SquareButton",    anywhere },
    { "btn_MidiMap_Export",         "panel_settings", "SquareButton",    anywhere },
    { "btn_Cloud_MidiMap_Download", "panel_settings", "SingleImgButton", anywhere },
    { "btn_Cloud_MidiMap_Upload",   "panel_settings", "SingleImgButton", anywhere },
    { "btn_Settings_Help",          "panel_settings", "SingleImgButton", anywhere },
    { "btn_Settings_close",         "panel_settings", "SingleImgButton", anywhere },
    // JAVASCRIPT MIDI PROCESSOR: its controls stay above the script processor at y 50
    { "btn_MidiProcessor_Enable",         "panel_midi_processor", "RockerSwitch",    anywhere },
    { "btn_Cloud_MidiProcessor_Download", "panel_midi_processor", "SingleImgButton", anywhere },
    { "btn_Cloud_MidiProcessor_Upload",   "panel_midi_processor", "SingleImgButton", anywhere },
    { "btn_MidiProcessor_Help",           "panel_midi_processor", "SingleImgButton", anywhere },
    { "btn_MidiProcessor_close",          "panel_midi_processor", "SingleImgButton", anywhere },
    // AUDITION
    { "btn_SessionRecorder",       "panel_audition", "RockerSwitch",    anywhere },
    { "btn_Audition_Play",         "panel_audition", "SquareButton",    anywhere },
    { "btn_Audition_Rewind",       "panel_audition", "SquareButton",    anywhere },
    { "btn_Audition_LoadMidifile", "panel_audition", "SquareButton",    anywhere },
    { "btn_Audition_SaveMidifile", "panel_audition", "SquareButton",    anywhere },
    { "btn_Audition_RenderWAV",    "panel_audition", "SquareButton",    anywhere },
    { "btn_Audition_Help",         "panel_audition", "SingleImgButton", anywhere },
    { "btn_Audition_close",        "panel_audition", "SingleImgButton", anywhere },
    // AUDIO PLAYER
    { "cmb_AudioPlayer_SongList", "panel_audioplayer", "CustomComboBox",  anywhere },
    { "sld_AudioPlayer_Volume",   "panel_audioplayer", "CustomKnob",      anywhere },
    { "btn_AudioPlayer_Play",     "panel_audioplayer", "SquareButton",    anywhere },
    { "btn_AudioPlayer_Prev",     "panel_audioplayer", "SingleImgButton", anywhere },
    { "btn_AudioPlayer_Next",     "panel_audioplayer", "SingleImgButton", anywhere },
    { "btn_AudioPlayer_Load",     "panel_audioplayer", "SquareButton",    anywhere },
    { "btn_AudioPlayer_Solo_L",   "panel_audioplayer", "SquareButton",    anywhere },
    { "btn_AudioPlayer_Solo_R",   "panel_audioplayer", "SquareButton",    anywhere },
    { "btn_AudioPlayer_AutoPlay", "panel_audioplayer", "RockerSwitch",    anywhere },
    { "btn_AudioPlayer_MMC",      "panel_audioplayer", "RockerSwitch",    anywhere },
    { "btn_AudioPlayer_Help",     "panel_audioplayer", "SingleImgButton", anywhere },
    { "btn_AudioPlayer_close",    "panel_audioplayer", "SingleImgButton", anywhere },
    // HELP
    { "text_Help",       "panel_help", "HtmlView",        { 5, 60, 1014, 704 } },
    { "btn_Help_home",   "panel_help", "SingleImgButton", { 780, 10, 24, 24 } },
    { "btn_Help_back",   "panel_help", "SingleImgButton", { 820, 10, 24, 24 } },
    { "btn_Help_search", "panel_help", "SingleImgButton", { 860, 10, 24, 24 } },
    { "btn_Help_next",   "panel_help", "SingleImgButton", { 900, 10, 24, 24 } },
    { "btn_Help_close",  "panel_help", "SingleImgButton", { 978, 5, 40, 40 } },
    { "cmb_Help_export", "panel_help", "CustomComboBox",  { 730, 10, 24, 24 } },
    { "lbl_VersionInfo", "panel_help", "Label",           anywhere },
    // DEVICE SETTINGS
    { "lbl_CPU",                         "panel_device_settings", "Label",      anywhere },
    { "btn_CloseAudioMidiSettingsPanel", "panel_device_settings", "TextButton", { 10, 10, 80, 30 } },
};

}

//==============================================================================
TEST (MainLayout, TenPagesWithTheirIdsNamesColoursAndBackgrounds)
{
    struct Page { const char* id; const char* name; juce::uint32 colour; const char* background; };

    const Page pages[] =
    {
        { "panel_main",            "MAIN",                      0xFF000000, "bg.png" },
        { "panel_programs",        "PROGRAMS",                  0xFF202020, nullptr },
        { "panel_edit_organ",      "EDIT ORGAN",                0xFF0E0E0E, nullptr },
        { "panel_edit_effects",    "EDIT EFFECTS",              0xFF0E0E0E, nullptr },
        { "panel_settings",        "SETTINGS",                  0xFF202020, "settings_bkg.png" },
        { "panel_midi_processor",  "JAVASCRIPT MIDI PROCESSOR", 0xFF202020, nullptr },
        { "panel_audition",        "AUDITION",                  0xFF202020, nullptr },
        { "panel_audioplayer",     "AUDIO PLAYER",              0x00000000, nullptr },
        { "panel_help",            "HELP",                      0xFF1A1818, nullptr },
        { "panel_device_settings", "DEVICE SETTINGS",           0xFF000000, nullptr },
    };

    auto standalone = buildMainLayout (true);
    auto& ui = *standalone;

    EXPECT_EQ (ui.layoutName, "MRV-II");
    EXPECT_EQ (ui.layoutCode, "MRV2");
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));
    ASSERT_EQ (ui.panels.size(), (int) std::size (pages));

    for (int index = 0; index < ui.panels.size(); ++index)
    {
        auto& page = pages[index];
        auto* panel = ui.panels[index];
        SCOPED_TRACE (page.id);

        EXPECT_EQ (panel->getName(), page.id);
        EXPECT_EQ (ui.tabs->getTabNames()[index], page.name);
        EXPECT_EQ (ui.tabs->getTabBackgroundColour (index).getARGB(), page.colour);

        // A named background is present, is the page's lowest child and
        // covers the whole page; the others leave the page colour.
        auto* backgroundImage = dynamic_cast<juce::ImageComponent*> (panel->getChildComponent (0));

        if (page.background != nullptr)
        {
            int size = 0;
            EXPECT_NE (getNamedResource (layoutResourceName (page.background).toRawUTF8(), size), nullptr);
            ASSERT_NE (backgroundImage, nullptr);
            EXPECT_EQ (backgroundImage->getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));
        }
        else
        {
            EXPECT_EQ (backgroundImage, nullptr);
        }
    }

    // The device settings belong to the standalone application: a plug-in
    // builds the other nine pages in the same order.
    auto plugin = buildMainLayout (false);
    ASSERT_EQ (plugin->panels.size(), 9);

    for (int index = 0; index < 9; ++index)
        EXPECT_EQ (plugin->panels[index]->getName(), pages[index].id);

    EXPECT_EQ (plugin->findPanelById ("panel_device_settings"), nullptr);
}

TEST (MainLayout, ControlTypesPerPageAsLaidOut)
{
    // Counted in the layout text, so controls a restriction builds on one
    // platform only (the second program menu, the background-audio switch,
    // the WAV render and device buttons) count as well.
    const std::map<juce::String, std::map<juce::String, int>> expected =
    {
        { "panel_main",            { { "ImgButton", 49 }, { "ImgKnob", 46 }, { "ImgAnimation", 5 }, { "SingleImgButton", 4 },
                                     { "vuMeter3", 2 }, { "Label", 2 }, { "ImgSlider", 1 }, { "CustomComboBox", 1 }, { "SquareButton", 1 } } },
        { "panel_programs",        { { "SingleImgButton", 6 }, { "SquareButton", 5 }, { "SlideMenu", 2 }, { "TableList", 1 }, { "Label", 1 } } },
        { "panel_edit_organ",      { { "CustomSlider", 25 }, { "Group", 6 }, { "CustomComboBox", 5 }, { "RockerSwitch", 4 }, { "CustomKnob", 2 },
                                     { "vuMeter3", 2 }, { "SingleImgButton", 2 }, { "SquareButton", 2 }, { "Label", 1 } } },
        { "panel_edit_effects",    { { "CustomKnob", 47 }, { "Group", 10 }, { "SingleImgButton", 9 }, { "RockerSwitch", 5 },
                                     { "CustomComboBox", 3 }, { "vuMeter3", 2 }, { "vuMeter", 2 }, { "SquareButton", 2 },
                                     { "ImgSlideSelector", 1 }, { "Label", 1 } } },
        { "panel_settings",        { { "CustomComboBox", 7 }, { "RockerSwitch", 7 }, { "SingleImgButton", 5 }, { "SquareButton", 5 },
                                     { "TableList", 1 }, { "TextButton", 1 }, { "Label", 1 } } },
        { "panel_midi_processor",  { { "SingleImgButton", 4 }, { "RockerSwitch", 1 }, { "Label", 1 } } },
        { "panel_audition",        { { "SquareButton", 5 }, { "SingleImgButton", 2 }, { "RockerSwitch", 1 }, { "Label", 1 } } },
        { "panel_audioplayer",     { { "SingleImgButton", 4 }, { "SquareButton", 4 }, { "RockerSwitch", 2 }, { "CustomKnob", 1 },
                                     { "CustomComboBox", 1 }, { "Label", 1 } } },
        { "panel_help",            { { "SingleImgButton", 6 }, { "CustomComboBox", 1 }, { "HtmlView", 1 }, { "Label", 1 } } },
        { "panel_device_settings", { { "Label", 1 } } },
    };

    auto document = juce::parseXML (mainLayoutText());
    ASSERT_NE (document, nullptr);
    auto* mainWindow = findLayoutChild (*document, "MainWindow");
    ASSERT_NE (mainWindow, nullptr);

    std::map<juce::String, std::map<juce::String, int>> counted;

    for (auto* panel : mainWindow->getChildWithTagNameIterator ("Panel"))
    {
        auto& counts = counted[panel->getStringAttribute ("ID")];

        for (auto* parameter : panel->getChildWithTagNameIterator ("Parameter"))
            ++counts[parameter->getStringAttribute ("Type")];
    }

    EXPECT_EQ (counted, expected);

    auto* settingsPanel = mainWindow->getChildByAttribute ("ID", "panel_device_settings");
    ASSERT_NE (settingsPanel, nullptr);
    EXPECT_EQ (settingsPanel->getStringAttribute ("SpecialFunction"), "AudioMidiSettings");
    EXPECT_TRUE (settingsPanel->getBoolAttribute ("WithCloseButton"));
    EXPECT_EQ (settingsPanel->getStringAttribute ("ContentColor"), "0xFF323230");
}

TEST (MainLayout, EveryControlTheEditorFindsIsThereWithItsType)
{
    auto ui = buildMainLayout (true);

    for (auto& binding : bindings)
    {
        SCOPED_TRACE (juce::String (binding.panel) + " / " + binding.id);
        auto* control = findOnPanel (*ui, binding.panel, binding.id);
        ASSERT_NE (control, nullptr);
        EXPECT_EQ (layoutTypeOf (*control), binding.type);

        if (! binding.bounds.isEmpty())
        {
            EXPECT_EQ (control->getBounds(), binding.bounds);
        }
    }

    // The script processor fills the page from y 50, the voice monitor the
    // audition page from 180 to 580: the page's own controls stay clear.
    for (auto* control : controlsOf (*ui->findPanelById ("panel_midi_processor")))
        EXPECT_LE (control->getBottom(), 50) << control->getComponentID();

    for (auto* control : controlsOf (*ui->findPanelById ("panel_audition")))
        EXPECT_FALSE (control->getBounds().intersects (juce::Rectangle<int> (4, 180, 1016, 400))) << control->getComponentID();

    // The preset keys, the drawbars of the Console view and the items the editor relies on.
    for (int key = 0; key < 12; ++key)
    {
        auto suffix = key < 10 ? juce::String (key) : juce::String (key == 10 ? "A" : "B");
        auto* upper = findOnPanel (*ui, "panel_main", "btn_DbPresetUpper" + suffix);
        auto* lower = findOnPanel (*ui, "panel_main", "btn_DbPresetLower" + suffix);
        ASSERT_NE (upper, nullptr) << suffix;
        ASSERT_NE (lower, nullptr) << suffix;
        EXPECT_EQ (layoutTypeOf (*upper), "ImgButton");
        EXPECT_EQ (upper->getBounds(), juce::Rectangle<int> (50 + 36 * key, 453, 36, 40));
        EXPECT_EQ (lower->getBounds(), juce::Rectangle<int> (542 + 36 * key, 453, 36, 40));
    }

    struct DrawbarRow { const char* prefix; int firstX; int count; };

    for (auto& row : { DrawbarRow { "sld_db_up_a", 38, 9 }, DrawbarRow { "sld_db_up_b", 263, 9 }, DrawbarRow { "sld_db_pd_", 489, 2 },
                       DrawbarRow { "sld_db_lo_a", 553, 9 }, DrawbarRow { "sld_db_lo_b", 778, 9 } })
    {
        for (int n = 1; n <= row.count; ++n)
        {
            auto* drawbar = dynamic_cast<ImgRotaryKnob*> (findOnPanel (*ui, "panel_main", row.prefix + juce::String (n)));
            ASSERT_NE (drawbar, nullptr) << row.prefix << n;
            EXPECT_EQ (drawbar->getBounds(), juce::Rectangle<int> (row.firstX + 23 * (n - 1), 586, 23, 130));
            EXPECT_EQ (drawbar->getFilmStrip().getFrameCount(), 9);
            EXPECT_EQ (drawbar->getFilmStrip().getFrameHeight(), 130);
            EXPECT_TRUE (drawbar->isReversed());
        }
    }

    auto* helpExport = dynamic_cast<TylCustomComboBox*> (findOnPanel (*ui, "panel_help", "cmb_Help_export"));
    ASSERT_NE (helpExport, nullptr);
    EXPECT_TRUE (helpExport->isMenuMode());
    EXPECT_EQ (helpExport->getItemText (0), "Export Manual as HTML file");
    EXPECT_EQ (helpExport->getItemText (1), "Export Manual as PNG image");

    auto* programMenu = dynamic_cast<TylSlideMenu*> (findOnPanel (*ui, "panel_programs", "menu_ProgramMenu"));
    ASSERT_NE (programMenu, nullptr);
    juce::StringArray menuTexts;
    juce::Array<int> menuIds;

    // Separators (named "-") show their heading without the dash and report -2.
    for (int index = 0; index < programMenu->getNumItems(); ++index)
    {
        auto* item = programMenu->getItem (index);
        menuTexts.add (item->getName() == "-" ? "-" + item->getText() : item->getText());
        menuIds.add (item->getComponentID().getIntValue());
    }

    EXPECT_EQ (menuTexts, juce::StringArray ({ "-Programs", "Import Program", "Export Program", "Revert Program", "Initialize Program",
                                               "-Banks", "Import Bank", "Export Bank", "-", "Reload factory Bank", "-Extra",
                                               "Export V1 Program", "Import V1 Program", "-", "Export V1 Bank", "Import V1 Bank",
                                               "-Cloud", "Download from Cloud", "Upload to Cloud" }));
    EXPECT_EQ (menuIds, juce::Array<int> ({ -2, 1, 2, 3, 4, -2, 5, 6, -2, 7, -2, 10, 11, -2, 12, 13, -2, 20, 21 }));
}

TEST (MainLayout, BuildsWithoutLayoutErrors)
{
    for (bool standalone : { false, true })
    {
        auto ui = buildMainLayout (standalone);
        EXPECT_TRUE (ui->layoutErrors.isEmpty()) << ui->layoutErrors.joinIntoString ("\n");
    }
}

TEST (MainLayout, TablesHaveTheirColumns)
{
    auto ui = buildMainLayout (false);

    struct Table { const char* id; int headerHeight; int rowHeight; juce::uint32 background; juce::StringArray titles; juce::Array<int> widths; };

    const Table tables[] =
    {
        { "table_Programs", 26, 36, 0xFF303030, { "#", "Program Name", "Description", "", "Program Change" }, { 64, 470, 250, 36, 120 } },
        { "table_MidiMap", 22, 30, 0xFF242420, { "Parameter", "Channel", "CC", "Min", "Max", "Rev", "Latch", "Lock" },
          { 350, 60, 60, 60, 60, 30, 30, 30 } },
    };

    for (auto& table : tables)
    {
        SCOPED_TRACE (table.id);
        auto* list = ui->findTableListById (table.id);
        ASSERT_NE (list, nullptr);
        auto& header = list->table.getHeader();
        EXPECT_EQ (list->table.getHeaderHeight(), table.headerHeight);
        EXPECT_EQ (list->table.getRowHeight(), table.rowHeight);
        EXPECT_EQ (list->getSelectionMode(), 1);
        EXPECT_TRUE (list->isMobileStyle());
        EXPECT_NE (list->popup, nullptr);
        EXPECT_EQ (list->getBackgroundColour().getARGB(), table.background);
        ASSERT_EQ (header.getNumColumns (false), table.titles.size());

        for (int column = 0; column < table.titles.size(); ++column)
        {
            EXPECT_EQ (header.getColumnName (column + 1), table.titles[column]);
            EXPECT_EQ (header.getColumnWidth (column + 1), table.widths[column]);
        }
    }

    EXPECT_EQ (ui->findTableListById ("table_Programs")->getRowDragDelay(), 1000);

    // The star and check-box columns carry the editor's own cell components;
    // a read-only column would get none.
    for (auto [id, column] : { std::pair<const char*, int> { "table_Programs", 4 }, { "table_MidiMap", 6 },
                               { "table_MidiMap", 7 }, { "table_MidiMap", 8 } })
    {
        auto* list = ui->findTableListById (id);
        list->setCellComponentFactory (column, [] (int) { return new juce::ToggleButton(); });
        list->setNumRows (3);
        EXPECT_NE (dynamic_cast<juce::ToggleButton*> (list->table.getCellComponent (column, 0)), nullptr) << id << " " << column;
    }
    EXPECT_EQ (ui->findTableListById ("table_MidiMap")->getRowDragDelay(), 0);
}

TEST (MainLayout, EveryParameterIsOnAPageWithItsRangeAndDefault)
{
    // Reached through their button rows, whose ids the editor turns into the value.
    const std::map<juce::String, const char*> notOnAPage =
    {
        { "cmb_UpperOctave", "the three upper octave buttons" },
        { "cmb_LowerOctave", "the three lower octave buttons" },
        { "cmb_UpperPreset", "the twelve upper drawbar preset keys" },
        { "cmb_LowerPreset", "the twelve lower drawbar preset keys" },
    };

    for (auto standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        auto ui = buildMainLayout (standalone);
        auto controls = parameterControls (*ui);

        for (int index = 0; index < numParameters; ++index)
        {
            auto& row = parameterDefinitions[index];
            SCOPED_TRACE (row.parameterID);
            auto range = controls.equal_range (row.parameterID);

            if (notOnAPage.count (row.parameterID) > 0)
            {
                EXPECT_EQ (range.first, range.second);
                continue;
            }

            ASSERT_NE (range.first, range.second);

            // The dispatcher normalises a report with the parameter's own range,
            // and the first picture is the parameter's default.
            for (auto it = range.first; it != range.second; ++it)
            {
                auto* control = it->second;
                auto prefix = row.parameterID.substring (0, 4);

                if (prefix == "sld_")
                {
                    if (auto* selector = dynamic_cast<TylImageSlideSelector*> (control))
                    {
                        EXPECT_EQ (selector->getMinimum(), row.minValue);
                        EXPECT_EQ (selector->getMaximum(), row.maxValue);
                        EXPECT_EQ (selector->getPageCount(), juce::roundToInt (row.maxValue - row.minValue) + 1);
                        continue;
                    }

                    auto* slider = dynamic_cast<juce::Slider*> (control);
                    ASSERT_NE (slider, nullptr);
                    EXPECT_EQ (slider->getMinimum(), row.minValue);
                    EXPECT_EQ (slider->getMaximum(), row.maxValue);
                    EXPECT_FLOAT_EQ ((float) slider->getValue(), row.defaultValue);
                }
                else if (prefix == "btn_")
                {
                    auto* button = dynamic_cast<juce::Button*> (control);
                    ASSERT_NE (button, nullptr);
                    EXPECT_TRUE (button->getClickingTogglesState()) << "a push button would only ever report 0";
                    EXPECT_EQ (button->getToggleState(), row.defaultValue > 0.0f);
                }
                else
                {
                    auto* box = dynamic_cast<TylCustomComboBox*> (control);
                    ASSERT_NE (box, nullptr);

                    // The editor fills these two at start-up.
                    if (row.parameterID == "cmb_Generator" || row.parameterID == "cmb_SplitNote")
                    {
                        EXPECT_EQ (box->getNumItems(), 0);
                        continue;
                    }

                    // The limiter's top value sounds as its fourth choice, 12:1,
                    // so the list names four.
                    auto values = juce::roundToInt (row.maxValue - row.minValue) + 1;
                    auto items = row.parameterID == "cmb_LimiterRatio" ? values - 1 : values;
                    ASSERT_EQ (box->getNumItems(), items);

                    for (int item = 0; item < items; ++item)
                        EXPECT_EQ (box->getItem (item)->id, item + 1);

                    EXPECT_EQ (box->selectedId, juce::roundToInt (row.defaultValue - row.minValue) + 1);
                }
            }
        }

        // No control pretends to be a parameter under a misspelt id: every
        // other id is a command or display the editor knows, a caption, or
        // one of the page's own decorations.
        std::set<juce::String> knownIds;

        for (auto& binding : bindings)
            knownIds.insert (binding.id);

        for (auto* key : { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "A", "B" })
        {
            knownIds.insert ("btn_DbPresetUpper" + juce::String (key));
            knownIds.insert ("btn_DbPresetLower" + juce::String (key));
        }

        for (auto* panel : ui->panels)
        {
            for (auto* control : controlsOf (*panel))
            {
                auto id = control->getComponentID();
                auto decoration = id.startsWith ("label_for_") || id.startsWith ("grp_") || id.startsWith ("icon_")
                               || (id.startsWith ("lbl_") && id.endsWith ("_Title"))
                               || id == "lbl_MidiIn" || id == "btn_Program_Info";

                EXPECT_TRUE (findParameterIndex (id) >= 0 || knownIds.count (id) > 0 || decoration) << id;
            }
        }
    }
}

TEST (MainLayout, NoTwoControlsOfAPageShareAnIdOrAPlace)
{
    // Places shared on purpose: a menu-mode list lies over its icon, the
    // drawbar area lies under the drawbars and view buttons, the program
    // menu covers the page until it is opened, and a group frames its controls.
    const std::set<juce::String> overlays = { "VariableDbBackground", "menu_ProgramMenu" };
    const std::set<std::pair<juce::String, juce::String>> stacked =
    {
        { "icon_Help_export", "cmb_Help_export" },
        { "icon_SubPreset_Rotary", "cmb_SubPreset_Rotary" },
        { "icon_SubPreset_Reverb", "cmb_SubPreset_Reverb" },
    };

    for (auto standalone : { true, false })
    {
        SCOPED_TRACE (standalone ? "standalone" : "plug-in");
        auto ui = buildMainLayout (standalone);

        for (auto* panel : ui->panels)
        {
            SCOPED_TRACE (panel->getName());
            std::vector<juce::Component*> placed;
            std::set<juce::String> ids;

            for (auto* control : controlsOf (*panel))
            {
                auto id = control->getComponentID();
                EXPECT_TRUE (ids.insert (id).second) << "two controls named " << id;

                if (control->isVisible() && overlays.count (id) == 0 && layoutTypeOf (*control) != "Group"
                    && control != &ui->settingsViewport)
                    placed.push_back (control);
            }

            for (size_t a = 0; a < placed.size(); ++a)
            {
                for (size_t b = a + 1; b < placed.size(); ++b)
                {
                    auto first = placed[a]->getComponentID();
                    auto second = placed[b]->getComponentID();

                    if (stacked.count ({ first, second }) > 0 || stacked.count ({ second, first }) > 0)
                        continue;

                    EXPECT_FALSE (placed[a]->getBounds().intersects (placed[b]->getBounds()))
                        << first << " " << placed[a]->getBounds().toString() << " and "
                        << second << " " << placed[b]->getBounds().toString();
                }
            }
        }
    }
}

TEST (MainLayout, CoverMaskHolesShowTheControlsThatStillWork)
{
    // With the older engine or one of its amplifiers the editor lays a
    // blurred picture over an edit page, with these holes left open. What
    // still works lies wholly in a hole, caption included; everything else
    // lies wholly under the picture.
    using Holes = std::vector<juce::Rectangle<int>>;

    struct Mask
    {
        const char* panel;
        Holes holes;
        std::set<juce::String> open;
        std::set<juce::String> partlyOpen;
    };

    const Mask masks[] =
    {
        { "panel_edit_organ",
          { { 0, 0, 1024, 48 }, { 764, 618, 234, 124 }, { 12, 636, 240, 68 } },
          { "lbl_EditOrgan_Title", "btn_Edit_Organ", "btn_Edit_Effects", "vuMasterL", "vuMasterR", "btn_Edit_Organ_Help",
            "btn_Edit_close", "cmb_SplitNote", "btn_OrganVersion1", "sld_BassDecay" },
          {} },
        { "panel_edit_effects",
          { { 0, 0, 1024, 162 }, { 12, 210, 122, 92 }, { 816, 194, 194, 300 }, { 12, 302, 210, 104 },
            { 318, 302, 210, 104 }, { 222, 406, 96, 96 }, { 0, 512, 1024, 256 } },
          { "lbl_EditEffects_Title", "btn_Edit_Organ", "btn_Edit_Effects", "vuMasterL", "vuMasterR", "btn_Edit_Effects_Help",
            "btn_Edit_close", "btn_RingModOnOff", "sld_RingModRate", "sld_RingModDepth", "sld_DelayLevel", "sld_DelayTime",
            "sld_DelayFeedback", "sld_DelayStereo", "sld_SpringReverbLevel", "sld_SpringReverbTimbre", "sld_SpringReverbDecay",
            "sld_SpringReverbDamp", "btn_Network_open", "vuRemoteIn", "btn_RotaryOnOff", "sld_AmpSelection",
            "btn_SubPreset_Add_Rotary", "btn_SubPreset_Del_Rotary", "icon_SubPreset_Rotary", "cmb_SubPreset_Rotary",
            "sld_RotaryBalance", "sld_RotaryAmbience", "sld_RotaryMicAngle", "sld_RotaryMicDistance",
            "btn_LimiterOnOff", "cmb_LimiterRatio", "vuLimiterGR", "sld_LimiterInput", "sld_LimiterOutput", "sld_LimiterAttack",
            "sld_LimiterRelease", "sld_Bass", "sld_Treble", "sld_Mid", "sld_MidFreq", "sld_Reverb", "sld_DigitalReverbDecay",
            "sld_DigitalReverbDamp", "sld_DigitalReverbDiffusion", "sld_DigitalReverbPreDelay", "sld_DigitalReverbRoomSize",
            "sld_DigitalReverbHiShelf", "sld_DigitalReverbLoShelf", "btn_SubPreset_Add_Reverb", "btn_SubPreset_Del_Reverb",
            "icon_SubPreset_Reverb", "cmb_SubPreset_Reverb" },
          { "sld_RotaryTubeFeedback" } },
    };

    auto ui = buildMainLayout (false);

    for (auto& mask : masks)
    {
        SCOPED_TRACE (mask.panel);
        auto* panel = ui->findPanelById (mask.panel);
        ASSERT_NE (panel, nullptr);

        auto inOneHole = [&] (juce::Rectangle<int> r)
        {
            return std::any_of (mask.holes.begin(), mask.holes.end(), [r] (auto hole) { return hole.contains (r); });
        };

        auto openArea = [&] (juce::Rectangle<int> r)
        {
            int area = 0;

            for (auto& hole : mask.holes)
            {
                auto part = hole.getIntersection (r);
                area += part.getWidth() * part.getHeight();
            }

            return area;
        };

        std::set<juce::String> seen;

        for (auto* control : controlsOf (*panel))
        {
            auto id = control->getComponentID();

            if (layoutTypeOf (*control) == "Group")
                continue;

            auto owner = id.startsWith ("label_for_") ? id.fromFirstOccurrenceOf ("label_for_", false, false) : id;
            auto bounds = control->getBounds();
            seen.insert (owner);

            if (mask.open.count (owner) > 0)
                EXPECT_TRUE (inOneHole (bounds)) << id << " " << bounds.toString() << " should stay usable";
            else if (mask.partlyOpen.count (owner) > 0)
                EXPECT_GT (2 * openArea (bounds), bounds.getWidth() * bounds.getHeight()) << id << " should stay mostly open";
            else
                EXPECT_EQ (openArea (bounds), 0) << id << " " << bounds.toString() << " should stay covered";
        }

        for (auto& id : mask.open)
            EXPECT_EQ (seen.count (id), 1u) << id;
    }
}

TEST (MainLayout, RestrictionsFollowThePlatform)
{
    auto standalone = buildMainLayout (true);
    auto plugin = buildMainLayout (false);

    // Neither platform text holds "Mac" without "Windows" nor "iOS".
    for (auto* ui : { standalone.get(), plugin.get() })
    {
        EXPECT_NE (findOnPanel (*ui, "panel_settings", "cmb_WindowSize"), nullptr);
        EXPECT_EQ (findOnPanel (*ui, "panel_settings", "btn_EnableBackgroundAudio"), nullptr);
        EXPECT_EQ (ui->slideMenus.size(), 1);
    }

    for (auto* id : { "btn_Audition_RenderWAV", "btn_OpenDeviceSettings" })
    {
        EXPECT_NE (standalone->findComponentById (id), nullptr) << id;
        EXPECT_EQ (plugin->findComponentById (id), nullptr) << id;
    }
}

TEST (MainLayout, SnapshotsOfEveryPage)
{
    auto ui = buildMainLayout (true);

    for (int index = 0; index < ui->panels.size(); ++index)
    {
        ui->tabs->setCurrentTabIndex (index, false);
        auto name = ui->panels[index]->getName();
        auto file = uiTest::writeSnapshot (*ui, "MainLayout_" + name);
        auto image = juce::ImageFileFormat::loadFrom (file);

        ASSERT_TRUE (image.isValid()) << name;
        EXPECT_EQ (image.getWidth(), 1024);
        EXPECT_EQ (image.getHeight(), 768);
        EXPECT_GT (uiTest::countColours (image), 8) << name << ": a page without content";
    }
}

TEST (MainLayout, EveryDrawbarOfTheMainPageIsDrawnWhereverItStands)
{
    auto ui = buildMainLayout (false);
    ui->tabs->setCurrentTabIndex (0, false);
    auto* page = ui->findPanelById ("panel_main");
    ASSERT_NE (page, nullptr);

    // Pushed fully in (only the handle shows), half out and fully out.
    for (auto value : { 0.0, 0.5, 1.0 })
    {
        int drawbars = 0;

        for (auto* knob : ui->imgKnobs)
            if (knob->getComponentID().startsWith ("sld_db_"))
                knob->setValue (value, juce::dontSendNotification);

        auto picture = ui->createComponentSnapshot (ui->getLocalBounds());

        for (auto* knob : ui->imgKnobs)
        {
            if (! knob->getComponentID().startsWith ("sld_db_"))
                continue;

            ++drawbars;
            auto share = uiTest::drawnShare (picture, knob->getBounds());
            EXPECT_GT (share, 0.15f) << knob->getComponentID() << " at " << value;
        }

        EXPECT_EQ (drawbars, 38);
    }
}

// A text squeezed to fit its button or switch touches the edges or ends in
// "..." (an engine switch that read "CURR..."): every text of a page fits
// at the font it is drawn with, with room to spare.
TEST (MainLayout, ButtonAndSwitchTextsFitWithRoomToSpare)
{
    constexpr float buttonMargin = 4.0f;   // each side, inside a square button
    constexpr float switchMargin = 2.0f;   // each side, inside a rocker's half

    auto ui = buildMainLayout (true);
    int checked = 0;

    for (auto* panel : ui->panels)
    {
        for (auto* control : controlsOf (*panel))
        {
            const auto id = control->getComponentID();

            if (auto* button = dynamic_cast<TylSquareButton2*> (control))
            {
                if (button->getIcon().isValid())
                    continue;

                const juce::Font font (juce::jmax (0.6f * (float) button->getHeight(), 14.0f));

                for (auto& text : { button->getOffText(), button->getOnText() })
                {
                    EXPECT_LE (font.getStringWidthFloat (text), (float) button->getWidth() - 2.0f * buttonMargin)
                        << id << " \"" << text << "\" in " << button->getWidth() << " pixels";
                    ++checked;
                }
            }
            else if (auto* rocker = dynamic_cast<TylRockerSwitch*> (control))
            {
                const juce::Font font (juce::jmin (0.75f * (float) rocker->getHeight(), 15.0f));
                const float half = (float) (rocker->getBodyWidth() / 2);

                for (auto& text : { rocker->getOffLabel(), rocker->getOnLabel() })
                {
                    EXPECT_LE (font.getStringWidthFloat (text), half - 2.0f * switchMargin)
                        << id << " \"" << text << "\" in half of " << rocker->getBodyWidth() << " pixels";
                    ++checked;
                }
            }
        }
    }

    EXPECT_GT (checked, 60);
}

// A fader whose thumb fills its track shows no position: on every page each
// fader's thumb covers at most half its track and moves well between its
// minimum and its maximum.
TEST (MainLayout, EveryFaderShowsWhereItStands)
{
    constexpr float leastTravel = 40.0f;
    auto ui = buildMainLayout (true);
    int faders = 0;

    for (auto* panel : ui->panels)
    {
        for (auto* control : controlsOf (*panel))
        {
            auto* fader = dynamic_cast<TylCustomSlider*> (control);

            if (fader == nullptr)
                continue;

            ++faders;
            const auto id = fader->getComponentID();
            const bool upright = fader->getSliderStyle() == juce::Slider::LinearVertical;
            const float trackLength = (float) (upright ? fader->getHeight() : fader->getWidth());

            fader->setValue (fader->getMinimum(), juce::dontSendNotification);
            const auto atMinimum = fader->getThumbArea();
            fader->setValue (fader->getMaximum(), juce::dontSendNotification);
            const auto atMaximum = fader->getThumbArea();

            const float travel = upright ? atMinimum.getY() - atMaximum.getY() : atMaximum.getX() - atMinimum.getX();
            const float thumbLength = upright ? atMinimum.getHeight() : atMinimum.getWidth();

            EXPECT_GE (travel, leastTravel) << id << " " << fader->getBounds().toString();
            EXPECT_LE (thumbLength, 0.5f * trackLength) << id << " " << fader->getBounds().toString();

            // Drawn where it stands: the picture changes where the thumb moved.
            fader->setValue (fader->getMinimum(), juce::dontSendNotification);
            const auto low = fader->createComponentSnapshot (fader->getLocalBounds());
            fader->setValue (fader->getMaximum(), juce::dontSendNotification);
            const auto high = fader->createComponentSnapshot (fader->getLocalBounds());
            const auto top = atMaximum.getSmallestIntegerContainer().getCentre();
            EXPECT_NE (low.getPixelAt (top.x, top.y), high.getPixelAt (top.x, top.y)) << id;
        }
    }

    EXPECT_EQ (faders, 25);
}

// A menu that opens must show what it offers: every menu of the pages opens
// beside its icon and inside the page, in an opaque list whose items stand
// out from it; the help page's export menu, which has the room, opens right
// under its icon.
TEST (MainLayout, MenusOpenUnderTheirIconWithTheirItemsVisible)
{
    auto ui = buildMainLayout (true);
    int menus = 0;

    for (int index = 0; index < ui->panels.size(); ++index)
    {
        auto* panel = ui->panels[index];

        for (auto* control : controlsOf (*panel))
        {
            auto* menu = dynamic_cast<TylCustomComboBox*> (control);

            if (menu == nullptr || ! menu->isMenuMode())
                continue;

            ++menus;
            const auto id = menu->getComponentID();
            ui->tabs->setCurrentTabIndex (index, false);

            // The sub-preset menus are filled by the editor from their files.
            if (menu->getNumItems() == 0)
                for (auto* name : { "Small Hall", "Church" })
                    menu->addItem (name, menu->getNumItems() + 1, 0);

            menu->layoutItems();
            juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
            auto& list = menu->getListViewport();
            const auto listBounds = list.getBounds();

            EXPECT_TRUE (listBounds.expanded (1).intersects (menu->getBounds())) << id << " " << listBounds.toString();

            if (id == "cmb_Help_export")
            {
                EXPECT_EQ (listBounds.getX(), menu->getX());
                EXPECT_EQ (listBounds.getY(), menu->getBottom());
                uiTest::writeSnapshot (*ui, "MainLayout_help_export_menu_open");
            }

            EXPECT_TRUE (panel->getLocalBounds().contains (listBounds)) << id << " " << listBounds.toString();
            EXPECT_GT (listBounds.getHeight(), 0) << id;

            const auto background = menu->findColour (juce::ComboBox::backgroundColourId);
            const auto text = menu->findColour (juce::ComboBox::textColourId);
            EXPECT_TRUE (background.isOpaque()) << id;
            EXPECT_TRUE (text.isOpaque()) << id;
            EXPECT_GT (std::abs (text.getPerceivedBrightness() - background.getPerceivedBrightness()), 0.5f) << id;

            // The open list covers the page where it lies: its ground, not the page's.
            const auto open = ui->createComponentSnapshot (ui->getLocalBounds());
            const auto inside = listBounds.reduced (4).withWidth (12);   // left of the item texts
            int ground = 0;

            for (int y = inside.getY(); y < inside.getBottom(); ++y)
                for (int x = inside.getX(); x < inside.getRight(); ++x)
                    ground += open.getPixelAt (x, y) == background ? 1 : 0;

            EXPECT_EQ (ground, inside.getWidth() * inside.getHeight()) << id;
            EXPECT_GT (uiTest::countColours (open.getClippedImage (listBounds)), 4) << id << ": its items are drawn";

            menu->closeList();
            juce::Desktop::getInstance().getAnimator().cancelAllAnimations (true);
            uiTest::dispatchFor (300);
        }
    }

    EXPECT_GE (menus, 1);
}
