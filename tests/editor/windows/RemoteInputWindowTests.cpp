#include "editor/EditorTestSupport.h"

#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
// A port nothing listens on now: the system's pick for a listener, closed again.
int freePort()
{
    juce::StreamingSocket probe;
    probe.createListener (0, "127.0.0.1");
    const int port = probe.getBoundPort();
    probe.close();
    return port;
}

juce::String portShown (PluginProjectAudioProcessorEditor& editor)
{
    return editor.networkWindow->ui->findLabelById ("lbl_Network_Port")->getText();
}

bool switchShown (PluginProjectAudioProcessorEditor& editor)
{
    for (auto* button : editor.networkWindow->ui->switchButtons)
        if (button->getComponentID() == "btn_Network_Enable")
            return button->getToggleState();

    ADD_FAILURE() << "no switch";
    return false;
}
}

TEST (RemoteInputWindow, OpensOnTheEffectsPageWithTheStoredSettings)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    fixture.processor().setGlobalSetting ("RemotePort", "50123");

    editor.handleControlClick ("btn_Network_open", 0.0);
    ASSERT_NE (editor.networkWindow, nullptr);
    EXPECT_TRUE (editor.networkWindow->isVisible());
    EXPECT_EQ (editor.networkWindow->getBounds(), juce::Rectangle<int> (595, 50, 420, 250));
    EXPECT_EQ (editor.networkWindow->getParentComponent(), fixture.ui().findPanelById ("panel_edit_effects"));
    EXPECT_EQ (portShown (editor), "50123");
    EXPECT_FALSE (switchShown (editor));

    // A click on the port asks for a new one, five digits at most.
    editor.remoteInputWindowClicked ("lbl_Network_Port", 0.0);
    ASSERT_NE (editor.entryPopup, nullptr);
    EXPECT_EQ (editor.entryPopup->getTitleLabel().getText(), "Enter new network port (1 - 65535): ");
    editor.entryPopup->getTextField().setText ("12ab3456789", juce::dontSendNotification);
    editor.entryPopup->getTextField().selectAll();
    editor.entryPopup->getTextField().insertTextAtCaret ("12ab3456789");
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), "12345");

    // Pressing a parameter control closes it, as does its close button.
    editor.remoteInputWindowClicked ("btn_Network_close", 0.0);
    EXPECT_FALSE (editor.networkWindow->isVisible());
}

TEST (RemoteInputWindow, RefusesPortsOutsideOneTo65535)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    editor.showRemoteInputWindow();

    for (auto* typed : { "0", "00000", "65536", "99999", "", "12a", "-5", " " })
    {
        SCOPED_TRACE (typed);
        editor.dialog->text = {};
        editor.remotePortEntered (typed);

        EXPECT_EQ (editor.dialog->type, TylDialogWindow::error);
        EXPECT_EQ (editor.dialog->title, "INVALID PORT");
        EXPECT_EQ (editor.dialog->text, "The network port must be a number from 1 to 65535. The port stays 64127.");
        EXPECT_EQ (processor.getGlobalSetting ("RemotePort", "<missing>"), "<missing>");
        EXPECT_EQ (processor.remoteReceiver, nullptr);
        EXPECT_EQ (portShown (editor), "64127");
    }

    // Without a running receiver a good port is only stored.
    editor.remotePortEntered ("65535");
    EXPECT_EQ (processor.getGlobalSetting ("RemotePort", ""), "65535");
    EXPECT_EQ (portShown (editor), "65535");
    EXPECT_EQ (processor.remoteReceiver, nullptr);
}

TEST (RemoteInputWindow, TheSwitchAndANewPortRestartListeningOnThisComputer)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& side = fixture.processorSide();
    side.prepare (44100.0, 256);
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();

    processor.setGlobalSetting ("RemotePort", juce::String (freePort()));
    editor.showRemoteInputWindow();
    editor.remoteInputWindowClicked ("btn_Network_Enable", 1.0);
    ASSERT_NE (processor.remoteReceiver, nullptr);
    EXPECT_TRUE (processor.remoteReceiver->isListening());
    EXPECT_TRUE (switchShown (editor));
    EXPECT_EQ (processor.getGlobalSetting ("RemoteInput", ""), "1");

    const int newPort = freePort();
    editor.remotePortEntered (juce::String (newPort));
    EXPECT_TRUE (processor.remoteReceiver->isListening());
    EXPECT_EQ (portShown (editor), juce::String (newPort));

    juce::StreamingSocket sender;
    EXPECT_TRUE (sender.connect ("127.0.0.1", newPort, 1000)) << "listening on the new port";
    sender.close();

    // A port that cannot be opened turns the switch off.
    juce::StreamingSocket occupier;
    ASSERT_TRUE (occupier.createListener (0, "127.0.0.1"));
    editor.remotePortEntered (juce::String (occupier.getBoundPort()));
    EXPECT_FALSE (switchShown (editor));

    // Switched off, the receiver goes.
    editor.remoteInputWindowClicked ("btn_Network_Enable", 0.0);
    EXPECT_EQ (processor.remoteReceiver, nullptr);
    EXPECT_EQ (processor.getGlobalSetting ("RemoteInput", ""), "0");
}

TEST (RemoteInputWindow, Snapshot)
{
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();
    editor.showRemoteInputWindow();
    editor.fadeAnimator.cancelAllAnimations (true);   // the end of the fade
    auto& window = *editor.networkWindow;
    auto& windowUi = *window.ui;
    const auto shot = juce::ImageFileFormat::loadFrom (uiTest::writeSnapshot (window, "window_network"));
    ASSERT_TRUE (shot.isValid());

    // The panel's dark ground, its title in light letters, the switch it
    // exists for and the port on its dark field.
    const juce::Colour ground (0xFF303030);
    EXPECT_GT (uiTest::shareNear (shot, { 10, 215, 400, 30 }, ground, 4), 0.95f);
    EXPECT_GT (uiTest::lightShare (shot, { 5, 5, 300, 30 }, 140), 0.03f) << "REMOTE INPUT SETTINGS";

    juce::Component* enable = nullptr;
    for (auto* button : windowUi.switchButtons)
        if (button->getComponentID() == "btn_Network_Enable")
            enable = button;

    ASSERT_NE (enable, nullptr);
    const auto switchArea = enable->getBounds();
    EXPECT_LT (uiTest::shareNear (shot, switchArea, ground, 4), 0.5f) << "the switch is drawn";
    EXPECT_GT (uiTest::lightShare (shot, switchArea, 150), 0.01f) << "with its labels";

    const auto portArea = windowUi.findLabelById ("lbl_Network_Port")->getBounds();
    EXPECT_GT (uiTest::shareNear (shot, portArea, juce::Colour (0xFF101010), 4), 0.5f);
    EXPECT_GT (uiTest::lightShare (shot, portArea, 140), 0.02f) << "64127";

    // On the effects page it lies over the page where the editor put it.
    fixture.ui().selectPanelById ("panel_edit_effects");
    const auto page = juce::ImageFileFormat::loadFrom (uiTest::writeSnapshot (editor, "window_network_on_effects_page"));
    ASSERT_TRUE (page.isValid());
    const auto placed = window.getBounds();
    EXPECT_EQ (placed, juce::Rectangle<int> (595, 50, 420, 250));
    EXPECT_GT (uiTest::shareNear (page, juce::Rectangle<int> (10, 215, 400, 30) + placed.getPosition(), ground, 10), 0.9f);
    EXPECT_GT (uiTest::lightShare (page, juce::Rectangle<int> (5, 5, 300, 30) + placed.getPosition(), 140), 0.03f);
    editorTest::expectHidesThePageUnderIt (editor, window);
}
