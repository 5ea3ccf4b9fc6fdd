#include "processor/PluginProcessor.h"

#include "online/ServiceAddress.h"
#include "parameters/HostParameters.h"
#include "parameters/ParameterTable.h"
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"
#include "platform/CrashLog.h"
#include "platform/SettingsFolder.h"
#include "processor/playback/AuditionWavRender.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace
{
    const juce::String productName { "MRV-II" };

    // Before the host names its block size.
    constexpr int defaultBlockSize = 512;

    // The outputs the VST2 wrapper announces: the main and the dry pair.
    constexpr int vst2OutputChannels = 4;

    // The MIDI file player's output is handed to the next block after a
    // deferred reset this long after the file ended or was stopped.
    constexpr int playerResetDelayMs = 20;

    // The host state block as the framework's copyXmlToBinary writes it: the
    // magic "VC2!" (little-endian 0x21324356), the text length as a 32-bit
    // little-endian number, the UTF-8 text and a zero byte.
    constexpr juce::uint32 stateBlockMagic = 0x21324356;
    constexpr int stateBlockHeaderBytes = 8;

    // The text of a state block, read by the same rules as the framework's
    // getXmlFromBinary (nothing unless the block is longer than its header,
    // the magic matches and the length read as a signed number is positive;
    // the text is bounded by both the length and the block), but left to
    // StoredFiles to parse: the block comes from the host's project file.
    juce::String readStateBlockText (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= stateBlockHeaderBytes)
            return {};

        const auto* bytes = static_cast<const char*> (data);

        if (juce::ByteOrder::littleEndianInt (bytes) != stateBlockMagic)
            return {};

        const auto textLength = static_cast<juce::int32> (juce::ByteOrder::littleEndianInt (bytes + 4));

        if (textLength <= 0)
            return {};

        // Taken as it stands: StoredFiles refuses malformed UTF-8.
        const auto* text = bytes + stateBlockHeaderBytes;
        return juce::String (juce::CharPointer_UTF8 (text),
                             juce::CharPointer_UTF8 (text + juce::jmin (textLength, sizeInBytes - stateBlockHeaderBytes)));
    }

    // See takeMadeOnThisThread.
    thread_local PluginProjectAudioProcessor* madeOnThisThread = nullptr;

    // The colours of the audition view, in the order of its colour members.

    // The processor owns message-thread objects (timers, action broadcasters,
    // the script engine, the request threads' callbacks; a host log window
    // hangs on its log), and those are built, changed and destroyed on the
    // message thread only. Hosts build and destroy instances on threads of
    // their own: a VST3 host on Linux calls in from its thread while the
    // framework's message thread of the plug-in runs beside it, handling what
    // those objects queued. Off the
    // message thread this holds the message manager's lock, so the message
    // thread waits at a safe point until construction or destruction is over.
    // On the message thread, or where the lock is held already, it costs
    // nothing.
    class MessageThreadAccess
    {
    public:
        MessageThreadAccess()
        {
            // Without a message manager there is no other thread to keep out
            // (and no lock to wait for).
            if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
                lock.emplace();
        }

    private:
        std::optional<juce::MessageManagerLock> lock;
    };
}

//==============================================================================
// Runs the hand-overs from the audio thread on the message thread.
class PluginProjectAudioProcessor::MessageThreadTasks : private juce::Timer
{
public:
    explicit MessageThreadTasks (PluginProjectAudioProcessor& processorToServe)
        : owner (processorToServe)
    {
        startTimer (messageThreadTaskIntervalMs);
    }

    ~MessageThreadTasks() override { stopTimer(); }

private:
    void timerCallback() override
    {
        owner.threadRoles.markMessageThread();
        owner.runMessageThreadTasks();
    }

    PluginProjectAudioProcessor& owner;
};

// The processor's only action listener once an editor exists: passes every
// message on to the newest editor while that editor is alive.
class PluginProjectAudioProcessor::EditorMessageForwarder : public juce::ActionListener
{
public:
    void setEditor (juce::AudioProcessorEditor* editor, juce::ActionListener* listener)
    {
        target = editor;
        targetListener = listener;
    }

    void actionListenerCallback (const juce::String& message) override
    {
        // The safe pointer turns null when the editor's component goes, so a
        // message still queued for a closed editor is dropped.
        if (target != nullptr && targetListener != nullptr)
            targetListener->actionListenerCallback (message);
    }

private:
    juce::Component::SafePointer<juce::AudioProcessorEditor> target;
    juce::ActionListener* targetListener = nullptr;
};

// What the script processor reads and writes of the global settings.
class PluginProjectAudioProcessor::GlobalSettingsAccess : public TylMidiJSProcessor::GlobalSettings
{
public:
    explicit GlobalSettingsAccess (PluginProjectAudioProcessor& processorToUse) : owner (processorToUse) {}

    juce::String getGlobalSetting (const juce::String& key, const juce::String& defaultValue) override
    {
        return owner.getGlobalSetting (key, defaultValue);
    }

    void setGlobalSetting (const juce::String& key, const juce::String& value) override
    {
        owner.setGlobalSetting (key, value);
    }

private:
    PluginProjectAudioProcessor& owner;
};

//==============================================================================
PluginProjectAudioProcessor::PluginProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("MRV-II", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Dry Organ", juce::AudioChannelSet::stereo(), true))
{
    const MessageThreadAccess messageThreadAccess;

    if (juce::MessageManager::existsAndIsCurrentThread())
        threadRoles.markMessageThread();

    // First, so that a crash anywhere after this point leaves a log.
    if (wrapperType == wrapperType_Standalone
        && platform::prepareCrashLog (platform::getSettingsFolder().getChildFile ("CrashLog.txt"),
                                      juce::SystemStats::getOperatingSystemName()))
        juce::SystemStats::setApplicationCrashHandler (writeCrashLog);

    createGlobalSettings();
    createParameters();

    jsProcessor = std::make_unique<TylMidiJSProcessor>();
    audioPlayer = std::make_unique<TylJuceAudioPlayer>();

    globalSettingsAccess = std::make_unique<GlobalSettingsAccess> (*this);
    loadGlobalSettings();

    reserveBlockStorage (defaultBlockSize);

    // Built by prepareToPlay at the host's rate, or at first use before it.
    engine.build = [this]
    { return makeSoundEngine (engineSampleRate.load()); };

    midiMonitor = std::make_unique<MidiMonitor>();

    // Fills the map from the table, then reads the map file.
    midiMapManager = std::make_unique<TylMidiMapManager> (settingsFolder, getParameters());

    programBank = std::make_unique<ProgramBank> (settingsFolder, productName, getParameters());
    programBank->applyProgram (0);

    // Runs wherever programs are applied, the audio thread included: the
    // map's lookup allocates nothing and takes no lock.
    programBank->isParameterLocked = [this] (const juce::String& parameterID)
    {
        return midiMapManager != nullptr && midiMapManager->isParameterLocked (parameterID);
    };

    sessionRecorder = std::make_unique<MidiSessionRecorder>();
    sessionRecorder->reset();

    midiFilePlayer = std::make_unique<MidiFilePlayer>();
    wireMidiFilePlayer();

    chordDetector = std::make_unique<TylMidiChordDetector>();

    voiceMonitor = std::make_unique<VoiceMonitor>();
    wireVoiceMonitor();

    // A stored address replaces the one in use (the default unless something
    // in this process set another); without one it stays.
    if (const auto storedAddress = getGlobalSetting (serviceBaseUrlKey, {}); storedAddress.isNotEmpty())
        setServiceBaseUrl (storedAddress);

    notifications = std::make_unique<TylNotificationSystem> (settingsFolder);
    notifications->onUnreadNotifications = [this] (int count)
    {
        if (count > 0)
            sendActionMessage ("ShowNotifications");
    };

    subPresetFolder = settingsFolder;
    installResourceFile (subPresetFolder, "ROT_Presets.xml", &subPresetReports);
    installResourceFile (subPresetFolder, "REV_Presets.xml", &subPresetReports);

    if (getGlobalSetting ("log", "0") == "1")
    {
        hostLogger = std::make_unique<TylHostLoggerWindow> (productName);
        addToHostLog ("Constructor");
    }

    connectFileReports();

    // Nobody listens yet: an editor made later shows every value it finds.
    while (pendingParameterUpdates.takeNext() >= 0)
    {
    }

    editorForwarder = std::make_unique<EditorMessageForwarder>();
    programCountToldHost = programBank->getNumPrograms();
    messageThreadTasks = std::make_unique<MessageThreadTasks> (*this);

    madeOnThisThread = this;
}

PluginProjectAudioProcessor::~PluginProjectAudioProcessor()
{
    // Whatever thread the host destroys the instance on (see MessageThreadAccess).
    const MessageThreadAccess messageThreadAccess;

    if (madeOnThisThread == this)
        madeOnThisThread = nullptr;

    // Nothing queued for later may reach a processor on its way out. The
    // timers stop here, while the message thread is kept out: stopped later,
    // by their own destructors, one could fire on that thread meanwhile.
    masterReference.clear();
    messageThreadTasks.reset();
    if (midiFilePlayer != nullptr)
        midiFilePlayer->onReset = nullptr;
    playerReset.stopTimer();
    removeAllActionListeners();

    for (auto* parameter : getParameters())
        parameter->removeListener (this);

    addToHostLog ("Destructor");

    if (jsProcessor != nullptr)
        jsProcessor->saveToGlobalSettings (*globalSettingsAccess);

    // This instance saves no more: a write that fails now loses its changes.
    globalSettings->setOutcomeOfFailedSaves ("not kept, as this instance ends: the global settings changed since the last save");
    globalSettings->saveIfNeeded(); // under the file's own lock

    if (audioPlayer != nullptr && ! audioPlayer->playlist.isEmpty())
        savePlaylist();

    hostLogger.reset();
    globalSettings.reset();

    subPresetFolder = {};
    notifications.reset();
    remoteReceiver.reset();
    chordDetector.reset();
    jsProcessor.reset();
    audioPlayer.reset();
    midiMonitor.reset();

    // The message thread is kept out, so nothing reads the engine in place.
    // Engines retired before are owned by their messages alone, which never
    // reach back to the processor.
    engine.reset();
    midiFilePlayer.reset();
    sessionRecorder.reset();
    voiceMonitor.reset();
    midiMapManager.reset();
    programBank.reset();
}

void PluginProjectAudioProcessor::createParameters()
{
    // Added in table order, so a parameter's index is its table row everywhere.
    for (const auto& row : parameterDefinitions)
    {
        auto parameter = createHostParameter (row);
        parameter->addListener (this);
        addParameter (parameter.release());
    }

    rotarySwitchIndex = rowIndex (ParameterRow::sld_RotarySwitch);
    rotaryBrakeIndex = rowIndex (ParameterRow::btn_RotaryBrake);
    upperPresetIndex = rowIndex (ParameterRow::cmb_UpperPreset);
    lowerPresetIndex = rowIndex (ParameterRow::cmb_LowerPreset);
}

void PluginProjectAudioProcessor::wireMidiFilePlayer()
{
    // Audio thread (or the offline render): into reserved room, never growing it.
    midiFilePlayer->onMidiOut = [this] (const juce::uint8* bytes, int size)
    {
        constexpr int eventHeaderBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16));
        const int needed = eventHeaderBytes + size;

        if (size <= 0 || playerMidiBytes + needed > playerMidiReserveBytes)
        {
            droppedPlayerEvents.fetch_add (1, std::memory_order_relaxed);
            return;
        }

        playerMidi.addEvent (bytes, size, 0);
        playerMidiBytes += needed;
    };

    // Message thread. A reset while one waits asks for one more after it, so
    // that the keys go off at least the delay after every reset.
    midiFilePlayer->onReset = [this]
    {
        if (playerReset.isTimerRunning())
            playerResetAgain = true;
        else
            playerReset.startTimer (playerResetDelayMs);
    };

    playerReset.onTimer = [this]
    {
        if (! std::exchange (playerResetAgain, false))
            playerReset.stopTimer();

        // The audio thread may be rendering: the keys go before its next sample.
        if (auto* built = engine.get())
            built->postAllNotesOff();

        sendAllNotesOffToKeyboard();
    };

    midiFilePlayer->onStateChanged = [this] { sendActionMessage ("UpdateSequencer"); };
}

void PluginProjectAudioProcessor::wireVoiceMonitor()
{
    voiceMonitor->getPosition = [this]
    {
        return (float) midiFilePlayer->getCurrentTick() / (float) juce::jmax (1, midiFilePlayer->getLengthInTicks());
    };

    voiceMonitor->onSeek = [this] (float fraction) { midiFilePlayer->seek (fraction); };

    voiceMonitor->onFileDropped = [this] (const juce::String& path)
    {
        const auto result = midiFilePlayer->loadFile (juce::File (path));
        sendActionMessage (result.wasOk() ? juce::String ("PlayExternalMidifile")
                                          : MidiFilePlayer::refusedMessagePrefix + result.getErrorMessage());
        sendActionMessage ("UpdateSequencer");
    };
}

//==============================================================================
const juce::String PluginProjectAudioProcessor::getName() const { return "MRV-II"; }

double PluginProjectAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProjectAudioProcessor::acceptsMidi() const { return true; }
bool PluginProjectAudioProcessor::producesMidi() const { return true; }
bool PluginProjectAudioProcessor::isMidiEffect() const { return false; }

bool PluginProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto mainChannels = layouts.getMainOutputChannels();

    if (mainChannels != 2 && mainChannels != 4)
        return false;

    // A VST2 host hands over as many outputs as the plug-in announced when it
    // was made (both buses stereo, four) and can never be given more: a
    // 4-channel main with the dry bus still on would need six.
    if (wrapperType == wrapperType_VST)
    {
        int totalChannels = 0;

        for (const auto& bus : layouts.outputBuses)
            totalChannels += bus.size();

        return totalChannels <= vst2OutputChannels;
    }

    return true;
}

//==============================================================================
bool PluginProjectAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* PluginProjectAudioProcessor::attachEditor (juce::AudioProcessorEditor* editor)
{
    removeAllActionListeners();

    auto* listener = dynamic_cast<juce::ActionListener*> (editor);
    editorForwarder->setEditor (editor, listener);

    if (listener != nullptr)
        addActionListener (editorForwarder.get());

    return editor;
}

//==============================================================================
std::unique_ptr<SoundEngine> PluginProjectAudioProcessor::makeSoundEngine (float engineRate)
{
    // Built at the tuning it will play, so that the organs' wheel tables are
    // built (or shared) once, here, and never when the older organ is chosen.
    auto made = std::make_unique<SoundEngine> (engineRate, globalTuningHz.load());
    auto& built = *made;

    built.setTuning (globalTuningHz.load());
    built.setSwellCurve (swellPedalCurve.load());
    built.presetChanged = [this, &built]
    { saveDrawbarPresets (built); };

    loadDrawbarPresets (built);

    // Values set while there was no engine reached none.
    for (auto* parameter : getParameters())
        built.setParameter (parameter->getParameterIndex(), parameter->getValue());

    return made;
}

//==============================================================================
int PluginProjectAudioProcessor::getNumPrograms()
{
    addToHostLog ("getNumPrograms()");

    // VST3 hosts get one program: program changes reach the instrument as
    // MIDI there, and a program list would turn into a host parameter.
    if (wrapperType == wrapperType_VST3)
        return 1;

    return programBank->getNumPrograms();
}

int PluginProjectAudioProcessor::getCurrentProgram()
{
    addToHostLog ("getCurrentProgram()");

    return programBank->getProgramIndexForHost();
}

void PluginProjectAudioProcessor::setCurrentProgram (int index)
{
    addToHostLog ("setCurrentProgram(" + juce::String (index) + ")");

    if (programBank->applyProgram (index))
        programWasApplied();
    else
        addToHostLog ("setCurrentProgram() - IGNORED: called too soon after setStateInformation()");
}

void PluginProjectAudioProcessor::programWasApplied()
{
    sendActionMessage ("ProgramChanged");
    updateHostDisplay (ChangeDetails().withProgramChanged (true));

    if (sendCCSnapshot.load())
        sendControllerSnapshot();
}

const juce::String PluginProjectAudioProcessor::getProgramName (int index)
{
    addToHostLog ("getProgramName(" + juce::String (index) + ")");

    return programBank->getProgramName (index);
}

void PluginProjectAudioProcessor::changeProgramName (int index, const juce::String& newName)
{
    // The host hears no refusal: one for the bank file is kept and made
    // later (ProgramBank::renameForHost).
    const auto renamed = programBank->renameForHost (index, newName);

    const bool kept = ! ProgramBank::refusedForTheProgram (renamed);

    if (! renamed)
        addToHostLog ("changeProgramName(" + juce::String (index) + ") - "
                      + (kept ? "KEPT, made once the bank can be written: " : "REFUSED: ") + renamed.reason);
}

//==============================================================================
void PluginProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    addToHostLog ("getStateInformation()");

    if (auto state = StoredFiles::parseXml (programBank->getStateAsXml()))
    {
        // Scripts with changes not saved ride along, after the program.
        if (auto scripts = jsProcessor->createKeptScriptsElement())
            state->addChildElement (scripts.release());

        copyXmlToBinary (*state, destData);
    }
}

void PluginProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    addToHostLog ("setStateInformation()");

    // A block that is not ours, or text the parser cannot take safely,
    // leaves every parameter as it was.
    const auto state = readStateDocument (data, sizeInBytes);

    if (state == nullptr)
        return;

    if (programBank->applyStateDocument (*state))
        sendActionMessage ("ProgramChanged");

    if (state->getTagName().equalsIgnoreCase (ProgramXml::rootTag))
        jsProcessor->restoreKeptScripts (*state);
}

std::unique_ptr<juce::XmlElement> PluginProjectAudioProcessor::readStateDocument (const void* data, int sizeInBytes)
{
    return StoredFiles::parseXml (readStateBlockText (data, sizeInBytes));
}

//==============================================================================
void PluginProjectAudioProcessor::runMessageThreadTasks()
{
    for (int index = pendingParameterUpdates.takeNext(); index >= 0; index = pendingParameterUpdates.takeNext())
        sendActionMessage ("UpdateParameter=" + juce::String (index));

    if (programChangedPending.exchange (false))
    {
        sendActionMessage ("ProgramChanged");
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
    }

    for (int index = steppedValuesToTellHost.takeNext(); index >= 0; index = steppedValuesToTellHost.takeNext())
        tellHostAgain (index);

    std::uint8_t mmcCommand = 0;

    while (pendingMmcCommands.pop (mmcCommand))
        handleMmcCommand (mmcCommand);

    followBankChangesElsewhere();

    jsProcessor->restoreHandedOverScripts();
}

void PluginProjectAudioProcessor::followBankChangesElsewhere()
{
    if (programBank == nullptr)
        return;

    const bool keptRenamesMade = programBank->makeKeptRenames();
    const bool changedElsewhere = programBank->reloadIfChangedElsewhere() || keptRenamesMade;

    if (changedElsewhere)
        sendActionMessage (programListChangedMessage);

    const int programCount = programBank->getNumPrograms();
    const bool countChanged = programCount != programCountToldHost;

    if (countChanged)
    {
        programCountToldHost = programCount;

        if (onProgramCountChanged != nullptr)
            onProgramCountChanged (programCount);
    }

    if (changedElsewhere || countChanged)
        updateHostDisplay (ChangeDetails().withProgramChanged (true));
}

PluginProjectAudioProcessor* PluginProjectAudioProcessor::takeMadeOnThisThread() noexcept
{
    return std::exchange (madeOnThisThread, nullptr);
}

//==============================================================================
bool PluginProjectAudioProcessor::setRemoteInputEnabled (bool on)
{
    setGlobalSetting ("RemoteInput", on ? "1" : "0");

    const int port = IPCReceiverClass::parseRemotePort (getGlobalSetting ("RemotePort", "64127"));
    const int idleTimeoutMs = IPCReceiverClass::parseIdleTimeout (getGlobalSetting ("RemoteIdleTimeout", "5"));
    const int receiverBlockSize = preparedBlockSize > 0 ? preparedBlockSize : defaultBlockSize;

    return switchRemoteInput (remoteReceiver, getCallbackLock(), on, receiverBlockSize, port, idleTimeoutMs);
}

bool PluginProjectAudioProcessor::loadPlaylist()
{
    return audioPlayer->loadPlaylist (juce::File (settingsFolder).getChildFile (TylJuceAudioPlayer::playlistFileName));
}

bool PluginProjectAudioProcessor::savePlaylist()
{
    return audioPlayer->savePlaylist (juce::File (settingsFolder).getChildFile (TylJuceAudioPlayer::playlistFileName));
}

void PluginProjectAudioProcessor::renderAuditionToWav (const juce::URL& target)
{
    // The render's own hold run: it starts a fresh one, whatever the live
    // output was in the middle of.
    HeldEngineSample renderHold;

    AuditionWavRender::Hooks hooks;

    hooks.bringSoundToRest = [this]
    {
        engine->allNotesOff();
        engine->getDigitalReverb().clear();
        engine->getSpringReverb().clear();

        auto& delay = engine->getStereoDelay();

        for (auto* line : { &delay.line1, &delay.line2 })
        {
            std::fill (line->buffer.begin(), line->buffer.end(), 0.0f);
            line->writePos = 0;
        }

        delay.out1 = 0.0f;
        delay.out2 = 0.0f;
        delay.time = delay.timeTarget;
    };

    hooks.stopAudioPlayer = [this] { audioPlayer->setTransport (TylJuceAudioPlayer::stopAndRewind); };

    hooks.renderBlock = [this, &renderHold] (juce::MidiBuffer& midi, juce::AudioBuffer<float>& block)
    {
        playBlock (midi, block.getWritePointer (0), block.getWritePointer (1), nullptr, nullptr,
                   block.getNumSamples(), renderHold);
    };

    hooks.releaseAllNotes = [this]
    {
        engine->allNotesOff();
        sendAllNotesOffToKeyboard();
    };

    const auto result = AuditionWavRender::render (target, getSampleRate(), getBlockSize(),
                                                   *midiFilePlayer, renderingOffline, hooks);

    if (result.wasOk())
    {
        // The busy box closes, and the user is told where the file went.
        sendActionMessage ("CloseDialog");
        sendActionMessage (AuditionWavRender::finishedMessagePrefix + target.getLocalFile().getFullPathName());
    }
    else
    {
        sendActionMessage (AuditionWavRender::failureMessagePrefix + result.getErrorMessage());
    }
}
