#pragma once

#include "standalone/DeviceBlockSlicer.h"
#include "standalone/MidiDeviceFollowUp.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

namespace TylStandalone
{
    class StoredStateScripts;

    // Hosts the processor in the standalone application: creates it, opens the
    // audio and MIDI devices, runs it through a processor player, stores and
    // restores the device setup and the processor state in the application's
    // settings, and follows MIDI devices that are unplugged and plugged in
    // again. The main window owns exactly one; everything else finds it with
    // getInstance(). Message thread, except the three device callbacks.
    class StandalonePluginHolder : public juce::AudioIODeviceCallback,
                                   private juce::Timer,
                                   private juce::Value::Listener
    {
    public:
        // A fixed channel configuration (inputs, outputs).
        struct PluginInOuts
        {
            short numIns;
            short numOuts;
        };

        class SettingsComponent;

        // The main window passes its settings without ownership, an empty
        // device name, no setup and no configurations. By the time this
        // returns the processor exists, the devices are open, the stored state
        // is applied and audio runs.
        StandalonePluginHolder (juce::PropertySet* settingsToUse,
                                bool takeOwnershipOfSettings,
                                const juce::String& preferredDefaultDeviceName = {},
                                const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions = nullptr,
                                const juce::Array<PluginInOuts>& channels = {});

        ~StandalonePluginHolder() override;

        //==============================================================================
        // Device callbacks: the device's audio thread.
        void audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                               int numInputChannels,
                                               float* const* outputChannelData,
                                               int numOutputChannels,
                                               int numSamples,
                                               const juce::AudioIODeviceCallbackContext& context) override;
        void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
        void audioDeviceStopped() override;

        //==============================================================================
        // Creates the processor for the standalone wrapper with only its main
        // buses, set to 44100 Hz and 512 samples until a device starts.
        virtual void createPlugin();

        // Detaches the processor from the player and deletes it.
        virtual void deletePlugin();

        // Attach the processor to the player (which prepares it for the running
        // device) or detach it (which releases it).
        void startPlaying();
        void stopPlaying();

        // The processor state, Base64-encoded, under "filterState". In the
        // application's settings file (a StoredPropertiesFile), which other
        // instances share, a state written over another's keeps the scripts
        // with changes not saved that the other kept (StoredStateScripts).
        void savePluginState();
        void reloadPluginState();

        // The device manager's state under "audioSetup" and the mute-input
        // choice under "shouldMuteInput".
        void saveAudioDeviceState();
        void reloadAudioDeviceState (bool enableAudioInput,
                                     const juce::String& preferredDefaultDeviceName,
                                     const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions);

        // The device settings as a dialog of its own ("Audio/MIDI Settings").
        void showAudioSettingsDialog();

        // A new, unsized device settings panel owned by the caller.
        std::unique_ptr<SettingsComponent> createSettingsComponent();

        // The holder of the standalone application's main window; null in the
        // plug-ins and while there is no such window.
        static StandalonePluginHolder* getInstance();

        //==============================================================================
        juce::AudioProcessor* getProcessor() const noexcept { return processor.get(); }
        juce::AudioDeviceManager& getDeviceManager() noexcept { return deviceManager; }
        juce::PropertySet* getSettings() const noexcept { return settings.get(); }
        juce::Value& getMuteInputValue() noexcept { return shouldMuteInput; }

        // Input and output channels: the first fixed configuration's, else the
        // processor's main buses'.
        int getNumInputChannels() const;
        int getNumOutputChannels() const;

        // True when the processor both takes and gives audio: its input is then
        // muted by default to avoid a feedback loop. False for this processor,
        // which has no audio input.
        bool processorHasPotentialFeedbackLoop = true;

        // The user's mute-input choice as the audio thread reads it: written by
        // valueChanged() on the message thread, read by the device callback.
        std::atomic<bool> muteInput { true };

        // Channel maxima offered in a settings panel: the first configuration's,
        // replaced by the default layouts of the processor's first buses (0
        // inputs and 2 outputs for this processor).
        PluginInOuts getChannelMaxima() const;

    protected:
        void init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName);

    private:
        class DeviceManagerSwitches;

        // When nothing opened: ALSA's first output device, else JACK's.
        void openFallbackDevice();

        void timerCallback() override;
        void valueChanged (juce::Value& value) override;

        juce::OptionalScopedPointer<juce::PropertySet> settings;
        std::unique_ptr<juce::AudioProcessor> processor;
        juce::AudioDeviceManager deviceManager;
        juce::AudioProcessorPlayer player;
        juce::Array<PluginInOuts> channelConfiguration;

        juce::Value shouldMuteInput;

        // The scripts of the states this holder restored and stored; shared
        // with the settings file's merge of "filterState".
        std::shared_ptr<StoredStateScripts> ownScripts;

        // Silent input passed instead of the device's while the input is muted.
        juce::AudioBuffer<float> emptyBuffer;
        DeviceBlockSlicer blockSlicer;

        std::unique_ptr<juce::AudioDeviceManager::AudioDeviceSetup> options;

        MidiDeviceFollowUp midiDeviceFollowUp;
        std::unique_ptr<DeviceManagerSwitches> midiDeviceSwitches;

        // The settings dialog, when open: its panel uses our device manager, so
        // it must not outlive us.
        juce::Component::SafePointer<juce::DialogWindow> settingsDialog;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandalonePluginHolder)
    };
}
