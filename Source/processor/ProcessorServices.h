#pragma once

#include "processor/PluginProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <optional>
#include <vector>

// What the editor's pages ask of the processor, in one narrow place: global
// settings, the program bank, parameters, sub-presets, the engine's display
// values, the meters, the on-screen keyboard's hand-overs, remote input, and
// the processor's companions that the pages drive (MIDI map, players,
// recorder and the components they place on their pages).
//
// No page ever holds a lock of the processor: what is shared takes its own
// (the program bank for each of its operations). The editor makes one over its processor and hands it to
// every page; it lives as long as the editor.
//
// Threads: message thread, as the editor.
class ProcessorServices
{
public:
    explicit ProcessorServices (PluginProjectAudioProcessor& processorToServe);

    //==============================================================================
    // Global settings

    juce::String getGlobalSetting (const juce::String& key, const juce::String& defaultValue) const;
    void setGlobalSetting (const juce::String& key, const juce::String& value);

    // Where the file choosers start when no folder is stored yet.
    static juce::String getDesktopFolderPath();
    static juce::String getMusicFolderPath();

    //==============================================================================
    // Programs. The program index everywhere is the position in the bank. An
    // edit names its programs as a list showed them (ProgramKey), so that it
    // finds them in the bank as it is, and says why when it was refused.

    using BankEdit = ProgramBank::EditOutcome;
    using ProgramKey = ProgramBank::ProgramKey;

    // What the program views show of one program.
    struct ProgramSummary
    {
        int programID = 0;
        juce::String name, description;
        bool favorite = false;
        int programChange = -1;

        ProgramKey key() const { return { programID, name }; }
    };

    // Reads the bank again first when another instance changed its file
    // since it was read.
    std::vector<ProgramSummary> getProgramSummaries();
    int getProgramCount() const;

    // Counts every program applied, on whatever thread applied it.
    juce::uint32 getProgramApplications() const;

    int getCurrentProgram();
    void setCurrentProgram (int index);
    juce::String getProgramName (int index);

    // The first program of that name (-1: none) and the current program's
    // index, read together.
    struct NameInBank
    {
        int sameName = -1;
        int current = -1;
    };

    NameInBank findProgramNamed (const juce::String& name) const;

    BankEdit setProgramAttribute (const ProgramKey& program, const juce::String& attributeName, const juce::String& value);
    // The moved program goes to the place of the target.
    BankEdit moveProgram (const ProgramKey& moved, const ProgramKey& target);
    BankEdit swapPrograms (const ProgramKey& a, const ProgramKey& b);
    BankEdit setProgramChangeNumbers (bool enabled);
    BankEdit deleteProgram (const ProgramKey& program);

    void holdProgramName (const juce::String& name);
    juce::String getHeldProgramName() const;

    // index: the program to select afterwards.
    BankEdit storeCurrentAsProgram (const juce::String& name);
    void resetParametersToDefaults();
    BankEdit restoreFactoryBank();

    // Why the bank shows its file read-only (another program holds its lock,
    // or the lock file cannot be opened); empty while it can be changed.
    juce::String getBankReadOnlyReason() const;

    juce::String getProgramAsXml (int index);
    juce::String getBankAsXmlText() const;
    const juce::String& getBankRootTag() const;

    // Applies a single-program document to the sound (the bank is not
    // written); the program's name.
    juce::String applyProgramXml (const juce::String& programXml);

    // The same for a document already read (a download, read off the message thread).
    juce::String applyProgramDocument (const juce::XmlElement& document);

    BankEdit importBankFile (const juce::File& file);

    // A whole bank document in text, converted from the file convertedFrom.
    BankEdit importBankText (const juce::String& bankText, const juce::File& convertedFrom);

    // What a program upload sends: the factory programs' names (which may
    // not be shared) and the current program's name and text.
    struct ProgramUpload
    {
        juce::StringArray factoryNames;
        juce::String name, programXml;
    };

    ProgramUpload getCurrentProgramUpload();

    //==============================================================================
    // Parameters and sub-presets

    const juce::Array<juce::AudioProcessorParameter*>& getParameters() const;
    int getNumParameters() const;
    float getParameterValue (int index) const;   // normalised; 0 for an index that is no parameter

    void sendControllerForParameter (const juce::String& parameterID, float normalisedValue);

    juce::StringArray getSubPresetNames (const juce::String& fileName) const;
    // Failures say why, in a sentence for the user.
    juce::Result storeSubPreset (int kind, const juce::String& name);
    void loadSubPreset (int kind, const juce::String& name);
    juce::Result deleteSubPreset (const juce::String& fileName, const juce::String& name);

    //==============================================================================
    // The engine. The first three build it when it is not built yet (an
    // editor opened before the host prepared). Each call reads the engine in
    // place once; one the host replaces meanwhile (from a thread of its own)
    // is deleted on this thread, after the call.

    juce::StringArray getGeneratorModelNames();
    float getMidFrequency();
    std::array<float, SoundEngine::drawbarCount> getStoredDrawbarPreset (int manual, int slot);

    bool isEngineBuilt() const;

    // Only into a built engine; nothing otherwise.
    void storeDrawbarPreset (int manual, int slot);

    // Display values of the built engine (zeros while none is built).
    void getRotorPositions (float& horn, float& bass) const;
    float getLimiterGainReduction() const;

    //==============================================================================
    // Meters and lights, written by the audio thread.

    enum class Manual { upper, lower };

    // A note-on lights the manual's MIDI light for a few refreshes: nothing
    // while it is out, else one refresh less and whether it stays lit. A
    // note-on arriving between the read and the write wins over the count
    // down, which is then simply lost.
    std::optional<bool> countDownMidiActivity (Manual manual);

    float getOutputLevelLeft() const;
    float getOutputLevelRight() const;

    //==============================================================================
    // The on-screen keyboard

    bool isKeyboardWindowOpen() const;
    void setKeyboardWindowOpen (bool open);
    bool isKeyboardWindowSmall() const;
    void setKeyboardWindowSmall (bool small);

    // The channels the upper and lower manuals listen on (17: off).
    int getUpperChannel() const;
    int getLowerChannel() const;

    // Queued for the audio thread, which plays it in its next block while the
    // window is open.
    void playFromKeyboard (const juce::MidiMessage& message);

    // The next note the audio thread played, for the keyboard's display, in
    // the order it queued them; false when none is waiting.
    bool takeKeyboardEcho (QueuedMidiEvent& event);

    //==============================================================================
    // Remote input

    bool isRemoteInputRunning() const;
    float getRemoteInputLevel() const;
    bool setRemoteInputEnabled (bool on);

    // A running receiver moves to the port; false when it cannot listen
    // there. Without one nothing happens (true).
    bool moveRemoteInputTo (int port);

    //==============================================================================
    // Session recorder, players and scripts

    bool isSessionRecorderEnabled() const;
    // The switch: on starts a fresh recording, off stops recording.
    void switchSessionRecorder (bool on);

    bool isMidiProcessorEnabled() const;

    // Compiles and runs the script processor's script: the script that runs
    // (as its URL text, the way the settings keep it), nothing when it fails.
    std::optional<juce::String> compileAndRunScript();

    void renderAuditionToWav (const juce::URL& target);
    bool loadPlaylist();

    MidiSessionRecorder& getSessionRecorder();
    MidiFilePlayer& getMidiFilePlayer();
    TylMidiMapManager& getMidiMap();
    TylMidiChordDetector& getChordDetector();

    // The processor's components the editor places on its pages (never
    // deleting them).
    MidiMonitor& getMidiMonitor();
    VoiceMonitor& getVoiceMonitor();
    TylJuceAudioPlayer& getAudioPlayer();
    TylMidiJSProcessor& getScripts();
    TylNotificationSystem& getNotifications();

private:
    PluginProjectAudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE (ProcessorServices)
};
