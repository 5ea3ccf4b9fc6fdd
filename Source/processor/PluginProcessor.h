#pragma once

#include "processor/TylHostLoggerWindow.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

// The one object every deliverable creates: the standalone holder and both
// plug-in wrappers make exactly one per instrument instance.
class PluginProjectAudioProcessor : public juce::AudioProcessor
{
public:
    PluginProjectAudioProcessor();
    ~PluginProjectAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================
    // Global settings: the file MRV-II.globals in the settings folder, shared by
    // every instance and deliverable. Message and host threads.

    // The stored value, or the default when the key is missing or empty.
    juce::String getGlobalSetting (const juce::String& key, const juce::String& defaultValue) const;

    // Stores the value (written to disk 3000 ms after a change), then applies
    // the keys that have a live effect.
    void setGlobalSetting (const juce::String& key, const juce::String& value);

    // Reloads the file and reads every key the processor keeps in members.
    void loadGlobalSettings();

    // Writes the embedded resource named after the file into the folder when
    // the file is missing there; an existing file is left alone.
    static void installResourceFile (const juce::String& folder, const juce::String& fileName);

    //==============================================================================
    // Host logger: nothing happens unless the global key "log" was "1" at
    // construction.

    // Host and message threads.
    void addToHostLog (const juce::String& line);

    // Any thread, the audio thread included: the record is formed without
    // allocation (HostLogLine's factory functions) and queued without waiting.
    void addToHostLog (const HostLogLine& line) noexcept;

    TylHostLoggerWindow* getHostLogger() const noexcept { return hostLogger.get(); }

    // The standalone application's crash handler (installed by the
    // constructor there only); the argument is the signal number.
    static void writeCrashLog (void* exceptionInformation);

    //==============================================================================
    // Switches and channels from the global settings. Written on the message
    // or host thread (loadGlobalSettings, setGlobalSetting), read by the audio
    // thread's MIDI handling without a lock: each is one atomic word.
    std::atomic<bool> sessionRecorderEnabled { false };
    std::atomic<bool> midiProcessorEnabled { false };
    std::atomic<bool> receiveMidiPC { true };
    std::atomic<bool> receiveMidiCC { true };
    std::atomic<bool> useAftertouch { false };
    std::atomic<bool> dbPresetOctave { false };
    std::atomic<bool> sendCCSnapshot { false };
    std::atomic<bool> audioPlayerMmc { true };
    std::atomic<int> midiChannelUpper { 1 };
    std::atomic<int> midiChannelLower { 2 };
    std::atomic<int> midiChannelPedal { 3 };
    std::atomic<int> sustainPedalFunction { 1 };
    std::atomic<int> swellPedalCurve { 1 };
    std::atomic<float> globalTuningHz { 440.0f };

    // The sub-preset files are placed here (a copy of settingsFolder).
    juce::String subPresetFolder;

    // The settings folder, with a trailing separator; fixed at construction.
    juce::String settingsFolder;

    std::unique_ptr<juce::PropertiesFile> globalSettings;

private:
    void createParameters();
    void createGlobalSettings();

    std::unique_ptr<TylHostLoggerWindow> hostLogger;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessor)
};
