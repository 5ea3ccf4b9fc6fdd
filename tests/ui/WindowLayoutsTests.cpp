// The three embedded window layouts: the keyboard, welcome and network
// windows, each one page with the controls the editor finds by id, in their
// places, built without layout faults.

#include "ui/ComponentWithXMLContent.h"

#include "ui/controls/MidiKeyboardWithOverlays.h"
#include "ui/controls/SingleFrameImgButton.h"
#include "ui/controls/TylHtmlTextEdit.h"
#include "ui/controls/TylRockerSwitch.h"
#include "ui/controls/TylSquareButton2.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
struct ExpectedControl
{
    const char* id;
    std::function<bool (juce::Component*)> isOfType;
    juce::Rectangle<int> bounds;
};

template <typename Control>
std::function<bool (juce::Component*)> typeIs()
{
    return [] (juce::Component* c) { return dynamic_cast<Control*> (c) != nullptr; };
}

struct ExpectedWindow
{
    const char* layout;
    int width, height;
    const char* panelId;
    const char* tabName;
    juce::uint32 colour;
    std::vector<ExpectedControl> controls;
};

const std::vector<ExpectedWindow>& windows()
{
    static const std::vector<ExpectedWindow> expected {
        { "KeyboardWindow.xml", 950, 365, "panel_keyboard", "KEYBOARD", 0xFF000000, { { "btn_Keyboard_close", typeIs<SingleFrameImgButton>(), { 900, 5, 40, 40 } }, { "btn_Keyboard_ShowAll", typeIs<TylSquareButton2>(), { 10, 15, 120, 30 } }, { "btn_Keyboard_ShowSmall", typeIs<TylSquareButton2>(), { 160, 15, 120, 30 } }, { "btn_Keyboard_Select", typeIs<TylRockerSwitch>(), { 290, 15, 120, 30 } }, { "lbl_Chord", typeIs<juce::Label>(), { 450, 15, 200, 30 } }, { "kbd_Upper", typeIs<MidiKeyboardWithOverlays>(), { 0, 70, 950, 140 } }, { "kbd_Lower", typeIs<MidiKeyboardWithOverlays>(), { 0, 220, 950, 140 } }, { "kbd_Small", typeIs<MidiKeyboardWithOverlays>(), { 0, 70, 950, 290 } } } },
        { "WelcomeWindow.xml", 1024, 768, "panel_welcome", "WELCOME", 0xFF000000, { { "btn_Welcome_close", typeIs<SingleFrameImgButton>(), { 978, 5, 40, 40 } }, { "text_Welcome_HTML", typeIs<TylHtmlTextEdit>(), { 5, 60, 1014, 674 } }, { "btn_Welcome_DontShow", typeIs<juce::ToggleButton>(), { 5, 720, 1014, 30 } } } },
        { "RemoteInputWindow.xml", 420, 250, "panel_remote_input", "REMOTE INPUT", 0xFF303030, { { "_unnamed_label_0", typeIs<juce::Label>(), { 5, 5, 400, 30 } }, { "btn_Network_close", typeIs<SingleFrameImgButton>(), { 375, 5, 40, 40 } }, { "btn_Network_Enable", typeIs<TylRockerSwitch>(), { 150, 100, 120, 50 } }, { "lbl_Network_Port", typeIs<juce::Label>(), { 150, 170, 120, 32 } } } },
    };

    return expected;
}
}

TEST (WindowLayouts, EachWindowIsOnePageWithItsControlsInTheirPlaces)
{
    for (const auto& expected : windows())
    {
        SCOPED_TRACE (expected.layout);
        ComponentWithXMLContent window (expected.layout);
        auto& ui = *window.ui;

        EXPECT_EQ (ui.layoutErrors, juce::StringArray());
        EXPECT_EQ (ui.layoutCode, "");
        EXPECT_EQ (window.getWidth(), expected.width);
        EXPECT_EQ (window.getHeight(), expected.height);
        ASSERT_EQ (ui.panels.size(), 1);
        EXPECT_EQ (ui.panels[0]->getName(), expected.panelId);
        EXPECT_EQ (ui.tabs->getTabNames(), juce::StringArray (expected.tabName));
        EXPECT_EQ (ui.tabs->getTabBackgroundColour (0), juce::Colour (expected.colour));

        for (const auto& control : expected.controls)
        {
            SCOPED_TRACE (control.id);
            auto* built = ui.panels[0]->findChildWithID (control.id);
            ASSERT_NE (built, nullptr);
            EXPECT_TRUE (control.isOfType (built));
            EXPECT_EQ (built->getBounds(), control.bounds);
        }
    }
}

TEST (WindowLayouts, TextsAndChannelsTheEditorReliesOn)
{
    ComponentWithXMLContent keyboard ("KeyboardWindow.xml");
    EXPECT_EQ (keyboard.ui->findKeyboardById ("kbd_Upper")->getMidiChannel(), 1);
    EXPECT_EQ (keyboard.ui->findKeyboardById ("kbd_Lower")->getMidiChannel(), 2);
    EXPECT_EQ (keyboard.ui->findKeyboardById ("kbd_Small")->getMidiChannel(), 1);
    EXPECT_EQ (keyboard.ui->findKeyboardById ("kbd_Upper")->getRangeStart(), 36);
    EXPECT_EQ (keyboard.ui->findKeyboardById ("kbd_Upper")->getRangeEnd(), 96);

    ComponentWithXMLContent network ("RemoteInputWindow.xml");
    EXPECT_EQ (network.ui->findLabelById ("_unnamed_label_0")->getText(), "REMOTE INPUT SETTINGS");
    EXPECT_EQ (network.ui->findLabelById ("label_for_btn_Network_Enable")->getText(), "Network Input");

    ComponentWithXMLContent welcome ("WelcomeWindow.xml");
    auto* page = dynamic_cast<TylHtmlTextEdit*> (welcome.ui->panels[0]->findChildWithID ("text_Welcome_HTML"));
    ASSERT_NE (page, nullptr);
    EXPECT_TRUE (page->getTextEditor().getText().startsWith ("Welcome to MRV-II"));
    EXPECT_EQ (dynamic_cast<juce::Button*> (welcome.ui->findComponentById ("btn_Welcome_DontShow"))->getButtonText(),
               "Don't show again");
}
