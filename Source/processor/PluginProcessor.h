#pragma once

#include "online/TylNotificationSystem.h"
#include "engine/SoundEngine.h"
#include "processor/OnDemandSoundEngine.h"
#include "engine/dsp/BandLimitedResampler.h"
#include "engine/dsp/PeakFollower.h"
#include "parameters/ProgramBank.h"
#include "parameters/StoredPropertiesFile.h"
#include "parameters/TylMidiMapManager.h"
#include "processor/remote/IPCReceiverClass.h"
#include "processor/midi/MidiEventQueue.h"
#include "processor/ThreadRoles.h"
#include "processor/playback/MidiFilePlayer.h"
#include "processor/midi/MidiMonitor.h"
#include "processor/playback/MidiSessionRecorder.h"
#include "processor/playback/OfflineRenderGate.h"
#include "processor/PendingParameterUpdates.h"
#include "processor/TylHostLoggerWindow.h"
#include "processor/playback/TylJuceAudioPlayer.h"
#include "processor/midi/TylMidiChordDetector.h"
#include "processor/midi/TylMidiJSProcessor.h"
#include "processor/playback/VoiceMonitor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The one object every deliverable creates: the standalone holder and both
// plug-in wrappers make exactly one per instrument instance. It owns the
// sound engine, the program bank, the MIDI map, the global settings file and
// every model around them (script rules, monitors, players, log,
// notifications), and answers the host. It builds no window: the editor
// makes the views of those models when it shows them.
//
// Threads, in short (each hand-over is described where its member is):
// - the message thread (or the host's calling thread) constructs, destroys,
//   prepares, restores state, selects programs and runs the editor;
// - the audio thread runs processBlock and everything it calls, and never
//   waits: no allocation, lock, file access, system call or posted message
//   of ours there (the framework's parameter-listener lock inside
//   setValueNotifyingHost is the one exception, where MIDI sets a parameter
//   and the host must hear of it). What it must tell the message thread
//   (editor refreshes, program-change notifications, MIDI Machine Control)
//   is marked in lock-free hand-overs that a timer on the message thread
//   takes every `messageThreadTaskIntervalMs`;
// - the engine is touched by the audio thread alone while blocks run: every
//   other thread posts its values to it (SoundEngine::postParameter), and
//   each block renders between its MIDI events, so that every event acts at
//   its own sample;
// - prepareToPlay replaces the engine when the rate changes. Hosts call it
//   with processing stopped, but not always on the thread that runs the
//   editor: a VST2 host on Linux calls it from its own thread while the
//   plug-in's message thread runs the editor's timer, which reads the engine.
//   The old engine is therefore retired to the message thread and deleted
//   there, and prepareToPlay never waits for that thread (see
//   OnDemandSoundEngine).
class PluginProjectAudioProcessor : public juce::AudioProcessor,
                                    public juce::ActionBroadcaster,
                                    public juce::AudioProcessorParameter::Listener
{
public:
    PluginProjectAudioProcessor();
    ~PluginProjectAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The host's bypass: silence, the host's MIDI passed on as it came (with
    // the processor's own controllers), and every key and the sustain let go
    // when the bypass begins, for the engine and the on-screen keyboard's
    // display. What is played meanwhile (host, remote input, on-screen
    // keyboard) never reaches the engine, so nothing sounds on when the
    // bypass ends; only the sustain pedal is followed, so that one working
    // the rotary's speed still acts when it is let go, during the bypass or
    // after it. Kept out by the offline render as processBlock is.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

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

    // The document a state block holds, as getStateInformation writes it,
    // parsed through StoredFiles; nullptr for a block that is not one. For
    // those who keep states (the standalone's settings) and read them back.
    static std::unique_ptr<juce::XmlElement> readStateDocument (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Any thread that changed a parameter: logs it, then applies it as
    // applyParameterToEngine does, but only marks it for the editor: the
    // framework holds the parameter's listener lock, which the audio thread
    // takes too, for the whole call.
    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
    // Editor

    // Makes the editor the processor's only receiver of action messages (any
    // listener added before is removed) and returns it. createEditor passes
    // every editor it makes through here; an editor that is no
    // juce::ActionListener leaves the processor with no receiver. A deleted
    // editor is never called: messages reach it through a forwarder that
    // checks it still exists.
    juce::AudioProcessorEditor* attachEditor (juce::AudioProcessorEditor* editor);

    //==============================================================================
    // Engine

    // Any thread but the audio thread (prepareToPlay, or the first use before
    // it): a new engine for the rate with tuning, swell curve, the stored
    // drawbar presets and the parameters' values, not yet published.
    std::unique_ptr<SoundEngine> makeSoundEngine (float engineRate);

    // Any thread: the rotary switch and brake coupling, "UpdateParameter=" to
    // the editor (at once on the message thread, else marked for it), then
    // SoundEngine::setParameter if the engine is built.
    void applyParameterToEngine (int parameterIndex, float value);

    // Engine rate and repetitions for a host rate: 48000 for 48, 96, 192 and
    // 384 kHz, else 44100; each engine sample is output holdLength + 1 times
    // (-1 behaves as 0).
    static float engineRateFor (double hostSampleRate) noexcept;
    static int holdLengthFor (double hostSampleRate) noexcept;

    // True where the host rate is no whole multiple of the engine rate: the
    // engine's output is then resampled (band-limited) to the host rate, and
    // the resampler's delay is reported to the host as latency.
    static bool needsResamplingFor (double hostSampleRate) noexcept;

    //==============================================================================
    // MIDI

    // Audio thread (and the offline render's message thread while
    // processBlock is silenced): the player's MIDI, the script rules, the
    // monitor, then every event of the buffer becomes organ playing, with
    // nothing rendered (playBlock renders between the events).
    void handleIncomingMidi (juce::MidiBuffer& midi) noexcept;

    // Any thread: 16 All Notes Off for the on-screen keyboard's display,
    // while its window is open.
    void sendAllNotesOffToKeyboard() noexcept;

    // Message thread: one MIDI Machine Control message for the audio player,
    // then "UpdateAudioPlayer".
    void handleMmcMessage (const juce::MidiMessage& message);

    // Any thread: the parameter's mapped controller to the host's MIDI output
    // of the next block (nothing for an unmapped parameter).
    void sendControllerForParameter (const juce::String& parameterID, float normalisedValue) noexcept;

    //==============================================================================
    // Global settings: the file MRV-II.globals in the settings folder, shared by
    // every instance and deliverable. Message and host threads.

    // The stored value, or the default when the key is missing or empty.
    juce::String getGlobalSetting (const juce::String& key, const juce::String& defaultValue) const;

    // Stores the value (written to disk 3000 ms after a change), then applies
    // the keys that have a live effect.
    void setGlobalSetting (const juce::String& key, const juce::String& value);

    // Reloads the file and reads every key the processor keeps in members.
    // A file that cannot be used is moved aside (see unreadableGlobalsSuffix)
    // and the values loaded before stay.
    void loadGlobalSettings();

    // Writes the embedded resource named after the file into the folder when
    // the file is missing there; an existing file is left alone. A lock on
    // the file that could not be had is reported in reports (when given).
    static void installResourceFile (const juce::String& folder, const juce::String& fileName,
                                     StoredFileReports* reports = nullptr);

    // An engine's drawbar preset slots 1..9 to and from the keys UP1..UP9 and
    // LO1..LO9; both then send "RefreshDbPresetIcons".
    void saveDrawbarPresets (const SoundEngine& from);
    void loadDrawbarPresets (SoundEngine& into);

    // Message thread: on starts a fresh recording, off stops recording.
    void setSessionRecorderEnabled (bool on);

    // Message thread or prepareToPlay: stores "RemoteInput" and builds (on) or
    // removes (off) the remote-input receiver; true when it listens.
    bool setRemoteInputEnabled (bool on);

    // The audio player's playlist in "lastPlaylist.xml" in the settings folder.
    bool loadPlaylist();
    bool savePlaylist();

    // Message thread: renders the MIDI file player's song offline into a WAV
    // file, then sends "CloseDialog" and the render's finished message (or
    // its failure message).
    void renderAuditionToWav (const juce::URL& target);

    // Where the editor's file choosers start when no folder is stored yet.
    static juce::String getDesktopFolderPath();
    static juce::String getMusicFolderPath();

    static constexpr const char* globalsFileName = "MRV-II.globals";
    static constexpr const char* unreadableGlobalsSuffix = ".unreadable";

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
    // Message thread: what the audio thread and the parameter listener handed
    // over since the last call ("UpdateParameter=" per marked parameter in
    // order of first change, "ProgramChanged" with the host display update,
    // MIDI Machine Control), and a bank file that another instance changed
    // (see followBankChangesElsewhere). A timer calls this every
    // messageThreadTaskIntervalMs; tests call it directly.
    void runMessageThreadTasks();

    static constexpr int messageThreadTaskIntervalMs = 20;

    // Message thread: reads the program list again when another instance
    // (another track, the standalone) changed the bank file, then sends
    // programListChangedMessage (the editor shows the new list) and tells the
    // host its program names changed. One look at the file when it did not;
    // it never waits for another instance's lock. The host is told as well
    // when the number of programs changed here (a program stored, deleted or
    // a bank imported), with onProgramCountChanged first. First a host's
    // renames the bank kept are tried again (ProgramBank::makeKeptRenames,
    // which waits a moment at most for the lock).
    void followBankChangesElsewhere();

    static constexpr const char* programListChangedMessage = "ProgramListChanged";

    // VST2 hosts read the number of programs from the plug-in's effect
    // record, which the framework's wrapper fills once, when it is made; the
    // VST2 entry point sets this to keep the record in step with the bank.
    // Message thread, with the new count, before the host is told.
    std::function<void (int programCount)> onProgramCountChanged;

    // The processor constructed last on the calling thread, and forgets it
    // (null when there is none): how an entry point finds the processor the
    // framework's wrapper made inside it.
    static PluginProjectAudioProcessor* takeMadeOnThisThread() noexcept;

    //==============================================================================
    // Members, in the order they are declared (and the reverse of the order in
    // which the destructor releases the owned ones).

    // Takes its own locks for every operation; the audio thread's MIDI
    // program change reads what its last load published, without one
    // (ProgramBank::applyLoadedProgramForMidi).
    std::unique_ptr<ProgramBank> programBank;

    std::unique_ptr<TylMidiMapManager> midiMapManager;

    // Set by the editor while its on-screen keyboard window is open.
    std::atomic<bool> keyboardWindowOpen { false };

    // The keyboard window shows its three-octave keyboard; kept here so that
    // the next editor opens the window as it was (editor only).
    std::atomic<bool> keyboardWindowSmall { false };

    // On-screen keyboard -> audio thread: the editor adds the messages played
    // on the keyboard (any thread, normally the message thread); processBlock
    // drains them into the next block while the window is open.
    static constexpr int keyboardQueueCapacity = 256;
    MidiEventQueue<keyboardQueueCapacity> keyboardMidiIn;

    // Audio thread (and the threads that silence the keyboard) -> editor: the
    // notes played and the All Notes Off, for the keyboard's display. The
    // editor's display timer is the one reader (pop or drainInto).
    MidiEventQueue<512> keyboardEchoMidi;

    std::unique_ptr<VoiceMonitor> voiceMonitor;
    std::unique_ptr<MidiSessionRecorder> sessionRecorder;
    std::unique_ptr<MidiFilePlayer> midiFilePlayer;

    // The file player's deferred reset (message thread). The processor's own
    // timer, so that one still waiting goes with it: the framework's
    // callAfterDelay would outlive an unloaded plug-in.
    struct PlayerResetTimer final : juce::Timer
    {
        std::function<void()> onTimer;
        void timerCallback() override { onTimer(); }
    };

    PlayerResetTimer playerReset;
    bool playerResetAgain = false;

    // MIDI the file player emitted, played in the next block. Written and
    // drained by the thread that advances the player: the audio thread, or
    // the offline render while the gate keeps processBlock out. Its room is
    // reserved, and events that would not fit are dropped rather than grow it.
    juce::MidiBuffer playerMidi;

    // True while the offline WAV render owns the engine; processBlock then
    // outputs silence.
    OfflineRenderGate renderingOffline;

    // Written by prepareToPlay; read wherever an engine is built on demand.
    std::atomic<float> engineSampleRate { 44100.0f };
    int holdLength = 1;

    // The engine sample a hold run repeats, kept across blocks.
    struct HeldEngineSample
    {
        int holdCounter = 0;
        float heldLeft = 0.0f;
        float heldRight = 0.0f;
        float heldDry = 0.0f;
    };

    HeldEngineSample liveHold;   // processBlock's (audio thread)

    // Whether the last block was the host's bypassed one (audio thread).
    bool bypassedLastBlock = false;

    OnDemandSoundEngine engine;
    std::unique_ptr<MidiMonitor> midiMonitor;
    std::unique_ptr<TylJuceAudioPlayer> audioPlayer;

    PeakFollower outputMeterLeft;
    PeakFollower outputMeterRight;

    // Written by the audio thread, read by the editor's meters.
    std::atomic<float> outputLevelLeft { 0.0f };
    std::atomic<float> outputLevelRight { 0.0f };

    std::unique_ptr<TylMidiJSProcessor> jsProcessor;

    std::unique_ptr<TylMidiChordDetector> chordDetector;

    // Controller messages for the host's MIDI output: added by
    // sendControllerForParameter on any thread (the editor, prepareToPlay,
    // program changes, the audio thread's MIDI program change); processBlock
    // drains them into the output of its next block.
    MidiEventQueue<1024> midiOut;

    // Set to 3 by the audio thread on a note-on of that manual; the editor
    // counts them down for its MIDI lights.
    std::atomic<int> upperMidiActivity { 0 };
    std::atomic<int> lowerMidiActivity { 0 };

    // Present only while remote input is on. Replaced under the host's
    // callback lock (switchRemoteInput), so never while a block uses it.
    std::unique_ptr<IPCReceiverClass> remoteReceiver;

    // Left + right of the last remote input sample fed to the engine.
    std::atomic<float> remoteInputLevel { 0.0f };

    // The notifications of the sharing service (asked once, at construction);
    // the editor shows them as its bell.
    std::unique_ptr<TylNotificationSystem> notifications;

    // The sub-preset files are placed here (a copy of settingsFolder).
    juce::String subPresetFolder;

    // What the sub-preset files could not be used for (see EffectSubPresets).
    StoredFileReports subPresetReports;

    // The settings folder, with a trailing separator; fixed at construction.
    juce::String settingsFolder;

    std::unique_ptr<StoredPropertiesFile> globalSettings;

    // The sustain pedal's state and the latches of its functions 2 and 7:
    // the MIDI handling's own (audio thread).
    bool sustainPedalDown = false;
    bool rotaryToggleSlowFast = false;
    bool rotaryToggleStopFast = false;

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

    // The last end position of the rotary speed switch (fast or slow), for the
    // brake's release. Written by whichever thread changed the switch.
    std::atomic<bool> lastRotaryFast { false };

private:
    class MessageThreadTasks;
    class EditorMessageForwarder;
    class GlobalSettingsAccess;

    void createParameters();
    void createGlobalSettings();
    void connectFileReports();
    void wireMidiFilePlayer();
    void wireVoiceMonitor();
    void reserveBlockStorage (int maximumBlockSize);

    // The engine's per-sample loop: every engine sample is rendered from the
    // input at the start of its hold run and written holdLength + 1 times,
    // continuing the hold run that the previous call left. dry receives the
    // dry organ (nullptr: not wanted).
    void renderEngine (float* left, float* right, float* dryLeft, float* dryRight,
                       int numSamples, HeldEngineSample& hold) noexcept;

    // renderEngine's road at host rates that need resampling: the engine
    // renders what the resampler asks for, taking the input (remote audio)
    // from the nearest host sample, and the resampler writes the host rate.
    void renderResampled (float* left, float* right, float* dryLeft, float* dryRight, int numSamples) noexcept;

    bool resampling = false;
    BandLimitedResampler resampler;

    // handleIncomingMidi with the engine's samples rendered between the
    // events, up to each event's own sample position (positions outside the
    // block act at its edges): a note 700 samples into the block sounds 700
    // samples after one at its start, whatever the block size. The sources
    // that join at the block's start (remote input, the on-screen keyboard,
    // the MIDI file player) act there.
    void playBlock (juce::MidiBuffer& midi, float* left, float* right, float* dryLeft, float* dryRight,
                    int numSamples, HeldEngineSample& hold) noexcept;

    // Audio thread: what joins the host's MIDI this block, into joiningMidi:
    // the remote input's events (at the block's start; its audio goes to the
    // block's first two channels) and the on-screen keyboard's (at their own
    // positions, while its window is open).
    void takeJoiningInput (juce::AudioBuffer<float>& buffer) noexcept;

    // The player's MIDI of the previous block joins, then the script rules.
    void prepareIncomingMidi (juce::MidiBuffer& midi) noexcept;

    // One event: the monitor, then what it does.
    void handleMidiEvent (const juce::MidiMessageMetadata& event) noexcept;
    void handleMidiEvent (const std::uint8_t* data, int numBytes) noexcept;
    void handleNote (int manual, int channel, bool isNoteOn, int key, int velocity) noexcept;
    void handleSustainController (int value) noexcept;
    void handleSustainPedal (bool pressed) noexcept;

    // Audio thread, the first bypassed block: every key, the sustain and what
    // the file player emitted for this block let go (see processBlockBypassed).
    void letGoOfEverythingForBypass() noexcept;
    void letGoOfTheSustainForBypass() noexcept;

    // Audio thread, every bypassed block: the sustain pedal in the block's
    // MIDI (after the script rules), and nothing else of it.
    void followSustainPedalWhileBypassed (juce::MidiBuffer& midi) noexcept;
    void setParameterNotifying (int parameterIndex, float normalisedValue) noexcept;
    void selectProgramFromMidi (int programNumber) noexcept;
    void programWasApplied();
    void sendControllerSnapshot() noexcept;

    // How the editor hears of a parameter applied to the engine: marked for
    // the message thread's timer, which posts "UpdateParameter=" (inside a
    // listener call, and on any thread but the message thread), or posted at
    // once where the message thread applies it outside any listener.
    enum class EditorUpdate
    {
        marked,
        postedOnTheMessageThread
    };

    void applyParameterValue (int parameterIndex, float value, EditorUpdate editorUpdate);
    void reportParameterUpdate (int parameterIndex, EditorUpdate editorUpdate);

    // Message thread: a parameter's value to the host once more (see
    // steppedValuesToTellHost), and to nobody else.
    void tellHostAgain (int parameterIndex);
    void handleMmcCommand (int command);

    // Scratch for the engine's block rendering, sized by prepareToPlay.
    std::vector<float> engineLeft, engineRight, engineDry;

    // The block's MIDI as the handling sees it: the host's events with remote,
    // keyboard and player MIDI merged in, in storage reserved off the audio
    // thread (the script rules rebuild the block in it).
    juce::MidiBuffer blockMidi;
    static constexpr int blockMidiReserveBytes = MidiDirectiveTable::reservedMidiBytes + (int) IPCReceiverClass::remoteMidiReserveBytes;

    // Audio thread scratch: the events that join the host's (remote input,
    // on-screen keyboard) and the result of a merge before it is copied back.
    juce::MidiBuffer joiningMidi;
    juce::MidiBuffer mergedMidi;
    static constexpr int queuedEventBytes = (int) (sizeof (std::int32_t) + sizeof (std::uint16_t)) + QueuedMidiEvent::maxBytes;
    static constexpr int joiningMidiReserveBytes = (int) IPCReceiverClass::remoteMidiReserveBytes
                                                   + keyboardQueueCapacity * queuedEventBytes;

    // Bytes of playerMidi in use, against the room reserved for it.
    static constexpr int playerMidiReserveBytes = 32768;
    int playerMidiBytes = 0;
    std::atomic<std::uint32_t> droppedPlayerEvents { 0 };

    int preparedBlockSize = 0;

    // The number of programs the host was last told of (message thread).
    int programCountToldHost = 0;

    // Audio thread -> message thread hand-overs, taken by runMessageThreadTasks.
    PendingParameterUpdates pendingParameterUpdates;
    ThreadRoles threadRoles;
    std::atomic<bool> programChangedPending { false };

    // Parameters whose value the host must be told once more (marked on any
    // thread; the message thread tells it the value each of them holds):
    // - set to a value they do not hold (a switch or a choice in between, any
    //   row outside 0..1 or not a number), which they hold as steppedValue
    //   has it (marked by the listener). The host keeps the value it sent, or
    //   the one it was told of for a controller;
    // - the speed switch, wherever the brake moved it: a wrapper drops a
    //   change made while the host's own change is handled (the brake set by
    //   the host), so the host would keep its old value;
    // - the brake, wherever the switch moved it: it is set without a listener
    //   call, so no wrapper would pass it on.
    PendingParameterUpdates steppedValuesToTellHost;

    // The thread telling the host a parameter's value once more
    // (tellHostAgain) and that parameter's index, while it does, else null
    // and -1: written by that thread, read by the listener on any thread.
    // The listener skips that one call on that thread alone; whatever else
    // arrives meanwhile (a host that sets a value from inside the call,
    // another thread) is applied. Atomics rather than per-thread variables:
    // the first use of those in a loaded library allocates, on the audio
    // thread too.
    std::atomic<juce::Thread::ThreadID> threadTellingHostAgain { nullptr };
    std::atomic<int> parameterToldHostAgain { -1 };
    MultiProducerQueue<std::uint8_t, 64> pendingMmcCommands;

    std::unique_ptr<TylMidiJSProcessor::GlobalSettings> globalSettingsAccess;
    std::unique_ptr<EditorMessageForwarder> editorForwarder;
    std::unique_ptr<MessageThreadTasks> messageThreadTasks;

    std::unique_ptr<TylHostLoggerWindow> hostLogger;

    int rotarySwitchIndex = -1;
    int rotaryBrakeIndex = -1;
    int upperPresetIndex = -1;
    int lowerPresetIndex = -1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PluginProjectAudioProcessor)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProjectAudioProcessor)
};
