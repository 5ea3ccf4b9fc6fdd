// The welcome page: covers the whole interface when the editor opens, until
// the player ticks "Don't show again".

#include "editor/PluginEditor.h"

namespace
{
constexpr const char* welcomeLayout = "WelcomeWindow.xml";
constexpr int welcomeFadeInMs = 250;
constexpr int windowFadeOutMs = 150;
}

void PluginProjectAudioProcessorEditor::showWelcomeWindow()
{
    // At most once per editor: a closed page stays closed.
    if (pluginUI == nullptr || welcomeWindow != nullptr)
        return;

    welcomeWindow = std::make_unique<ComponentWithXMLContent> (welcomeLayout);
    pluginUI->addChildComponent (*welcomeWindow);
    welcomeWindow->setBounds (pluginUI->getLocalBounds());

    welcomeWindow->ui->onValueChanged = [this] (const juce::String&, const juce::String& id, double value)
    {
        welcomeWindowClicked (id, value);
    };

    pageContext->fadeIn (*welcomeWindow, welcomeFadeInMs);
}

void PluginProjectAudioProcessorEditor::welcomeWindowClicked (const juce::String& controlId, double value)
{
    if (controlId.endsWith ("close"))
    {
        if (welcomeWindow != nullptr)
            pageContext->fadeOut (*welcomeWindow, windowFadeOutMs);
    }
    else if (controlId.endsWith ("DontShow"))
    {
        processorServices.setGlobalSetting ("HideWelcome", juce::String ((int) value));
    }
}
