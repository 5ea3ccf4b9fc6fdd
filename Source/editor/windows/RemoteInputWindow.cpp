// The network window of the EDIT EFFECTS page: remote audio and MIDI input on
// or off, and its TCP port. The receiver listens on this computer only
// (127.0.0.1), whatever port is chosen.

#include "editor/PluginEditor.h"

namespace
{
constexpr const char* networkLayout = "RemoteInputWindow.xml";
const juce::Rectangle<int> networkWindowBounds { 595, 50, 420, 250 };
constexpr int networkFadeMs = 150;

constexpr const char* defaultPort = "64127";
constexpr int lowestPort = 1, highestPort = 65535;

const juce::Colour portEntryBackdrop { 0xF02A2A2A };
constexpr int portEntryLength = 5;
constexpr int entryWidth = 560, entryHeight = 36;

// A port typed into the entry: its digits as a number in 1..65535, else -1.
int portFromText (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.isEmpty() || ! trimmed.containsOnly ("0123456789") || trimmed.length() > portEntryLength)
        return -1;

    const int port = trimmed.getIntValue();
    return port >= lowestPort && port <= highestPort ? port : -1;
}
}

void PluginProjectAudioProcessorEditor::showRemoteInputWindow()
{
    auto* effectsPage = pluginUI != nullptr ? pluginUI->findPanelById ("panel_edit_effects") : nullptr;

    if (effectsPage == nullptr)
        return;

    // Rebuilt at every opening, so it shows the settings as they are now.
    if (networkWindow != nullptr)
        fadeAnimator.cancelAnimation (networkWindow.get(), false);

    networkWindow = std::make_unique<ComponentWithXMLContent> (networkLayout);
    effectsPage->addChildComponent (*networkWindow);
    networkWindow->setBounds (networkWindowBounds);

    auto& windowUi = *networkWindow->ui;

    if (auto* portLabel = windowUi.findLabelById ("lbl_Network_Port"))
        portLabel->setText (processorServices.getGlobalSetting ("RemotePort", defaultPort), juce::dontSendNotification);

    windowUi.setParameterValue ("btn_Network_Enable", processorServices.getGlobalSetting ("RemoteInput", "0").getDoubleValue());

    windowUi.onValueChanged = [this] (const juce::String&, const juce::String& id, double value)
    {
        remoteInputWindowClicked (id, value);
    };

    pageContext->fadeIn (*networkWindow, networkFadeMs);
}

void PluginProjectAudioProcessorEditor::remoteInputWindowClicked (const juce::String& controlId, double value)
{
    if (networkWindow == nullptr)
        return;

    if (controlId.endsWith ("close"))
    {
        pageContext->fadeOut (*networkWindow, networkFadeMs);
    }
    else if (controlId == "lbl_Network_Port")
    {
        pageContext->showEntryPopup (portEntryLength, "1234567890", portEntryBackdrop, "Enter new network port (1 - 65535): ", {},
                                     entryWidth, entryHeight, [this] (const juce::String& text) { remotePortEntered (text); });
    }
    else if (controlId == "btn_Network_Enable")
    {
        // A port that cannot be opened turns the switch back off.
        const bool listening = processorServices.setRemoteInputEnabled (value > 0.0);
        networkWindow->ui->setParameterValue ("btn_Network_Enable", listening ? 1.0 : 0.0);
    }
}

void PluginProjectAudioProcessorEditor::remotePortEntered (const juce::String& text)
{
    const int port = portFromText (text);

    // Not a port: nothing changes, and the player is told why.
    if (port < 0)
    {
        dialog->show (TylDialogWindow::error, "INVALID PORT",
                      "The network port must be a number from 1 to 65535. The port stays "
                          + processorServices.getGlobalSetting ("RemotePort", defaultPort) + ".",
                      {});
        return;
    }

    processorServices.setGlobalSetting ("RemotePort", juce::String (port));

    auto* windowUi = networkWindow != nullptr ? networkWindow->ui.get() : nullptr;

    // Without a running receiver the port is only stored; it takes effect
    // when the input is next switched on.
    if (! processorServices.moveRemoteInputTo (port))
    {
        if (windowUi != nullptr)
            windowUi->setParameterValue ("btn_Network_Enable", 0.0);
    }

    if (windowUi != nullptr)
        if (auto* portLabel = windowUi->findLabelById ("lbl_Network_Port"))
            portLabel->setText (processorServices.getGlobalSetting ("RemotePort", defaultPort), juce::dontSendNotification);
}
