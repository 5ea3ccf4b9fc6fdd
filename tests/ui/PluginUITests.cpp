#include "ui/PluginUI.h"

#include "parameters/NamedResources.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/ControlTestSupport.h"
#include "ui/controls/TylRockerSwitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
// One panel of a 1024 x 768 UI holding the given Parameters.
juce::String onePanel (const juce::String& parameters, const juce::String& code = "TST")
{
    return "<Product Name=\"Test\" Code=\"" + code + "\" Width=\"1024\" Height=\"768\"><MainWindow>"
           "<Panel ID=\"panel_a\" Name=\"A\">" + parameters + "</Panel>"
           "</MainWindow></Product>";
}

struct Report
{
    juce::String code;
    juce::String id;
    double value;
};

struct RecordingUI
{
    explicit RecordingUI (const juce::String& layout, bool standalone = false,
                          PluginUI::ResourceLookup lookup = {})
    {
        ui.standaloneApplication = standalone;

        if (lookup)
            ui.resourceLookup = lookup;

        ui.setVisible (true);
        ui.parseLayout (layout);
        ui.onValueChanged = [this] (const juce::String& code, const juce::String& id, double value)
        {
            reports.push_back ({ code, id, value });
        };
    }

    template <typename ComponentType = juce::Component>
    ComponentType* find (const juce::String& id)
    {
        return dynamic_cast<ComponentType*> (ui.findComponentById (id));
    }

    PluginUI ui;
    std::vector<Report> reports;
};

// Embedded resources plus layouts that only the test knows.
PluginUI::ResourceLookup lookupWith (std::map<juce::String, std::string> extraResources)
{
    auto resources = std::make_shared<std::map<juce::String, std::string>> (std::move (extraResources));

    return [resources] (const char* name, int& size) -> const char*
    {
        auto found = resources->find (juce::String (name));

        if (found == resources->end())
            return getNamedResource (name, size);

        size = (int) found->second.size();
        return found->second.data();
    };
}

juce::String readFixture (const juce::String& name)
{
    return juce::File (MRV_TEST_DATA_DIR).getChildFile ("ui").getChildFile (name).loadFileAsString();
}

void releaseMouseOn (juce::Component& component)
{
    component.mouseUp (uiTest::mouseEventFor (component));
}

void pressAndRelease (juce::Component& component)
{
    component.mouseDown (uiTest::mouseEventFor (component));
    releaseMouseOn (component);
}

void clickAndDispatch (juce::Button& button)
{
    button.triggerClick();
    uiTest::dispatchFor (20);
}
}

//==============================================================================
TEST (PluginUIDocument, ForeignOrBrokenDocumentsBuildNothing)
{
    struct Case { const char* text; int width; int height; };

    const Case cases[] =
    {
        { "this is not XML", 0, 0 },
        { "<Layout Width=\"300\" Height=\"200\"><MainWindow><Panel ID=\"p\"/></MainWindow></Layout>", 0, 0 },
        { "<product Width=\"300\" Height=\"200\"/>", 300, 200 },   // any case; no MainWindow: only the size
        { "<Product><MainWindow><Panel ID=\"p\"></MainWindow></Product>", 0, 0 },
    };

    for (auto& c : cases)
    {
        PluginUI ui;
        ui.parseLayout (c.text);
        EXPECT_EQ (ui.panels.size(), 0) << c.text;
        EXPECT_EQ (ui.getWidth(), c.width) << c.text;
        EXPECT_EQ (ui.getHeight(), c.height) << c.text;
    }

    PluginUI defaults;
    defaults.parseLayout ("<Product><MainWindow/></Product>");
    EXPECT_EQ (defaults.getWidth(), 640);
    EXPECT_EQ (defaults.getHeight(), 480);
}

TEST (PluginUIDocument, ProductPanelsAndTabs)
{
    RecordingUI two (R"(<Product Name="Main" Code="MRV2" Width="1024" Height="768" Indent="4">
                          <mainwindow>
                            <Panel ID="panel_main" Name="MAIN" Color="0xFF000000" Background="star.png"/>
                            <panel ID="skipped: tag case differs"/>
                            <Other ID="skipped too"/>
                            <Panel ID="panel_programs" Name="PROGRAMS"/>
                          </mainwindow>
                          <MainWindow><Panel ID="second main window is ignored"/></MainWindow>
                        </Product>)");
    auto& ui = two.ui;

    EXPECT_EQ (ui.layoutCode, "MRV2");
    EXPECT_EQ (ui.layoutName, "Main");
    EXPECT_EQ (ui.getBounds(), juce::Rectangle<int> (0, 0, 1024, 768));
    ASSERT_EQ (ui.panels.size(), 2);
    EXPECT_EQ (ui.tabs->getTabNames(), juce::StringArray ({ "MAIN", "PROGRAMS" }));
    EXPECT_EQ (ui.tabs->getTabBarDepth(), 30);
    EXPECT_EQ (ui.panels[0]->getName(), "panel_main");
    EXPECT_EQ (ui.panels[0]->getDescription(), "Panel: MAIN");
    EXPECT_EQ (ui.tabs->getTabBackgroundColour (0).getARGB(), 0xFF000000u);
    EXPECT_EQ (ui.tabs->getTabBackgroundColour (1).getARGB(), 0xFF202020u);

    // The background image is the panel's first child, at its own size; the
    // default Background names no resource.
    ASSERT_EQ (ui.backgroundImages.size(), 1);
    EXPECT_EQ (ui.panels[0]->getChildComponent (0), ui.backgroundImages[0]);
    auto star = ui.backgroundImages[0]->getImage();
    EXPECT_EQ (ui.backgroundImages[0]->getBounds(), juce::Rectangle<int> (0, 0, star.getWidth(), star.getHeight()));

    // One panel hides the tab bar, whatever TabHeight says; TabHeight applies otherwise.
    RecordingUI one ("<Product TabHeight=\"40\"><MainWindow><Panel ID=\"only\"/></MainWindow></Product>");
    EXPECT_EQ (one.ui.tabs->getTabBarDepth(), 0);

    RecordingUI twoTabs ("<Product TabHeight=\"0\"><MainWindow><Panel ID=\"a\"/><Panel ID=\"b\"/></MainWindow></Product>");
    EXPECT_EQ (twoTabs.ui.tabs->getTabBarDepth(), 0);
}

TEST (PluginUIDocument, TheSettingsPanelExistsOnlyInTheStandaloneApplication)
{
    const juce::String layout = R"(<Product Width="1024" Height="768"><MainWindow>
          <Panel ID="panel_main" Name="MAIN"/>
          <Panel ID="panel_device_settings" Name="DEVICE SETTINGS" SpecialFunction="AudioMidiSettings"
                 WithCloseButton="true" ContentColor="0xFF323230" Color="0xFF000000">
            <Parameter ID="lbl_Settings" Type="Label"><Label/>SETTINGS</Parameter>
          </Panel>
          <Panel ID="panel_second_settings" Name="AGAIN" SpecialFunction="AudioMidiSettings">
            <Parameter ID="lbl_Skipped" Type="Label"><Label/>skipped</Parameter>
          </Panel>
        </MainWindow></Product>)";

    RecordingUI plugin (layout, false);
    EXPECT_EQ (plugin.ui.tabs->getTabNames(), juce::StringArray ({ "MAIN" }));
    EXPECT_EQ (plugin.ui.tabs->getTabBarDepth(), 0);   // one panel left
    EXPECT_EQ (plugin.ui.settingsComponent, nullptr);

    juce::Component* created = nullptr;
    PluginUI::createAudioMidiSettingsComponent = [&created]
    {
        auto component = std::make_unique<juce::Component>();
        created = component.get();
        return component;
    };

    RecordingUI standalone (layout, true);
    PluginUI::createAudioMidiSettingsComponent = nullptr;
    auto& ui = standalone.ui;

    EXPECT_EQ (ui.tabs->getTabNames(), juce::StringArray ({ "MAIN", "DEVICE SETTINGS", "AGAIN" }));
    ASSERT_NE (ui.settingsComponent, nullptr);
    EXPECT_EQ (ui.settingsComponent.get(), created);
    EXPECT_EQ (ui.settingsComponent->getWidth(), 1004);
    EXPECT_EQ (ui.settingsComponent->getHeight(), 690);
    EXPECT_EQ (ui.settingsViewport.getBounds(), juce::Rectangle<int> (10, 10, 1004, 748));
    EXPECT_EQ (ui.settingsViewport.getViewedComponent(), created);

    auto* close = standalone.find<juce::TextButton> ("btn_CloseAudioMidiSettingsPanel");
    ASSERT_NE (close, nullptr);
    EXPECT_EQ (close->getButtonText(), "CLOSE");
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (10, 10, 80, 30));
    EXPECT_TRUE (ui.textButtons.contains (close));

    // The first settings panel keeps its Parameters; a second one stays empty.
    EXPECT_NE (ui.findLabelById ("lbl_Settings"), nullptr);
    EXPECT_EQ (ui.findLabelById ("lbl_Skipped"), nullptr);

    clickAndDispatch (*close);
    ASSERT_EQ (standalone.reports.size(), 1u);
    EXPECT_EQ (standalone.reports[0].id, "btn_CloseAudioMidiSettingsPanel");
    EXPECT_EQ (standalone.reports[0].value, 0.0);
}

//==============================================================================
TEST (PluginUIPositions, ExpressionsFollowTheLastShownOrEvaluatedParameter)
{
    RecordingUI r (onePanel (R"(
        <Parameter ID="first"  Type="Label" PosX="last" PosY="last" Width="last+0" Height="last+0"><Label/></Parameter>
        <Parameter ID="a"      Type="Label" PosX="100" PosY="200" Width="50" Height="20"><Label/></Parameter>
        <Parameter ID="hidden" Type="Label" PosX="900" PosY="900" Width="9" Height="9"><Restriction ShowIf="iOS"/><Label/></Parameter>
        <Parameter ID="b"      Type="Label" PosX="last+32" PosY="last - 50" Width="last+0" Height="last"><Label/></Parameter>
        <Parameter ID="c"      Type="Label" PosX="right-74" PosY="bottom-25" Width="25%" Height="10 %"><Label/></Parameter>
        <Parameter ID="d"      Type="Label" PosX="center" PosY="center"><Label/></Parameter>
        <Parameter ID="e"      Type="Label" PosX=""><Label/></Parameter>
        <Parameter ID="unknown" Type="NoSuchType" PosX="300" PosY="310" Width="30" Height="31"><NoSuchType/></Parameter>
        <Parameter ID="f"      Type="Label" PosX="last" PosY="last" Width="last+0" Height="last+0"><Label/></Parameter>
        <Parameter ID="knob"   Type="ImgKnob" PosX="400" PosY="410" Width="40" Height="41"><ImgKnob KnobImage="absent.png"/></Parameter>
        <Parameter ID="g"      Type="Label" PosX="last" PosY="last" Width="last+0" Height="last+0"><Label/></Parameter>
        <Parameter ID="nochild" Type="Slider" PosX="500" PosY="510" Width="50" Height="51"/>
        <Parameter ID="h"      Type="Label" PosX="last" PosY="last" Width="last+0" Height="last+0"><Label/></Parameter>
    )"));

    struct Expected { const char* id; juce::Rectangle<int> bounds; };

    const Expected expected[] =
    {
        { "first", { 0, 0, 0, 0 } },            // nothing before it: last is 0
        { "a",     { 100, 200, 50, 20 } },
        { "b",     { 132, 150, 50, 0 } },       // the hidden Parameter did not move "last"
        { "c",     { 950, 743, 256, 10 } },
        { "d",     { 512, 384, 64, 32 } },      // absent sizes are 64 x 32
        { "e",     { 0, 5, 64, 32 } },          // a present but empty PosX is 0; absent PosY is 5
        { "f",     { 300, 310, 30, 31 } },      // an unknown type still moves "last"
        { "g",     { 400, 410, 40, 41 } },      // so does a control whose image is missing
        { "h",     { 500, 510, 50, 51 } },      // and one without its child element
    };

    for (auto& e : expected)
    {
        auto* label = r.ui.findLabelById (e.id);
        ASSERT_NE (label, nullptr) << e.id;
        EXPECT_EQ (label->getBounds(), e.bounds) << e.id;
    }

    EXPECT_EQ (r.ui.findLabelById ("hidden"), nullptr);
    EXPECT_EQ (r.ui.findComponentById ("unknown"), nullptr);
    EXPECT_TRUE (r.ui.layoutErrors.contains ("NoSuchType \"unknown\": there is no control of this type; nothing is built"))
        << r.ui.layoutErrors.joinIntoString ("\n");
    EXPECT_EQ (r.ui.findSliderById ("knob"), nullptr);
    EXPECT_EQ (r.ui.findSliderById ("nochild"), nullptr);
}

TEST (PluginUIPositions, LastCarriesOverFromOnePanelToTheNext)
{
    RecordingUI r (R"(<Product Width="800" Height="600"><MainWindow>
        <Panel ID="one"><Parameter ID="a" Type="Label" PosX="70" PosY="80" Width="90" Height="10"><Label/></Parameter></Panel>
        <Panel ID="two"><Parameter ID="b" Type="Label" PosX="last+5" PosY="last" Width="last+0" Height="last+1"><Label/></Parameter></Panel>
      </MainWindow></Product>)");

    ASSERT_NE (r.ui.findLabelById ("b"), nullptr);
    EXPECT_EQ (r.ui.findLabelById ("b")->getBounds(), juce::Rectangle<int> (75, 80, 90, 11));
}

TEST (PluginUIRestrictions, PlatformDecidesWhichControlsAreBuilt)
{
    const auto layout = onePanel (R"(
        <Parameter ID="everywhere"  Type="Label"><Restriction ShowIf="Windows Mac"/><Label/></Parameter>
        <Parameter ID="never"       Type="Label"><Restriction ShowIf="iOS"/><Label/></Parameter>
        <Parameter ID="neverEither" Type="Label"><Restriction ShowIf="Standalone" HideIf="Mac Windows"/><Label/></Parameter>
        <Parameter ID="standalone"  Type="Label"><restriction ShowIf="Standalone"/><Label/></Parameter>
        <Parameter ID="plugin"      Type="Label"><Restriction HideIf="Standalone"/><Label/></Parameter>
        <Parameter ID="blankFirst"  Type="Label"><Restriction ShowIf=" iOS"/><Label/></Parameter>
    )");

    RecordingUI standalone (layout, true);
    RecordingUI plugin (layout, false);

    struct Case { const char* id; bool inStandalone; bool inPlugin; };

    const Case cases[] =
    {
        { "everywhere",  true,  true },
        { "never",       false, false },
        { "neverEither", false, false },
        { "standalone",  true,  false },
        { "plugin",      false, true },
        { "blankFirst",  true,  true },
    };

    for (auto& c : cases)
    {
        EXPECT_EQ (standalone.ui.findLabelById (c.id) != nullptr, c.inStandalone) << c.id;
        EXPECT_EQ (plugin.ui.findLabelById (c.id) != nullptr, c.inPlugin) << c.id;
    }
}

//==============================================================================
TEST (PluginUIValueSyntax, BooleansIntegersNumbersAndColoursAsTheFrameworkReadsThem)
{
    struct BooleanCase { const char* text; bool clickable; };

    const BooleanCase booleans[] =
    {
        { "True", true }, { "true", true }, { "yes", true }, { "1", true }, { " Y", true },
        { "False", false }, { "no", false }, { "on", false }, { "", false },
    };

    for (auto& c : booleans)
    {
        RecordingUI r (onePanel (juce::String ("<Parameter ID=\"l\" Type=\"Label\"><Label Mouse=\"") + c.text + "\"/></Parameter>"));
        auto* label = r.ui.findLabelById ("l");
        ASSERT_NE (label, nullptr) << c.text;
        EXPECT_EQ (dynamic_cast<PluginUI::ClickableLabel*> (label) != nullptr, c.clickable) << c.text;
    }

    RecordingUI r (onePanel (R"(
        <Parameter ID="kbd" Type="Keyboard"><Keyboard Channel="3.7"/></Parameter>
        <Parameter ID="kbdText" Type="Keyboard"><Keyboard Channel="x"/></Parameter>
        <Parameter ID="sld" Type="Slider" Min="-1.5" Max="2.5e0" Default="0.25abc"><Slider/></Parameter>
        <Parameter ID="sldText" Type="Slider" Min="low" Max="high" Default="mid"><Slider/></Parameter>
        <Parameter ID="red" Type="Label"><Label Color="ffff0000"/></Parameter>
        <Parameter ID="clear" Type="Label"><Label Color="FF0000"/></Parameter>
    )"));

    EXPECT_EQ (r.ui.findKeyboardById ("kbd")->getMidiChannel(), 3);       // the leading integer
    EXPECT_EQ (r.ui.findKeyboardById ("kbdText")->getMidiChannel(), 1);   // 0, clamped to 1..16

    auto* slider = r.ui.findSliderById ("sld");
    EXPECT_EQ (slider->getMinimum(), -1.5);
    EXPECT_EQ (slider->getMaximum(), 2.5);
    EXPECT_EQ (slider->getValue(), 0.25);

    auto* textSlider = r.ui.findSliderById ("sldText");
    EXPECT_EQ (textSlider->getMinimum(), 0.0);
    EXPECT_EQ (textSlider->getValue(), 0.0);

    EXPECT_EQ (r.ui.findLabelById ("red")->findColour (juce::Label::textColourId).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (r.ui.findLabelById ("clear")->findColour (juce::Label::textColourId).getARGB(), 0x00FF0000u);
}

//==============================================================================
TEST (PluginUIControls, FrameworkTypesAreBuiltWithTheirCommonAttributes)
{
    RecordingUI r (onePanel (R"(
        <Parameter ID="sld_H" Label="Volume" Title="Main volume" Type="Slider" PosX="100" PosY="10" Width="200" Height="20"
                   Min="0" Max="10" Step="0.5" Default="4" UnknownAttribute="ignored">
          <Slider LabelWidth="30" ShowLabel="Left"/><Unknown/>
        </Parameter>
        <Parameter ID="sld_V" Label="Fader" Type="Slider" PosX="10" PosY="60" Width="20" Height="200"><Slider Orientation="Vertical"/></Parameter>
        <Parameter ID="sld_I" Type="Slider"><Slider Orientation="IncDec"/></Parameter>
        <Parameter ID="cmb_Mode" Label="Mode" Type="ComboBox" Default="2.9" HelpText="Choose a mode">
          <ComboBox Editable="TRUE"><Item ID="1" Text="One"/><Item ID="2" Text="Two"/><Other ID="3" Text="skipped"/></ComboBox>
        </Parameter>
        <Parameter ID="tgl" Label="Toggle" Type="ToggleButton" Default="1"/>
        <Parameter ID="rad_A" Label="A" Type="RadioButton" Default="1"><RadioButton GroupID="7" Edge="Left" OnColor="0xFFFF0000"/></Parameter>
        <Parameter ID="rad_B" Label="B" Type="RadioButton"><RadioButton GroupID="7" Edge="right" OffColor="0xFF000000"/></Parameter>
        <Parameter ID="btn_Go" Label="GO" Type="TextButton" Shadow="0x80000000,6,2,2"><TextButton Color="0xFF102030" AutoRepeat="true"/></Parameter>
        <Parameter ID="lbl_Text" Type="Label" Width="200" Height="30">
          <Label Style="bold italic" Justify="Center" Color="0xFF00FF00"/>
          	Hello	 world  </Parameter>
        <Parameter ID="txt_Name" Label="Name" Type="TextEditor" Width="200" Height="25">
          <TextEditor Multiline="false" MaxLength="8" InputRestriction="0123456789" TextColor="0xFF112233"/>12345</Parameter>
    )"));
    auto& ui = r.ui;

    auto* horizontal = ui.findSliderById ("sld_H");
    ASSERT_NE (horizontal, nullptr);
    EXPECT_EQ (horizontal->getName(), "Volume");
    EXPECT_EQ (horizontal->getTitle(), "Main volume");
    EXPECT_EQ (horizontal->getBounds(), juce::Rectangle<int> (130, 10, 170, 20));   // LabelWidth moves it right
    EXPECT_EQ (horizontal->getSliderStyle(), juce::Slider::LinearHorizontal);
    EXPECT_EQ (horizontal->getTextBoxPosition(), juce::Slider::TextBoxRight);
    EXPECT_EQ (horizontal->getInterval(), 0.5);
    EXPECT_EQ (horizontal->getValue(), 4.0);
    EXPECT_EQ (horizontal->getDoubleClickReturnValue(), 4.0);
    EXPECT_EQ (&horizontal->getLookAndFeel(), &ui.lookAndFeel);

    auto* vertical = ui.findSliderById ("sld_V");
    EXPECT_EQ (vertical->getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (vertical->getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_EQ (vertical->getBounds(), juce::Rectangle<int> (10, 60, 20, 200));
    EXPECT_EQ (vertical->getTitle(), "Fader");   // an empty Title takes the Label
    EXPECT_EQ (ui.findSliderById ("sld_I")->getSliderStyle(), juce::Slider::IncDecButtons);

    auto* combo = r.find<juce::ComboBox> ("cmb_Mode");
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (combo->getNumItems(), 2);
    EXPECT_EQ (combo->getSelectedId(), 2);              // Default truncated
    EXPECT_TRUE (combo->isTextEditable());
    EXPECT_EQ (combo->getTitle(), "Choose a mode");      // HelpText replaces the title

    auto* toggle = r.find<juce::ToggleButton> ("tgl");   // needs no child element
    ASSERT_NE (toggle, nullptr);
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_EQ (toggle->getButtonText(), "Toggle");
    EXPECT_TRUE (ui.switchButtons.contains (toggle));

    auto* radioA = r.find<juce::TextButton> ("rad_A");
    auto* radioB = r.find<juce::TextButton> ("rad_B");
    EXPECT_EQ (radioA->getRadioGroupId(), 7);
    EXPECT_TRUE (radioA->getToggleState());
    EXPECT_FALSE (radioA->isConnectedOnLeft());   // "Left" keeps the left edge free
    EXPECT_TRUE (radioA->isConnectedOnRight());
    EXPECT_TRUE (radioB->isConnectedOnLeft());
    EXPECT_FALSE (radioB->isConnectedOnRight());
    EXPECT_EQ (radioA->findColour (juce::TextButton::buttonOnColourId).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (radioB->findColour (juce::TextButton::textColourOffId), juce::Colour (0xFF000000).contrasting());

    auto* go = r.find<juce::TextButton> ("btn_Go");
    EXPECT_EQ (go->findColour (juce::TextButton::buttonColourId).getARGB(), 0xFF102030u);
    EXPECT_EQ (ui.shadowers.size(), 1);

    auto* label = ui.findLabelById ("lbl_Text");
    EXPECT_EQ (label->getText(), "Hello world");         // trimmed, tabs removed
    EXPECT_EQ (label->getName(), "lbl_Text");
    EXPECT_TRUE (label->getFont().isBold());
    EXPECT_TRUE (label->getFont().isItalic());
    EXPECT_EQ (label->getFont().getHeight(), 26.0f);      // height - 4
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centred));
    bool clicksOnLabel = true, clicksOnChildren = true;
    label->getInterceptsMouseClicks (clicksOnLabel, clicksOnChildren);
    EXPECT_FALSE (clicksOnLabel);
    EXPECT_EQ (dynamic_cast<PluginUI::ClickableLabel*> (label), nullptr);

    auto* editor = r.find<juce::TextEditor> ("txt_Name");
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), "12345");
    EXPECT_FALSE (editor->isMultiLine());
    EXPECT_FALSE (editor->getReturnKeyStartsNewLine());
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId).getARGB(), 0xFF112233u);
    EXPECT_EQ (editor->getFont().getHeight(), 20.0f);     // single line: 0.8 x height
}

TEST (PluginUIControls, CaptionsAttachAsTheTypeAndPlacementSay)
{
    RecordingUI r (onePanel (R"(
        <Parameter ID="unnamed_first" Type="Label"><Label/>first</Parameter>
        <Parameter ID="sld_H" Label="Horizontal" LabelColor="0xFF00FF00" LabelSize="12" Type="Slider"><Slider/></Parameter>
        <Parameter ID="sld_T" Label="Top" Type="Slider"><Slider ShowLabel="Top"/></Parameter>
        <Parameter ID="sld_V" Label="Vertical" Type="Slider"><Slider Orientation="Vertical" ShowLabel="Left"/></Parameter>
        <Parameter ID="cmb_Top" Label="Combo" Type="ComboBox"><ComboBox/></Parameter>
        <Parameter ID="cmb_Left" Label="Combo" Type="ComboBox"><ComboBox LabelPosition="Left"/></Parameter>
        <Parameter ID="ccb" Label="Custom" Type="CustomComboBox"><CustomComboBox/></Parameter>
        <Parameter ID="knob" Label="Knob" Type="CustomKnob"><CustomKnob/></Parameter>
        <Parameter ID="txt_NoLabel" Type="TextEditor"><TextEditor/></Parameter>
        <Parameter ID="sq_Plain" Label="SHOW ALL" Type="SquareButton"><SquareButton ButtonType="Momentary"/></Parameter>
        <Parameter ID="sq_Texts" Label="SHOW ALL" Type="SquareButton"><SquareButton TextOn="ON" TextOff="OFF"/></Parameter>
        <Parameter Type="Label"><Label/>unnamed</Parameter>
    )"));
    auto& ui = r.ui;

    struct Case { const char* id; bool expected; bool onLeft; };

    const Case cases[] =
    {
        { "sld_H",       true,  true },
        { "sld_T",       true,  false },
        { "sld_V",       true,  false },    // vertical sliders always carry it on top
        { "cmb_Top",     true,  false },
        { "cmb_Left",    true,  true },
        { "ccb",         true,  true },     // the custom combo box's default is the left
        { "knob",        true,  false },
        { "txt_NoLabel", false, false },
        { "sq_Plain",    false, false },    // the label is the button's own text
        { "sq_Texts",    true,  false },
    };

    for (auto& c : cases)
    {
        auto* caption = ui.findLabelById (juce::String ("label_for_") + c.id);
        ASSERT_EQ (caption != nullptr, c.expected) << c.id;

        if (caption == nullptr)
            continue;

        EXPECT_EQ (caption->getAttachedComponent(), ui.findComponentById (c.id)) << c.id;
        EXPECT_EQ (caption->isAttachedOnLeft(), c.onLeft) << c.id;
        EXPECT_TRUE (caption->getName().isEmpty()) << c.id;
    }

    auto* coloured = ui.findLabelById ("label_for_sld_H");
    EXPECT_EQ (coloured->getText(), "Horizontal");
    EXPECT_EQ (coloured->findColour (juce::Label::textColourId).getARGB(), 0xFF00FF00u);
    EXPECT_EQ (coloured->getFont().getHeight(), 12.0f);
    EXPECT_EQ (ui.findLabelById ("label_for_knob")->getJustificationType(), juce::Justification (juce::Justification::centred));

    auto* plain = r.find<juce::Button> ("sq_Plain");
    EXPECT_EQ (plain->getButtonText(), "SHOW ALL");

    // Captions count among the labels that number unnamed ones: 1 label + 8 captions before it.
    EXPECT_NE (ui.findLabelById ("_unnamed_label_9"), nullptr);
}

TEST (PluginUIControls, OwnTypesGoToTheirListsAndNeedTheirResources)
{
    RecordingUI r (onePanel (R"(
        <Parameter ID="grp" Label="Group" LabelColor="0xFFFF0000" Type="Group" Style="Custom" LabelPosition="Center" Shadow="0x80000000,6,2,2"/>
        <Parameter ID="knob" Type="ImgKnob" Width="64" Height="64"><ImgKnob KnobImage="star.png" Frames="4" Endless="1"/></Parameter>
        <Parameter ID="knobMissing" Type="ImgKnob"><ImgKnob KnobImage="missing.png"/></Parameter>
        <Parameter ID="imgbtn" Type="ImgButton"><ImgButton ButtonImage="star.png" ButtonType="Latch"/></Parameter>
        <Parameter ID="imgbtnLower" Type="ImgButton"><ImgButton ButtonImage="star.png" ButtonType="latch"/></Parameter>
        <Parameter ID="square" Type="SquareButton" Shadow="0x80000000,6,2,2"><SquareButton/></Parameter>
        <Parameter ID="svg" Type="SVGButton"><SVGButton ButtonType="latched"/></Parameter>
        <Parameter ID="single" Type="SingleImgButton"><SingleImgButton ButtonImage="star.png" Opacity="0.5"/></Parameter>
        <Parameter ID="fader" Type="ImgSlider" Height="200"><ImgSlider SliderImage="star.png"/></Parameter>
        <Parameter ID="cslider" Type="CustomSlider" Shadow="0x80000000,15,2,2"><CustomSlider/></Parameter>
        <Parameter ID="cknob" Type="CustomKnob" Width="300"><CustomKnob ShowTextBox="true"/></Parameter>
        <Parameter ID="ccb" Type="CustomComboBox" Default="2"><CustomComboBox><Item ID="1" Text="a"/><Item ID="2" Text="b"/></CustomComboBox></Parameter>
        <Parameter ID="pad" Type="PadXY"><PadXY KnobImage="star.png" ParameterID_X="x" ParameterID_Y="y"/></Parameter>
        <Parameter ID="needle" Type="NeedleVuMeter"><NeedleVuMeter NeedleImage="star.png" Frames="10"/></Parameter>
        <Parameter ID="kbd" Type="Keyboard" Width="300"><Keyboard StartNote="36" EndNote="96" VisibleNotes="10"/></Parameter>
        <Parameter ID="html" Type="HtmlView"><HtmlView src="pages/nothing.html"/></Parameter>
        <Parameter ID="web" Type="CustomWebBrowser"><CustomWebBrowser src="https://example.invalid/"/></Parameter>
        <Parameter ID="table" Type="TableList">
          <TableList RowHeight="24" AllowSelection="multi"><Column Title="Name" Width="120" Sortable="1"/><Column Title="Id"/><Row/></TableList>
        </Parameter>
        <Parameter ID="selector" Type="ImgSlideSelector"><ImgSlideSelector SlideImage="absent.png" Frames="4"/></Parameter>
        <Parameter ID="field" Type="TextField"><TextField/></Parameter>
        <Parameter ID="vu" Type="vuMeter"><vuMeter/></Parameter>
        <Parameter ID="vu3" Type="vuMeter3"><VUMETER3/></Parameter>
        <Parameter ID="anim" Type="ImgAnimation"><ImgAnimation AnimationImage="star.png" Frames="8"/></Parameter>
        <Parameter ID="menu" Type="SlideMenu"><SlideMenu><Item ID="1" Text="Load"/></SlideMenu></Parameter>
        <Parameter ID="rocker" Label="Power" Type="RockerSwitch" Default="1"><RockerSwitch/></Parameter>
        <Parameter ID="led" Type="LED"><LED Color="0xFF00FF00"/></Parameter>
        <Parameter ID="roller" Type="RollerBox" Default="20"><RollerBox><Item ID="1" Value="10" Text="ten"/><Item ID="2" Value="20" Text="twenty"/></RollerBox></Parameter>
        <Parameter ID="vuLower" Type="vumeter"><vumeter/></Parameter>
    )"));
    auto& ui = r.ui;

    EXPECT_EQ (ui.groups.size(), 1);
    EXPECT_EQ (ui.imgKnobs.size(), 1);          // the missing image builds nothing
    EXPECT_EQ (ui.imgButtons.size(), 2);
    EXPECT_EQ (ui.switchButtons.size(), 3);     // square, svg, rocker
    EXPECT_EQ (ui.singleImgButtons.size(), 1);
    EXPECT_EQ (ui.imgSliders.size(), 1);
    EXPECT_EQ (ui.sliders.size(), 2);           // custom slider and custom knob
    EXPECT_EQ (ui.customComboBoxes.size(), 1);
    EXPECT_EQ (ui.padXYs.size(), 1);
    EXPECT_EQ (ui.needleMeters.size(), 1);
    EXPECT_EQ (ui.keyboards.size(), 1);
    EXPECT_EQ (ui.htmlViews.size(), 1);
    EXPECT_EQ (ui.webBrowsers.size(), 1);
    EXPECT_EQ (ui.tableLists.size(), 1);
    EXPECT_EQ (ui.slideSelectors.size(), 1);    // created even without its image
    EXPECT_EQ (ui.textFields.size(), 1);
    EXPECT_EQ (ui.vuMeters.size(), 1);          // the Type is exact: "vumeter" names nothing
    EXPECT_EQ (ui.vuMeters3.size(), 1);         // the child element is found in any case
    EXPECT_EQ (ui.animations.size(), 1);
    EXPECT_EQ (ui.slideMenus.size(), 1);
    EXPECT_EQ (ui.leds.size(), 1);
    EXPECT_EQ (ui.rollerBoxes.size(), 1);
    EXPECT_EQ (ui.shadowers.size(), 2);         // the Group ignores its Shadow

    auto* group = ui.groups[0];
    EXPECT_EQ (group->getText(), "Group");
    EXPECT_EQ (group->getStyle(), TylCustomGroupComponent::Style::filled);   // "Custom" draws the filled style
    EXPECT_EQ (group->getTextLabelPosition().getFlags(), juce::Justification::horizontallyCentred);
    EXPECT_EQ (group->findColour (juce::GroupComponent::outlineColourId), juce::Colour (0xFFFF0000).darker (0.8f));

    // Latching only for the exact "Latch" (image and square buttons) or any
    // "latch..." (SVG buttons).
    EXPECT_TRUE (ui.imgButtons[0]->getClickingTogglesState());
    EXPECT_FALSE (ui.imgButtons[1]->getClickingTogglesState());
    EXPECT_TRUE (r.find<juce::Button> ("square")->getClickingTogglesState());   // "Latch" is the default
    EXPECT_TRUE (r.find<juce::Button> ("svg")->getClickingTogglesState());

    EXPECT_FALSE (ui.imgKnobs[0]->getRotaryParameters().stopAtEnd);   // Endless
    EXPECT_EQ (ui.singleImgButtons[0]->getAlpha(), 128.0f / 255.0f);   // kept as a byte
    EXPECT_EQ (r.find<juce::Slider> ("cknob")->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_EQ (ui.customComboBoxes[0]->selectedId, 2);
    EXPECT_EQ (ui.customComboBoxes[0]->getText(), "b");
    EXPECT_EQ (ui.padXYs[0]->getX01(), 0.5f);
    EXPECT_EQ (ui.padXYs[0]->getY01(), 0.5f);

    auto* keyboard = ui.findKeyboardById ("kbd");
    EXPECT_EQ (keyboard->getRangeStart(), 36);
    EXPECT_EQ (keyboard->getRangeEnd(), 96);
    EXPECT_EQ (keyboard->getKeyWidth(), 30.0f);
    EXPECT_EQ (keyboard->getLowestVisibleKey(), 60);

    auto* list = ui.findTableListById ("table");
    EXPECT_EQ (list->table.getHeader().getNumColumns (false), 2);
    EXPECT_EQ (list->table.getHeader().getColumnName (1), "Name");
    EXPECT_EQ (list->table.getRowHeight(), 24);
    EXPECT_EQ (list->getSelectionMode(), 2);

    EXPECT_FALSE (ui.slideMenus[0]->isVisible());
    EXPECT_EQ (ui.slideMenus[0]->getBounds(), ui.getLocalBounds());
    EXPECT_EQ (ui.slideMenus[0]->getNumItems(), 1);

    auto* rocker = r.find<TylRockerSwitch> ("rocker");
    EXPECT_TRUE (rocker->getToggleState());
    EXPECT_EQ (rocker->getShownPosition(), 1.0f);     // on at once, without the click's travel
    EXPECT_EQ (rocker->getOnLabel(), "ON");
    EXPECT_NE (ui.findLabelById ("label_for_rocker"), nullptr);

    EXPECT_EQ (ui.rollerBoxes[0]->getSelectedText(), "twenty");   // the item whose Value is Default
}

//==============================================================================
TEST (PluginUIReports, EachUserChangeReportsItsIdAndValueOnce)
{
    RecordingUI r (onePanel (R"(
        <Parameter ID="sld_Volume" Type="Slider"><Slider/></Parameter>
        <Parameter ID="knob" Type="ImgKnob"><ImgKnob KnobImage="star.png"/></Parameter>
        <Parameter ID="btn_Latch" Type="SquareButton"><SquareButton ButtonType="Latch"/></Parameter>
        <Parameter ID="btn_Push" Type="SquareButton"><SquareButton ButtonType="Momentary"/></Parameter>
        <Parameter ID="btn_Text" Label="GO" Type="TextButton"><TextButton/></Parameter>
        <Parameter ID="btn_Single" Type="SingleImgButton"><SingleImgButton ButtonImage="star.png"/></Parameter>
        <Parameter ID="tgl" Type="ToggleButton"/>
        <Parameter ID="rocker" Type="RockerSwitch"><RockerSwitch/></Parameter>
        <Parameter ID="cmb" Type="ComboBox"><ComboBox><Item ID="1" Text="a"/><Item ID="2" Text="b"/></ComboBox></Parameter>
        <Parameter ID="ccb" Type="CustomComboBox"><CustomComboBox><Item ID="5" Text="e"/><Item ID="6" Text="f"/></CustomComboBox></Parameter>
        <Parameter ID="roller" Type="RollerBox"><RollerBox><Item Value="10" Text="ten"/><Item Value="20" Text="twenty"/></RollerBox></Parameter>
        <Parameter ID="link" Type="Label"><Label Mouse="true"/>click me</Parameter>
        <Parameter Type="Label"><Label Mouse="true"/>unnamed</Parameter>
    )", "MRV2"));
    auto& ui = r.ui;

    struct Step
    {
        std::function<void()> action;
        const char* id;
        double value;
    };

    const Step steps[] =
    {
        { [&] { ui.findSliderById ("sld_Volume")->setValue (0.7, juce::sendNotificationSync); }, "sld_Volume", 0.7 },
        { [&] { ui.findSliderById ("knob")->setValue (0.25, juce::sendNotificationSync); },     "knob",       0.25 },
        { [&] { clickAndDispatch (*r.find<juce::Button> ("btn_Latch")); },                    "btn_Latch",  1.0 },
        { [&] { clickAndDispatch (*r.find<juce::Button> ("btn_Latch")); },                    "btn_Latch",  0.0 },
        { [&] { clickAndDispatch (*r.find<juce::Button> ("btn_Push")); },                     "btn_Push",   0.0 },
        { [&] { clickAndDispatch (*r.find<juce::Button> ("btn_Text")); },                     "btn_Text",   0.0 },
        { [&] { releaseMouseOn (*r.find ("btn_Single")); },                                    "btn_Single", 0.0 },
        { [&] { clickAndDispatch (*r.find<juce::Button> ("tgl")); },                          "tgl",        1.0 },
        { [&] { clickAndDispatch (*r.find<juce::Button> ("rocker")); },                       "rocker",     1.0 },
        { [&] { r.find<juce::ComboBox> ("cmb")->setSelectedId (2, juce::sendNotificationSync); },  "cmb",   2.0 },
        { [&] { releaseMouseOn (*r.find<TylCustomComboBox> ("ccb")->getItem (1)); },          "ccb",   6.0 },
        { [&] { pressAndRelease (*r.find ("roller")); },                                       "roller",     20.0 },
        { [&] { releaseMouseOn (*ui.findLabelById ("link")); }, "link", 0.0 },
        // Numbered after the slider's and the combo box's captions and "link".
        { [&] { releaseMouseOn (*ui.findLabelById ("_unnamed_label_3")); },
          "_unnamed_label_3", 0.0 },
    };

    for (auto& step : steps)
    {
        r.reports.clear();
        step.action();

        ASSERT_EQ (r.reports.size(), 1u) << step.id;
        EXPECT_EQ (r.reports[0].code, "MRV2") << step.id;
        EXPECT_EQ (r.reports[0].id, step.id);
        EXPECT_DOUBLE_EQ (r.reports[0].value, step.value) << step.id;
    }

    // Without a callback, changes go nowhere and nothing fails.
    ui.onValueChanged = nullptr;
    ui.findSliderById ("sld_Volume")->setValue (0.1, juce::sendNotificationSync);
    clickAndDispatch (*r.find<juce::Button> ("btn_Push"));
}

TEST (PluginUIReports, SlideSelectorPagesReportTheirValues)
{
    RecordingUI r (onePanel (R"(<Parameter ID="sel" Type="ImgSlideSelector" Min="0" Max="3">
                                  <ImgSlideSelector Frames="4"/></Parameter>)"));
    auto* selector = r.find<TylImageSlideSelector> ("sel");
    ASSERT_NE (selector, nullptr);

    for (int page : { 1, 2, 3, 0 })
        selector->onPageChanged (page);

    ASSERT_EQ (r.reports.size(), 4u);
    EXPECT_EQ (r.reports[0].value, 1.0);
    EXPECT_EQ (r.reports[1].value, 2.0);
    EXPECT_EQ (r.reports[2].value, 3.0);
    EXPECT_EQ (r.reports[3].value, 0.0);
}

TEST (PluginUIReports, MomentaryButtonsWithHelpTextShowTheBubbleFirst)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "the help bubble is a desktop window: run under Xvfb";

    RecordingUI r (onePanel (R"(<Parameter ID="btn_Help" Type="SquareButton" HelpText="Stores the program">
                                  <SquareButton ButtonType="Momentary"/></Parameter>)"));
    auto* button = r.find<juce::Button> ("btn_Help");
    EXPECT_EQ (button->getTitle(), "Stores the program");

    clickAndDispatch (*button);
    ASSERT_NE (r.ui.helpBubble, nullptr);
    EXPECT_EQ (r.ui.helpBubble->getTitle(), "Stores the program");
    ASSERT_EQ (r.reports.size(), 1u);
    EXPECT_EQ (r.reports[0].id, "btn_Help");

    auto* firstBubble = r.ui.helpBubble.get();
    clickAndDispatch (*button);
    EXPECT_NE (r.ui.helpBubble.get(), firstBubble);   // one bubble at a time
    EXPECT_EQ (r.reports.size(), 2u);
}

TEST (PluginUIReports, DragsOfKnobsFadersAndPadsAreBracketedByTheirGestures)
{
    controlTest::LayoutInWindow layout (R"(
        <Parameter ID="sld_CustomKnob" Type="CustomKnob" PosX="10" PosY="10" Width="60" Height="60" Default="0.5"><CustomKnob/></Parameter>
        <Parameter ID="sld_CustomSlider" Type="CustomSlider" PosX="90" PosY="10" Width="200" Height="24" Default="0.5"><CustomSlider/></Parameter>
        <Parameter ID="sld_Slider" Type="Slider" PosX="90" PosY="50" Width="200" Height="24" Default="0.5"><Slider/></Parameter>
        <Parameter ID="sld_Drawbar" Type="ImgKnob" PosX="10" PosY="90" Width="23" Height="130" Default="0.5">
          <ImgKnob KnobImage="strip.png" Frames="9" Action="Reversed"/></Parameter>
        <Parameter ID="sld_Swell" Type="ImgSlider" PosX="50" PosY="90" Width="40" Height="150" Default="0.5">
          <ImgSlider SliderImage="thumb.png"/></Parameter>
        <Parameter ID="pad" Type="PadXY" PosX="120" PosY="90" Width="210" Height="110">
          <PadXY KnobImage="padknob.png" ParameterID_X="sld_X" ParameterID_Y="sld_Y"/></Parameter>
    )", { { "strip_png", controlTest::numberedStrip (23, 130, 9) },
          { "thumb_png", controlTest::solid (40, 30, juce::Colours::white) },
          { "padknob_png", controlTest::solid (20, 20, juce::Colours::red) } });
    SKIP_WITHOUT_WINDOW (layout);

    layout.ui.onChangeGesture = [&layout] (const juce::String&, const juce::String& id, bool starting)
    {
        layout.reports.push_back ({ (starting ? "begin " : "end ") + id, 0.0 });
    };

    struct Drag { const char* control; juce::Point<float> by; juce::StringArray ids; };

    const Drag drags[] =
    {
        { "sld_CustomKnob",   { 0.0f, -40.0f }, { "sld_CustomKnob" } },
        { "sld_CustomSlider", { 40.0f, 0.0f },  { "sld_CustomSlider" } },
        { "sld_Slider",       { 40.0f, 0.0f },  { "sld_Slider" } },
        { "sld_Drawbar",      { 0.0f, 40.0f },  { "sld_Drawbar" } },
        { "sld_Swell",        { 0.0f, -40.0f }, { "sld_Swell" } },
        { "pad",              { 30.0f, 20.0f }, { "sld_X", "sld_Y" } },   // one drag, two parameters
    };

    auto& mouse = layout.mouse();

    for (auto& drag : drags)
    {
        SCOPED_TRACE (drag.control);
        layout.reports.clear();

        const auto from = layout.centreOf (drag.control);
        mouse.press (from);
        mouse.dragTo (from + drag.by * 0.5f);
        mouse.dragTo (from + drag.by);
        mouse.release (from + drag.by);

        // The begins first, then the values, then the ends, in the ids' order.
        const auto count = drag.ids.size();
        ASSERT_GT (layout.reports.size(), (size_t) (2 * count));

        for (int i = 0; i < count; ++i)
        {
            EXPECT_EQ (layout.reports[(size_t) i].id, "begin " + drag.ids[i]);
            EXPECT_EQ (layout.reports[layout.reports.size() - (size_t) (count - i)].id, "end " + drag.ids[i]);
        }

        for (size_t r = (size_t) count; r < layout.reports.size() - (size_t) count; ++r)
            EXPECT_TRUE (drag.ids.contains (layout.reports[r].id)) << layout.reports[r].id;
    }
}

//==============================================================================
TEST (PluginUISetParameterValue, WritesEveryKindWithoutReporting)
{
    RecordingUI r (onePanel (R"(
        <Parameter ID="btn_Shared" Type="ImgButton"><ImgButton ButtonImage="star.png" ButtonType="Latch"/></Parameter>
        <Parameter ID="btn_Shared" Label="Shared" Type="TextButton"><TextButton/></Parameter>
        <Parameter ID="sld" Type="Slider" Max="10"><Slider/></Parameter>
        <Parameter ID="cmb" Type="ComboBox"><ComboBox><Item ID="1" Text="a"/><Item ID="2" Text="b"/><Item ID="3" Text="c"/></ComboBox></Parameter>
        <Parameter ID="ccb" Type="CustomComboBox" Default="1"><CustomComboBox><Item ID="1" Text="a"/><Item ID="2" Text="b"/></CustomComboBox></Parameter>
        <Parameter ID="needle" Type="NeedleVuMeter"><NeedleVuMeter NeedleImage="star.png" Frames="10"/></Parameter>
        <Parameter ID="sel" Type="ImgSlideSelector" Min="0" Max="3"><ImgSlideSelector Frames="4"/></Parameter>
        <Parameter ID="anim" Type="ImgAnimation"><ImgAnimation AnimationImage="star.png" Frames="5"/></Parameter>
        <Parameter ID="vu" Type="vuMeter"><vuMeter dbMin="-60" dbMax="0"/></Parameter>
        <Parameter ID="vuLinear" Type="vuMeter"><vuMeter LinearScale="1"/></Parameter>
        <Parameter ID="vu3" Type="vuMeter3"><vuMeter3/></Parameter>
        <Parameter ID="led" Type="LED"><LED/></Parameter>
        <Parameter ID="roller" Type="RollerBox"><RollerBox><Item Value="1" Text="first one"/><Item Value="1" Text="second one"/><Item Value="2" Text="two"/></RollerBox></Parameter>
    )"));
    auto& ui = r.ui;

    auto* imageButton = ui.imgButtons[0];
    auto* textButton = ui.textButtons[0];
    auto* combo = r.find<juce::ComboBox> ("cmb");
    auto* custom = ui.customComboBoxes[0];
    auto* needle = ui.needleMeters[0];
    auto* selector = ui.slideSelectors[0];
    auto* animation = ui.animations[0];
    auto* roller = ui.rollerBoxes[0];

    struct Case { const char* id; double value; std::function<void()> check; };

    const Case cases[] =
    {
        { "btn_Shared", 0.5,  [&] { EXPECT_TRUE (imageButton->getToggleState()); EXPECT_TRUE (textButton->getToggleState()); } },
        { "btn_Shared", 0.0,  [&] { EXPECT_FALSE (imageButton->getToggleState()); EXPECT_FALSE (textButton->getToggleState()); } },
        { "btn_Shared", 1.0,  [&] { EXPECT_TRUE (imageButton->getToggleState()); } },
        { "btn_Shared", -1.0, [&] { EXPECT_FALSE (imageButton->getToggleState()); } },
        { "sld",        7.5,  [&] { EXPECT_EQ (ui.findSliderById ("sld")->getValue(), 7.5); } },
        { "cmb",        2.9,  [&] { EXPECT_EQ (combo->getSelectedId(), 2); } },
        { "ccb",        2.0,  [&] { EXPECT_EQ (custom->getText(), "b"); } },
        { "ccb",        9.0,  [&] { EXPECT_EQ (custom->getText(), "b"); } },        // no such item: the text stays
        { "needle",     0.5,  [&] { EXPECT_EQ (needle->getFrame(), 4); } },
        { "needle",     2.0,  [&] { EXPECT_EQ (needle->getFrame(), 9); } },         // never past the strip
        { "sel",        2.0,  [&] { EXPECT_EQ (selector->getCurrentPage(), 2); } },
        { "anim",       0.5,  [&] { EXPECT_EQ (animation->getFrame(), 2); } },
        { "anim",       2.0,  [&] { EXPECT_EQ (animation->getFrame(), 4); EXPECT_EQ (animation->getLastValue(), 2.0f); } },
        { "anim",       -1.0, [&] { EXPECT_EQ (animation->getFrame(), 0); } },
        { "vu",         0.1,  [&] { EXPECT_NEAR (ui.vuMeters[0]->getLevel(), 40.0 / 60.0, 1.0e-6); } },
        { "vu",         0.0,  [&] { EXPECT_EQ (ui.vuMeters[0]->getLevel(), 0.0f); } },
        { "vu",         -1.0, [&] { EXPECT_EQ (ui.vuMeters[0]->getLevel(), 0.0f); } },
        { "vuLinear",   0.3,  [&] { EXPECT_NEAR (ui.vuMeters[1]->getLevel(), 0.3, 1.0e-6); } },
        { "vuLinear",   2.0,  [&] { EXPECT_EQ (ui.vuMeters[1]->getLevel(), 1.0f); } },
        { "vu3",        1.0,  [&] { EXPECT_NEAR (ui.vuMeters3[0]->getLevel(), 64.0 / 70.0, 1.0e-6); } },   // 0 dB of -64..6
        { "led",        0.1,  [&] { EXPECT_NEAR (ui.leds[0]->getBrightness(), 0.4, 1.0e-6); } },
        { "led",        3.0,  [&] { EXPECT_EQ (ui.leds[0]->getBrightness(), 1.0f); } },
        { "roller",     1.0,  [&] { EXPECT_EQ (roller->getSelectedText(), "second one"); } },  // the last item with that Value
        { "roller",     2.7,  [&] { EXPECT_EQ (roller->getSelectedText(), "two"); } },
        { "nobody",     1.0,  [&] {} },
    };

    for (auto& c : cases)
    {
        ui.setParameterValue (c.id, c.value);
        c.check();
    }

    // Values from outside may be anything; none of them is reported or breaks a control.
    for (auto value : { std::nan (""), 1.0e300, -1.0e300 })
        for (auto* id : { "btn_Shared", "sld", "cmb", "ccb", "needle", "sel", "anim", "vu", "vu3", "led", "roller" })
            ui.setParameterValue (id, value);

    EXPECT_FALSE (std::isnan (ui.findSliderById ("sld")->getValue()));
    EXPECT_TRUE (r.reports.empty());
}

//==============================================================================
TEST (PluginUILookups, FindControlsPanelsAndTabsById)
{
    RecordingUI r (R"(<Product Width="640" Height="480"><MainWindow>
        <Panel ID="panel_main" Name="MAIN">
          <Parameter ID="shared" Type="ImgKnob"><ImgKnob KnobImage="star.png"/></Parameter>
          <Parameter ID="shared" Type="Slider"><Slider/></Parameter>
          <Parameter ID="fader" Type="ImgSlider"><ImgSlider SliderImage="star.png"/></Parameter>
        </Panel>
        <Panel ID="panel_help" Name="HELP">
          <Parameter ID="kbd" Type="Keyboard"><Keyboard/></Parameter>
          <Parameter ID="tbl" Type="TableList"><TableList/></Parameter>
          <Parameter ID="cmb" Label="Choice" Type="ComboBox"><ComboBox/></Parameter>
        </Panel>
      </MainWindow></Product>)");
    auto& ui = r.ui;

    // Sliders before ImgKnobs, then ImgSliders.
    EXPECT_EQ (ui.findSliderById ("shared"), ui.sliders[0]);
    EXPECT_EQ (ui.findSliderById ("fader"), ui.imgSliders[0]);
    EXPECT_EQ (ui.findSliderById ("cmb"), nullptr);
    EXPECT_EQ (ui.findKeyboardById ("kbd"), ui.keyboards[0]);
    EXPECT_EQ (ui.findTableListById ("tbl"), ui.tableLists[0]);
    EXPECT_EQ (ui.findLabelById ("label_for_cmb")->getText(), "Choice");
    EXPECT_EQ (ui.findComponentById ("cmb"), ui.comboBoxes[0]);
    EXPECT_EQ (ui.findComponentById ("missing"), nullptr);

    auto* helpPanel = ui.findPanelById ("panel_help");
    ASSERT_EQ (helpPanel, ui.panels[1]);
    EXPECT_EQ (ui.getTabContentByName ("HELP"), helpPanel);
    EXPECT_EQ (ui.getTabContentByName ("help"), nullptr);
    EXPECT_EQ (ui.getPanels(), juce::Array<juce::Component*> ({ ui.panels[0], ui.panels[1] }));
    EXPECT_EQ (findComponentByIdIn (&ui, "cmb", helpPanel, 0), ui.comboBoxes[0]);
    EXPECT_EQ (findComponentByIdIn (&ui, "cmb", ui.panels[0], 0), nullptr);

    std::vector<int> tabChanges;
    ui.onTabChanged = [&tabChanges] (int index) { tabChanges.push_back (index); };

    ui.selectTabByName ("HELP");
    ui.selectTabByName ("HELP");        // already current: nothing
    ui.selectTabByName ("NOWHERE");     // no such tab: nothing
    ui.selectPanelById ("panel_main");
    ui.selectPanelById ("panel_none");

    EXPECT_EQ (tabChanges, (std::vector<int> { 1, 0 }));
    EXPECT_EQ (ui.tabs->getCurrentTabIndex(), 0);

    ui.setTabBarDepth (0);
    EXPECT_EQ (ui.tabs->getTabBarDepth(), 0);
}

TEST (PluginUIKeyboard, NotesReachTheOwnerUnlessSuppressed)
{
    RecordingUI r (onePanel (R"(<Parameter ID="kbd" Type="Keyboard"><Keyboard Channel="3"/></Parameter>)"));
    auto& ui = r.ui;

    auto* keyboard = ui.findKeyboardById ("kbd");
    EXPECT_EQ (keyboard->getMidiChannel(), 3);
    EXPECT_EQ (keyboard->getMidiChannelsToDisplay(), 1 << 2);

    std::vector<juce::MidiMessage> messages;
    ui.onKeyboardMidi = [&messages] (const juce::MidiMessage& m) { messages.push_back (m); };

    ui.keyboardState.noteOn (2, 60, 1.0f);
    ui.keyboardState.noteOff (2, 60, 0.5f);
    ui.keyboardState.noteOn (16, 127, 0.0f);

    ASSERT_EQ (messages.size(), 3u);
    EXPECT_EQ (messages[0].getRawData()[0], 0x91);
    EXPECT_EQ (messages[0].getRawData()[1], 60);
    EXPECT_EQ (messages[0].getRawData()[2], 127);
    EXPECT_EQ (messages[1].getRawData()[0], 0x81);
    EXPECT_EQ (messages[1].getRawData()[2], 64);       // 0.5 x 127 rounded
    EXPECT_EQ (messages[2].getRawData()[0], 0x9F);
    EXPECT_EQ (messages[2].getRawData()[1], 127);
    EXPECT_EQ (messages[2].getRawData()[2], 0);

    messages.clear();
    ui.suppressKeyboardMidi = true;
    ui.keyboardState.noteOn (3, 64, 1.0f);
    EXPECT_TRUE (messages.empty());
    EXPECT_TRUE (ui.keyboardState.isNoteOn (3, 64));   // still shown
}

//==============================================================================
TEST (PluginUIInclude, NestedLayoutsReportWithTheirOwnCode)
{
    auto lookup = lookupWith ({
        { "Inner_xml", onePanel (R"(<Parameter ID="inner_knob" Type="Slider"><Slider/></Parameter>
                                    <Parameter ID="inner_led" Type="LED" Width="0"><LED/></Parameter>)", "INNER").toStdString() },
        { "Loop_xml",  onePanel (R"(<Parameter ID="again" Type="Include"><Include File="Loop.xml"/></Parameter>
                                    <Parameter ID="loop_label" Type="Label"><Label/></Parameter>)", "LOOP").toStdString() },
    });

    RecordingUI r (onePanel (R"(
        <Parameter ID="ignored_id" Type="Include" PosX="10" PosY="20" Width="300" Height="200"><Include File="Inner.xml"/></Parameter>
        <Parameter ID="empty" Type="Include"><Include File=""/></Parameter>
        <Parameter ID="absent" Type="Include"><Include File="Absent.xml"/></Parameter>
        <Parameter ID="loop" Type="Include"><Include File="Loop.xml"/></Parameter>
    )", "OUTER"), false, lookup);
    auto& ui = r.ui;

    ASSERT_EQ (ui.includes.size(), 2);
    auto* inner = ui.includes[0];
    EXPECT_EQ (inner->getComponentID(), "Test");           // the included layout's own Name
    EXPECT_EQ (inner->getBounds(), juce::Rectangle<int> (10, 20, 300, 200));
    EXPECT_EQ (inner->layoutCode, "INNER");

    auto* nestedSlider = inner->findSliderById ("inner_knob");
    ASSERT_NE (nestedSlider, nullptr);
    nestedSlider->setValue (0.5, juce::sendNotificationSync);

    ASSERT_EQ (r.reports.size(), 1u);
    EXPECT_EQ (r.reports[0].code, "INNER");
    EXPECT_EQ (r.reports[0].id, "inner_knob");
    EXPECT_EQ (r.reports[0].value, 0.5);

    // Values written to the outer UI reach the nested one, without reports.
    ui.setParameterValue ("inner_knob", 0.25);
    EXPECT_EQ (nestedSlider->getValue(), 0.25);
    EXPECT_EQ (r.reports.size(), 1u);

    // The nested layout's faults are listed under the Include that brought it in.
    EXPECT_EQ (ui.layoutErrors, juce::StringArray ("Include \"ignored_id\": LED \"inner_led\": size 0 x 32 is empty"));

    // A layout that includes itself is nested once, not without end.
    auto* loop = ui.includes[1];
    EXPECT_EQ (loop->layoutCode, "LOOP");
    EXPECT_EQ (loop->includes.size(), 0);
    EXPECT_NE (loop->findLabelById ("loop_label"), nullptr);
}

//==============================================================================
TEST (PluginUISnapshot, TestLayoutDrawsItsControls)
{
    RecordingUI r (readFixture ("SnapshotLayout.xml"));
    ASSERT_EQ (r.ui.panels.size(), 1);
    EXPECT_EQ (r.ui.tabs->getBounds(), r.ui.getLocalBounds());

    auto file = uiTest::writeSnapshot (r.ui, "PluginUI_SnapshotLayout");
    auto image = juce::ImageFileFormat::loadFrom (file);

    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 640);
    EXPECT_EQ (image.getHeight(), 400);
    EXPECT_GT (uiTest::countColours (image), 20);
}
