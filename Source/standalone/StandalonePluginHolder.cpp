/*
 * Runs the processor inside the standalone program. The holder creates the processor, connects
 * itself and an audio processor player to the device manager, restores the device setup and the
 * processor state from the settings, starts playback, and then checks MIDI devices on a one-second
 * timer. Audio goes from the device callback, with the input replaced by silence while muted,
 * through the block slicer into the player. The processor state is stored base64-encoded under the
 * state key, and the settings file gets a merge rule so that saving over another instance's state
 * keeps that instance's scripts. Teardown runs the other way: timer, dialog, processor, then the
 * device state is saved and callbacks are removed.
 */
#include "standalone/StandalonePluginHolder.h"

#include "parameters/StoredFiles.h"
#include "parameters/StoredPropertiesFile.h"
#include "standalone/StandaloneFilterWindow.h"
#include "standalone/StandaloneSettingsComponent.h"
#include "standalone/StoredStateScripts.h"

namespace TylStandalone
{
    namespace
    {
        // The processor runs with these until a device starts.
        constexpr double initialSampleRate = 44100.0;
        // Given to the processor in createPlugin, before any device has reported its rate or block
        // size.
        constexpr int initialBlockSize = 512;

        // Period of the timer that checks MIDI devices.
        constexpr int midiDeviceFollowUpIntervalMs = 1000;

        constexpr int settingsDialogWidth = 500;
        constexpr int settingsDialogHeight = 550;

        // Tried in this order when neither the stored setup nor the default
        // device opens.
        const char* const fallbackDeviceTypes[] = { "ALSA", "JACK" };

        // The state held here with the scripts another instance kept in the
        // file; those that do not fit are reported as not kept.
        juce::String mergeStates (const StoredStateScripts& scripts, StoredPropertiesFile& file,
                                  const juce::String& inFile, const juce::String& held)
        {
            juce::StringArray dropped;
            // Scripts that do not fit are gathered in dropped rather than failing the merge.
            auto merged = scripts.merge (inFile, held, dropped);

            if (! dropped.isEmpty())
                file.reports.add (file.getFile(),
                                  "the changes not saved of " + dropped.joinIntoString (", ")
                                      + ", kept there by another instance, do not fit beside this instance's (a state keeps "
                                      + juce::String (KeptScripts::maximumScripts) + " scripts and "
                                      + juce::String (KeptScripts::maximumTextBytes / (1024 * 1024)) + " MB of them)",
                                  "those changes are not kept");

            // The merged text is what the file writes under the state key.
            return merged;
        }
    }

    //==============================================================================
    // The follow-up's view of our device manager.
    class StandalonePluginHolder::DeviceManagerSwitches : public MidiDeviceFollowUp::Devices
    {
    public:
        explicit DeviceManagerSwitches (juce::AudioDeviceManager& manager) : deviceManager (manager) {}

        bool isMidiInputEnabled (const juce::String& identifier) const override
        {
            // Each call passes straight to the device manager, so the follow-up sees the same
            // state as the settings panel.
            return deviceManager.isMidiInputDeviceEnabled (identifier);
        }

        void setMidiInputEnabled (const juce::String& identifier, bool enabled) override
        {
            deviceManager.setMidiInputDeviceEnabled (identifier, enabled);
        }

        juce::String getDefaultMidiOutputIdentifier() const override
        {
            return deviceManager.getDefaultMidiOutputIdentifier();
        }

        void selectDefaultMidiOutput (const juce::String& identifier, bool reopen) override
        {
            // The device manager ignores a request for the output it already has.
            if (reopen)
                deviceManager.setDefaultMidiOutputDevice ({});

            deviceManager.setDefaultMidiOutputDevice (identifier);
        }

    private:
        juce::AudioDeviceManager& deviceManager;
    };

    //==============================================================================
    StandalonePluginHolder::StandalonePluginHolder (juce::PropertySet* settingsToUse,
                                                    bool takeOwnershipOfSettings,
                                                    const juce::String& preferredDefaultDeviceName,
                                                    const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions,
                                                    const juce::Array<PluginInOuts>& channels)
        : settings (settingsToUse, takeOwnershipOfSettings),
          channelConfiguration (channels),
          ownScripts (std::make_shared<StoredStateScripts>()),
          midiDeviceSwitches (std::make_unique<DeviceManagerSwitches> (deviceManager))
    {
        // Listening starts before the value is set, so muteInput follows this first value too.
        shouldMuteInput.addListener (this);
        shouldMuteInput = true;

        // Every instance of the application stores its state whole in the one
        // settings file: one that writes over the state of another carries
        // the scripts the other kept along. The rule lives with the file, as
        // the last save comes after this holder is gone.
        if (auto* file = dynamic_cast<StoredPropertiesFile*> (settings.get()))
            file->setMerge (StoredStateScripts::stateKey, [scripts = ownScripts, file] (const juce::String& inFile, const juce::String& held)
                            { return mergeStates (*scripts, *file, inFile, held); });

        // The processor must exist before init, which reads its channel counts.
        createPlugin();

        // A copy is kept so that the caller's setup need not outlive this constructor; init passes
        // it on.
        if (preferredSetupOptions != nullptr)
            options = std::make_unique<juce::AudioDeviceManager::AudioDeviceSetup> (*preferredSetupOptions);

        // Audio input is requested only when the processor or the channel configuration has
        // inputs.
        init (getNumInputChannels() > 0, preferredDefaultDeviceName);
    }

    StandalonePluginHolder::~StandalonePluginHolder()
    {
        // Stopped first so that no follow-up touches the device manager during teardown.
        stopTimer();

        // Modal and owned by the framework; deleting it here is allowed.
        delete settingsDialog.getComponent();

        // The processor state has already been stored by the window; only the device setup and the
        // mute flag are written here.
        deletePlugin();
        saveAudioDeviceState();

        // Undoes the two connections made in init.
        deviceManager.removeMidiInputDeviceCallback ({}, &player);
        deviceManager.removeAudioCallback (this);
        shouldMuteInput.removeListener (this);
    }

    void StandalonePluginHolder::init (bool enableAudioInput, const juce::String& preferredDefaultDeviceName)
    {
        deviceManager.addAudioCallback (this);
        // The empty identifier connects every enabled MIDI input to the player.
        deviceManager.addMidiInputDeviceCallback ({}, &player);

        // Devices are opened first, then the stored state is loaded, and only then does the player
        // get the processor, so no block runs before the state is in place.
        reloadAudioDeviceState (enableAudioInput, preferredDefaultDeviceName, options.get());
        reloadPluginState();
        startPlaying();

        startTimer (midiDeviceFollowUpIntervalMs);
    }

    //==============================================================================
    void StandalonePluginHolder::createPlugin()
    {
        // The processor's constructor reads the wrapper type; the current type
        // stays standalone for the life of the program.
        juce::PluginHostType::jucePlugInClientCurrentWrapperType = juce::AudioProcessor::wrapperType_Standalone;
        // The type is set only around this construction and reset to undefined afterwards.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor.reset (createPluginFilter());
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

        // Only the main buses stay active; the channel counts below refer to them.
        processor->disableNonMainBuses();
        processor->setRateAndBufferSizeDetails (initialSampleRate, initialBlockSize);

        // A loop is possible only with both inputs and outputs.
        processorHasPotentialFeedbackLoop = getNumInputChannels() > 0 && getNumOutputChannels() > 0;
    }

    void StandalonePluginHolder::deletePlugin()
    {
        stopPlaying();
        processor = nullptr;
    }

    int StandalonePluginHolder::getNumInputChannels() const
    {
        if (processor == nullptr)
            return 0;

        // A given channel configuration overrides the processor: its first entry decides.
        return channelConfiguration.isEmpty() ? processor->getMainBusNumInputChannels()
                                              : channelConfiguration.getReference (0).numIns;
    }

    int StandalonePluginHolder::getNumOutputChannels() const
    {
        if (processor == nullptr)
            return 0;

        return channelConfiguration.isEmpty() ? processor->getMainBusNumOutputChannels()
                                              : channelConfiguration.getReference (0).numOuts;
    }

    void StandalonePluginHolder::startPlaying()
    {
        // From here the player calls the processor from the audio thread; passing null stops that.
        player.setProcessor (processor.get());
    }

    void StandalonePluginHolder::stopPlaying()
    {
        player.setProcessor (nullptr);
    }

    //==============================================================================
    void StandalonePluginHolder::savePluginState()
    {
        if (settings == nullptr || processor == nullptr)
            return;

        juce::MemoryBlock data;
        processor->getStateInformation (data);
        const auto state = data.toBase64Encoding();
        // Recorded so that the merge at save time can tell this instance's scripts from another's.
        ownScripts->noteOwnState (state);
        settings->setValue (StoredStateScripts::stateKey, state);
    }

    void StandalonePluginHolder::reloadPluginState()
    {
        if (settings == nullptr || processor == nullptr)
            return;

        juce::MemoryBlock data;
        const auto state = settings->getValue (StoredStateScripts::stateKey);
        // Noted even when empty or invalid, so that a first start counts as owning no scripts.
        ownScripts->noteOwnState (state);

        // An empty or invalid value leaves the processor in its default state.
        if (data.fromBase64Encoding (state) && data.getSize() > 0)
            processor->setStateInformation (data.getData(), (int) data.getSize());
    }

    void StandalonePluginHolder::saveAudioDeviceState()
    {
        if (settings == nullptr)
            return;

        const auto state = deviceManager.createStateXml();
        settings->setValue ("audioSetup", state.get());
        settings->setValue ("shouldMuteInput", (bool) shouldMuteInput.getValue());
    }

    void StandalonePluginHolder::reloadAudioDeviceState (bool enableAudioInput,
                                                         const juce::String& preferredDefaultDeviceName,
                                                         const juce::AudioDeviceManager::AudioDeviceSetup* preferredSetupOptions)
    {
        std::unique_ptr<juce::XmlElement> savedState;

        if (settings != nullptr)
        {
            // The settings file may have been edited by hand.
            savedState = StoredFiles::parseXml (settings->getValue ("audioSetup"));
            // Muted unless the settings say otherwise.
            shouldMuteInput.setValue (settings->getBoolValue ("shouldMuteInput", true));
        }

        // The error text is not shown: the device settings show what is open.
        deviceManager.initialise (enableAudioInput ? getNumInputChannels() : 0,
                                  getNumOutputChannels(),
                                  savedState.get(),
                                  true,
                                  preferredDefaultDeviceName,
                                  preferredSetupOptions);

        // A stored or preferred device that no longer opens leads to the fallbacks.
        if (deviceManager.getCurrentAudioDevice() == nullptr)
            openFallbackDevice();
    }

    void StandalonePluginHolder::openFallbackDevice()
    {
        // Closes anything left half-open by the failed attempt.
        deviceManager.closeAudioDevice();

        for (const auto* typeName : fallbackDeviceTypes)
        {
            for (auto* type : deviceManager.getAvailableDeviceTypes())
            {
                // Device types are matched in the order of the list: with no ALSA outputs, the
                // JACK type is tried next.
                if (type->getTypeName() != typeName)
                    continue;

                type->scanForDevices();
                const auto outputNames = type->getDeviceNames (false);

                // A type without outputs moves on to the next name.
                if (outputNames.isEmpty())
                    break;

                deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);

                juce::AudioDeviceManager::AudioDeviceSetup setup;
                setup.outputDeviceName = outputNames[0];
                setup.inputDeviceName = {};
                // A rate and block size of zero let the device use its own defaults; the first
                // output device is opened, with no input.
                setup.sampleRate = 0.0;
                setup.bufferSize = 0;
                setup.useDefaultInputChannels = true;
                setup.useDefaultOutputChannels = true;

                // Success is what counts, not the error text.
                deviceManager.setAudioDeviceSetup (setup, true);

                if (deviceManager.getCurrentAudioDevice() != nullptr)
                    return;

                // A failed open also moves on to the next name; after the last one the manager has
                // no device.
                break;
            }
        }

        // No device at all: the program runs silent until the user picks one.
    }

    //==============================================================================
    StandalonePluginHolder::PluginInOuts StandalonePluginHolder::getChannelMaxima() const
    {
        // Starts at zero; the first configuration entry is used, and then the processor's default
        // bus layouts override it, with negative counts clamped to zero. For example, with a
        // configuration of 2 in and 2 out and a processor whose only bus is a stereo output, the
        // result is 2 in and 2 out.
        PluginInOuts maxima { 0, 0 };

        if (! channelConfiguration.isEmpty())
        {
            const auto& first = channelConfiguration.getReference (0);
            maxima.numIns = (short) juce::jmax (0, (int) first.numIns);
            maxima.numOuts = (short) juce::jmax (0, (int) first.numOuts);
        }

        if (processor != nullptr)
        {
            if (auto* bus = processor->getBus (true, 0))
                maxima.numIns = (short) juce::jmax (0, bus->getDefaultLayout().size());

            if (auto* bus = processor->getBus (false, 0))
                maxima.numOuts = (short) juce::jmax (0, bus->getDefaultLayout().size());
        }

        return maxima;
    }

    std::unique_ptr<StandalonePluginHolder::SettingsComponent> StandalonePluginHolder::createSettingsComponent()
    {
        const auto maxima = getChannelMaxima();
        // The panel gets the holder and the device manager and is limited to the maxima.
        return std::make_unique<SettingsComponent> (*this, deviceManager, maxima.numIns, maxima.numOuts);
    }

    void StandalonePluginHolder::showAudioSettingsDialog()
    {
        auto content = createSettingsComponent();
        // A fixed size, since the dialog is not resizable.
        content->setSize (settingsDialogWidth, settingsDialogHeight);

        juce::DialogWindow::LaunchOptions dialog;
        dialog.dialogBackgroundColour = content->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
        // The dialog takes ownership of the content.
        dialog.content.setOwned (content.release());
        dialog.dialogTitle = TRANS ("Audio/MIDI Settings");
        dialog.escapeKeyTriggersCloseButton = true;
        dialog.useNativeTitleBar = true;
        dialog.resizable = false;

        // Kept so the destructor can delete a dialog that is still open.
        settingsDialog = dialog.launchAsync();
    }

    StandalonePluginHolder* StandalonePluginHolder::getInstance()
    {
        // Outside the standalone wrapper there is no holder to find.
        if (juce::PluginHostType::getPluginLoadedAs() != juce::AudioProcessor::wrapperType_Standalone)
            return nullptr;

        auto& desktop = juce::Desktop::getInstance();

        // The first main window on the desktop supplies the holder; with none open the result is
        // null.
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<StandaloneFilterWindow*> (desktop.getComponent (i)))
                return window->getPluginHolder();

        return nullptr;
    }

    //==============================================================================
    void StandalonePluginHolder::audioDeviceAboutToStart (juce::AudioIODevice* device)
    {
        // Counts only the active channels; the silent buffer is sized to match, for use while
        // input is muted.
        const int inputChannels = device->getActiveInputChannels().countNumberOfSetBits();
        const int outputChannels = device->getActiveOutputChannels().countNumberOfSetBits();
        const int blockSize = device->getCurrentBufferSizeSamples();

        emptyBuffer.setSize (inputChannels, blockSize);
        emptyBuffer.clear();
        blockSlicer.prepare (inputChannels, outputChannels, blockSize);

        player.audioDeviceAboutToStart (device);
        player.setMidiOutput (deviceManager.getDefaultMidiOutput());
    }

    void StandalonePluginHolder::audioDeviceIOCallbackWithContext (const float* const* inputChannelData,
                                                                   int numInputChannels,
                                                                   float* const* outputChannelData,
                                                                   int numOutputChannels,
                                                                   int numSamples,
                                                                   const juce::AudioIODeviceCallbackContext& context)
    {
        // Read once per block, so the whole block takes one decision.
        const bool inputMuted = muteInput.load();

        if (inputMuted)
        {
            emptyBuffer.clear();
            inputChannelData = emptyBuffer.getArrayOfReadPointers();
            // The silent buffer has one channel for each active input; the count is capped so no
            // read goes past it.
            numInputChannels = juce::jmin (numInputChannels, emptyBuffer.getNumChannels());
        }

        blockSlicer.render (inputChannelData, numInputChannels, inputMuted,
                            outputChannelData, numOutputChannels, numSamples,
                            [this, &context] (const float* const* inputs, int numInputs,
                                              float* const* outputs, int numOutputs, int length)
                            {
                                // The device's context (timestamps) is passed through unchanged
                                // for each call from the slicer.
                                player.audioDeviceIOCallbackWithContext (inputs, numInputs, outputs, numOutputs, length, context);
                            });
    }

    void StandalonePluginHolder::audioDeviceStopped()
    {
        // The MIDI output is released before the player stops.
        player.setMidiOutput (nullptr);
        player.audioDeviceStopped();
        // Frees the silent buffer until the next start sizes it again.
        emptyBuffer.setSize (0, 0);
    }

    //==============================================================================
    void StandalonePluginHolder::timerCallback()
    {
        // Compares the current MIDI device lists and switches devices through the device manager
        // wrapper.
        midiDeviceFollowUp.update (juce::MidiInput::getAvailableDevices(),
                                   juce::MidiOutput::getAvailableDevices(),
                                   *midiDeviceSwitches);
    }

    void StandalonePluginHolder::valueChanged (juce::Value& value)
    {
        // Copied from the message-thread Value into an atomic that the audio callback reads.
        muteInput = (bool) value.getValue();
    }
}
