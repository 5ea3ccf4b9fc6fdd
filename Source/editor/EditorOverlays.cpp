// What the editor lays over its interface: fades of the small windows, masks
// and the about screen, and the entry popup.

#include "editor/PluginEditor.h"

void PluginProjectAudioProcessorEditor::fadeIn (juce::Component& component, int milliseconds)
{
    fadeAnimator.fadeIn (&component, milliseconds);
}

void PluginProjectAudioProcessorEditor::fadeOut (juce::Component& component, int milliseconds)
{
    // A picture fades while the component itself is hidden at once.
    fadeAnimator.fadeOut (&component, milliseconds);
}

void PluginProjectAudioProcessorEditor::showEntryPopup (int maximumLength, const juce::String& allowedCharacters,
                                                         juce::Colour backdrop, const juce::String& title,
                                                         const juce::String& text, int width, int height,
                                                         std::function<void (const juce::String&)> onResult)
{
    if (pluginUI == nullptr)
        return;

    entryPopup = std::make_unique<MobileStyleTextEditor> (maximumLength, allowedCharacters);
    pluginUI->addChildComponent (*entryPopup);
    entryPopup->setBounds (0, 0, pluginUI->getWidth(), pluginUI->getHeight());
    entryPopup->setColour (juce::Label::backgroundColourId, backdrop);
    entryPopup->onResult = std::move (onResult);
    entryPopup->showEntry (true, title, text, width, height);
}
