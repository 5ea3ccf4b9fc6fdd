#pragma once

#include "standalone/StandalonePluginHolder.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace TylStandalone
{
    // The panel on which the user chooses the audio device type, device,
    // sample rate, buffer size, output channels, MIDI inputs and MIDI output:
    // the framework's device selector on the holder's device manager, under a
    // look-and-feel of its own that the editor's layout may recolour without
    // touching the rest of the editor. The editor's device-settings page
    // embeds one; the holder's dialog shows another. Message thread only.
    class StandalonePluginHolder::SettingsComponent : public juce::Component
    {
    public:
        SettingsComponent (StandalonePluginHolder& pluginHolder,
                           juce::AudioDeviceManager& deviceManagerToUse,
                           int maxAudioInputChannels,
                           int maxAudioOutputChannels);

        ~SettingsComponent() override;

        void paint (juce::Graphics& g) override;
        void resized() override;

        // The device manager shown; the editor reads its CPU load (0..1).
        juce::AudioDeviceManager& getDeviceManager() const noexcept { return deviceSelector.deviceManager; }

    private:
        // Declared first so that it outlives every child drawn with it.
        std::unique_ptr<juce::LookAndFeel_V4> lookAndFeel;

        StandalonePluginHolder& owner;
        juce::AudioDeviceSelectorComponent deviceSelector;
        juce::Label shouldMuteLabel;
        juce::ToggleButton shouldMuteButton;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsComponent)
    };
}
