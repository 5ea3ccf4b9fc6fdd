#pragma once

#include "standalone/StandalonePluginHolder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace TylStandalone
{
    // The standalone application's one main window: owns the plug-in holder
    // (devices, processor, stored state) and shows the processor's editor.
    // Its place is kept under "WindowBounds" in the application's settings.
    // Message thread only.
    class StandaloneFilterWindow : public juce::DocumentWindow
    {
    public:
        using PluginInOuts = StandalonePluginHolder::PluginInOuts;

        // By the time this returns the processor runs, its editor is shown in
        // the window, and the window stands where it was last closed (or
        // centred on a first start).
        StandaloneFilterWindow (const juce::String& title,
                                juce::Colour backgroundColour,
                                juce::PropertySet* settingsToUse,
                                bool takeOwnershipOfSettings,
                                const juce::String& preferredDefaultDeviceName = {},
                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                const juce::Array<PluginInOuts>& constrainToConfiguration = {});

        // Stores "WindowBounds" and "filterState", deletes the editor and then
        // the holder.
        ~StandaloneFilterWindow() override;

        void resized() override;

        // Asks the application to quit: the destructor stores everything.
        // The state is written first: when the settings file cannot take it
        // and it holds scripts with changes not saved, a question names them
        // (Go back, Quit anyway) before anything ends.
        void closeButtonPressed() override;

        virtual StandalonePluginHolder* getPluginHolder() { return pluginHolder.get(); }

        bool isEditorResizable() const noexcept { return editorIsResizable; }

    private:
        class MainContentComponent;

        void restoreWindowBounds();
        void askBeforeQuitting (const juce::String& problem, const juce::StringArray& scripts);

        std::unique_ptr<StandalonePluginHolder> pluginHolder;
        bool editorIsResizable = false;

        // The question of closeButtonPressed while it is shown (modal, and
        // deleted by the framework when answered or dismissed).
        juce::Component::SafePointer<juce::AlertWindow> quitQuestion;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandaloneFilterWindow)
    };
}
