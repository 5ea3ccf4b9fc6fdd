// The on-screen keyboard window of the MAIN page. Its notes are played into
// the processor on the upper and lower manuals' channels; the notes the
// processor plays come back to it as an echo (PluginEditorMessages.cpp).

#include "editor/PluginEditor.h"

namespace
{
constexpr const char* keyboardLayout = "KeyboardWindow.xml";
const juce::Rectangle<int> keyboardWindowBounds { 38, 185, 950, 365 };
constexpr int keyboardFadeMs = 150;

// The window's keyboards play channel 1 (upper) and 2 (lower); the
// processor's channel settings say which channels those manuals listen on.
constexpr int upperKeyboardChannel = 1;
constexpr int lowerKeyboardChannel = 2;
constexpr int firstMidiChannel = 1, lastMidiChannel = 16;
}

void PluginProjectAudioProcessorEditor::showKeyboardWindow (bool show)
{
    if (pluginUI == nullptr)
        return;

    processorServices.setKeyboardWindowOpen (show);

    if (! show)
    {
        if (keyboardWindow != nullptr)
            pageContext->fadeOut (*keyboardWindow, keyboardFadeMs);

        return;
    }

    auto* mainPage = pluginUI->findPanelById ("panel_main");

    if (mainPage == nullptr)
        return;

    // Rebuilt at every opening; the old window goes with its fade.
    if (keyboardWindow != nullptr)
        fadeAnimator.cancelAnimation (keyboardWindow.get(), false);

    keyboardWindow = std::make_unique<ComponentWithXMLContent> (keyboardLayout);
    mainPage->addChildComponent (*keyboardWindow);
    keyboardWindow->setBounds (keyboardWindowBounds);

    auto& windowUi = *keyboardWindow->ui;

    if (auto* small = windowUi.findKeyboardById ("kbd_Small"))
        small->setVisible (processorServices.isKeyboardWindowSmall());

    windowUi.onKeyboardMidi = [this] (const juce::MidiMessage& message) { sendKeyboardWindowMidi (message); };
    windowUi.onValueChanged = [this] (const juce::String&, const juce::String& id, double value)
    {
        keyboardWindowClicked (id, value);
    };

    pageContext->fadeIn (*keyboardWindow, keyboardFadeMs);
}

void PluginProjectAudioProcessorEditor::keyboardWindowClicked (const juce::String& controlId, double value)
{
    if (keyboardWindow == nullptr)
        return;

    auto* small = keyboardWindow->ui->findKeyboardById ("kbd_Small");

    if (controlId == "btn_Keyboard_close")
    {
        processorServices.setKeyboardWindowOpen (false);
        pageContext->fadeOut (*keyboardWindow, keyboardFadeMs);
    }
    else if (controlId == "btn_Keyboard_ShowAll")
    {
        processorServices.setKeyboardWindowSmall (false);

        if (small != nullptr)
            small->setVisible (false);
    }
    else if (controlId == "btn_Keyboard_ShowSmall")
    {
        processorServices.setKeyboardWindowSmall (true);

        if (small != nullptr)
            small->setVisible (true);
    }
    else if (controlId == "btn_Keyboard_Select")
    {
        if (small != nullptr)
        {
            const int channel = value > 0.0 ? lowerKeyboardChannel : upperKeyboardChannel;
            small->setMidiChannel (channel);
            small->setMidiChannelsToDisplay (1 << (channel - 1));
        }
    }
}

void PluginProjectAudioProcessorEditor::sendKeyboardWindowMidi (const juce::MidiMessage& message)
{
    juce::MidiMessage played (message);

    if (played.getRawDataSize() > 0 && played.getRawData()[0] < 0xF0)
    {
        const int channel = played.getChannel();
        const int setting = channel == upperKeyboardChannel ? processorServices.getUpperChannel()
                          : channel == lowerKeyboardChannel ? processorServices.getLowerChannel()
                                                            : channel;

        // A manual whose channel is switched off (17) does not hear the
        // keyboard: its notes are dropped, not sent on some other channel.
        if (setting < firstMidiChannel || setting > lastMidiChannel)
            return;

        played.setChannel (setting);
    }

    // Queued for the audio thread, which takes it at the start of its next
    // block while the window is open.
    processorServices.playFromKeyboard (played);
}
