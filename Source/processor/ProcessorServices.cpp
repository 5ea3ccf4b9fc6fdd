/*
 * Passes the editor pages' requests on to one PluginProjectAudioProcessor, held by reference as
 * this object's only state. Most methods are a single call into the processor, its program bank,
 * its engine, EffectSubPresets, or one of its atomics and queues. A few do more:
 * getProgramSummaries reloads the bank before copying it, and findProgramNamed reads the current
 * index and a name search in one bank read. Engine display reads return zeros while no engine
 * exists, and countDownMidiActivity lowers a counter the audio thread raises. On-screen keyboard
 * notes go in through keyboardMidiIn and come back through keyboardEchoMidi.
 */
#include "processor/ProcessorServices.h"

#include "parameters/EffectSubPresets.h"

// Every method dereferences this reference, so the processor must outlive this object.
ProcessorServices::ProcessorServices (PluginProjectAudioProcessor& processorToServe)
    : processor (processorToServe)
{
}

//==============================================================================
juce::String ProcessorServices::getGlobalSetting (const juce::String& key, const juce::String& defaultValue) const
{
    return processor.getGlobalSetting (key, defaultValue);
}

void ProcessorServices::setGlobalSetting (const juce::String& key, const juce::String& value)
{
    processor.setGlobalSetting (key, value);
}

juce::String ProcessorServices::getDesktopFolderPath()
{
    return PluginProjectAudioProcessor::getDesktopFolderPath();
}

juce::String ProcessorServices::getMusicFolderPath()
{
    return PluginProjectAudioProcessor::getMusicFolderPath();
}

//==============================================================================
std::vector<ProcessorServices::ProgramSummary> ProcessorServices::getProgramSummaries()
{
    // programBank is dereferenced without a null check here and in every bank method below, so the
    // bank must exist whenever a page calls in.
    auto& bank = *processor.programBank;

    // Another instance may have changed the bank since it was read.
    bank.reloadIfChangedElsewhere();

    // The vector is filled by reference inside the callback and returned after readPrograms has
    // finished, so the result holds copies and nothing that points into the bank's array.
    std::vector<ProgramSummary> summaries;

    bank.readPrograms ([&summaries] (const juce::Array<ProgramEntry>& programs)
    {
        // The size is never negative, so the cast to size_t is exact; reserving once avoids
        // regrowth for large banks.
        summaries.reserve ((size_t) programs.size());

        // Summaries keep the bank's order, so summary i is program index i as of this read.
        for (const auto& program : programs)
            summaries.push_back ({ program.programID, program.name, program.description, program.favorite, program.programChange });
    });

    return summaries;
}

int ProcessorServices::getProgramCount() const
{
    // Unlike getProgramSummaries, this does not reload first, so it reflects the bank as last
    // read.
    return processor.programBank->getNumPrograms();
}

juce::uint32 ProcessorServices::getProgramApplications() const
{
    // An atomic load, so it can run while other threads increment the counter; the value may
    // already be stale when it returns.
    return processor.programBank->programApplications.load();
}

int ProcessorServices::getCurrentProgram()
{
    // The bank's own answer: -1 while no stored program sounds, which the
    // editor shows by the held name (a host is answered otherwise).
    return processor.programBank->getCurrentProgramIndex();
}

void ProcessorServices::setCurrentProgram (int index)
{
    // Goes through the processor rather than straight to the bank, unlike getCurrentProgram above.
    processor.setCurrentProgram (index);
}

juce::String ProcessorServices::getProgramName (int index)
{
    return processor.getProgramName (index);
}

ProcessorServices::NameInBank ProcessorServices::findProgramNamed (const juce::String& name) const
{
    // Both fields start at -1, which is what the caller gets for an empty bank or no match.
    NameInBank found;
    auto& bank = *processor.programBank;

    bank.readPrograms ([&] (const juce::Array<ProgramEntry>& programs)
    {
        // Read in the same readPrograms call as the search, so both values come from one view of
        // the bank.
        found.current = bank.getCurrentProgramIndex();

        // The loop stops at the first match, so duplicates resolve to the lowest index: for names
        // "A", "B", "A", a search for "A" gives 0. The comparison is case-sensitive.
        for (int index = 0; index < programs.size() && found.sameName < 0; ++index)
            if (programs.getReference (index).name == name)
                found.sameName = index;
    });

    return found;
}

ProcessorServices::BankEdit ProcessorServices::setProgramAttribute (const ProgramKey& program, const juce::String& attributeName,
                                                                    const juce::String& value)
{
    // Each bank edit returns the bank's EditOutcome unchanged, including any refusal.
    return processor.programBank->setProgramAttribute (program, attributeName, value);
}

ProcessorServices::BankEdit ProcessorServices::moveProgram (const ProgramKey& moved, const ProgramKey& target)
{
    return processor.programBank->moveProgram (moved, target);
}

ProcessorServices::BankEdit ProcessorServices::swapPrograms (const ProgramKey& a, const ProgramKey& b)
{
    return processor.programBank->swapPrograms (a, b);
}

ProcessorServices::BankEdit ProcessorServices::setProgramChangeNumbers (bool enabled)
{
    return processor.programBank->setProgramChangeNumbers (enabled);
}

ProcessorServices::BankEdit ProcessorServices::deleteProgram (const ProgramKey& program)
{
    return processor.programBank->deleteProgram (program);
}

void ProcessorServices::holdProgramName (const juce::String& name)
{
    processor.programBank->holdProgramName (name);
}

juce::String ProcessorServices::getHeldProgramName() const
{
    return processor.programBank->getHeldProgramName();
}

ProcessorServices::BankEdit ProcessorServices::storeCurrentAsProgram (const juce::String& name)
{
    return processor.programBank->storeCurrentAsProgram (name);
}

void ProcessorServices::resetParametersToDefaults()
{
    // Unlike the other bank edits, this reports no outcome.
    processor.programBank->resetParametersToDefaults();
}

ProcessorServices::BankEdit ProcessorServices::restoreFactoryBank()
{
    return processor.programBank->restoreFactoryBank();
}

juce::String ProcessorServices::getBankReadOnlyReason() const
{
    return processor.programBank->getReadOnlyReason();
}

juce::String ProcessorServices::getProgramAsXml (int index)
{
    return processor.programBank->getProgramAsXml (index);
}

juce::String ProcessorServices::getBankAsXmlText() const
{
    return processor.programBank->getBankAsXmlText();
}

const juce::String& ProcessorServices::getBankRootTag() const
{
    // Fixed when the bank is made.
    return processor.programBank->getRootTag();
}

juce::String ProcessorServices::applyProgramXml (const juce::String& programXml)
{
    return processor.programBank->applyProgramXml (programXml);
}

juce::String ProcessorServices::applyProgramDocument (const juce::XmlElement& document)
{
    return processor.programBank->applyProgramDocument (document);
}

ProcessorServices::BankEdit ProcessorServices::importBankFile (const juce::File& file)
{
    return processor.programBank->importBankFile (file);
}

ProcessorServices::BankEdit ProcessorServices::importBankText (const juce::String& bankText, const juce::File& convertedFrom)
{
    return processor.programBank->importBankText (bankText, convertedFrom);
}

ProcessorServices::ProgramUpload ProcessorServices::getCurrentProgramUpload()
{
    ProgramUpload upload;

    auto& bank = *processor.programBank;
    upload.factoryNames = bank.getFactoryProgramNames();
    upload.name = bank.getCurrentProgramName();
    // The current index may be -1 while no stored program sounds, and it is passed to
    // getProgramAsXml as it is.
    upload.programXml = bank.getProgramAsXml (bank.getCurrentProgramIndex());
    return upload;
}

//==============================================================================
const juce::Array<juce::AudioProcessorParameter*>& ProcessorServices::getParameters() const
{
    // The reference is to the processor's own array and stays valid only as long as the processor
    // does.
    return processor.getParameters();
}

int ProcessorServices::getNumParameters() const
{
    return processor.getParameters().size();
}

float ProcessorServices::getParameterValue (int index) const
{
    const auto& parameters = processor.getParameters();
    // isPositiveAndBelow rejects both negative and too-large indices: with 40 parameters, index 40
    // or -1 gives 0.0f instead of reading past the array.
    return juce::isPositiveAndBelow (index, parameters.size()) ? parameters[index]->getValue() : 0.0f;
}

void ProcessorServices::sendControllerForParameter (const juce::String& parameterID, float normalisedValue)
{
    processor.sendControllerForParameter (parameterID, normalisedValue);
}

juce::StringArray ProcessorServices::getSubPresetNames (const juce::String& fileName) const
{
    // All four sub-preset calls pass the processor's subPresetFolder and a pointer to its
    // subPresetReports. Listing and deleting work by file name, while storing and loading work by
    // kind and also take the live parameter array.
    return EffectSubPresets::getSubPresetNames (processor.subPresetFolder, fileName, &processor.subPresetReports);
}

juce::Result ProcessorServices::storeSubPreset (int kind, const juce::String& name)
{
    return EffectSubPresets::storeSubPreset (processor.subPresetFolder, kind, name, processor.getParameters(),
                                             &processor.subPresetReports);
}

void ProcessorServices::loadSubPreset (int kind, const juce::String& name)
{
    // No result comes back, so a failed load is not reported to the caller here.
    EffectSubPresets::loadSubPreset (processor.subPresetFolder, kind, name, processor.getParameters(),
                                     &processor.subPresetReports);
}

juce::Result ProcessorServices::deleteSubPreset (const juce::String& fileName, const juce::String& name)
{
    return EffectSubPresets::deleteSubPreset (processor.subPresetFolder, fileName, name, &processor.subPresetReports);
}

//==============================================================================
juce::StringArray ProcessorServices::getGeneratorModelNames()
{
    // The reference is used only within this call.
    auto& toneWheels = processor.engine->getToneWheels();
    juce::StringArray names;

    // Names are added in model order, so a name's position in the list is its model index.
    for (int model = 0; model < toneWheels.getModelCount(); ++model)
        names.add (toneWheels.getModelName (model));

    return names;
}

float ProcessorServices::getMidFrequency()
{
    return processor.engine->getMidFrequency();
}

std::array<float, SoundEngine::drawbarCount> ProcessorServices::getStoredDrawbarPreset (int manual, int slot)
{
    std::array<float, SoundEngine::drawbarCount> levels {};
    // This goes through built(), unlike the later engine methods, which use get() and skip a
    // missing engine.
    const auto& engine = processor.engine.built();

    // manual and slot index drawbarPresets without a range check, so callers must keep them in
    // range; the drawbar loop itself is bounded by drawbarCount.
    for (size_t drawbar = 0; drawbar < levels.size(); ++drawbar)
        levels[drawbar] = engine.drawbarPresets[manual][slot][drawbar];

    return levels;
}

bool ProcessorServices::isEngineBuilt() const
{
    // Only checks the holder and builds nothing.
    return processor.engine != nullptr;
}

void ProcessorServices::storeDrawbarPreset (int manual, int slot)
{
    // get() gives null while no engine is built, and then nothing is stored.
    if (auto* engine = processor.engine.get())
        engine->storeDrawbarPreset (manual, slot);
}

void ProcessorServices::getRotorPositions (float& horn, float& bass) const
{
    // Zeroed first so both outputs are defined when no engine exists.
    horn = bass = 0.0f;

    if (auto* engine = processor.engine.get())
        engine->getRotorPositions (horn, bass);
}

float ProcessorServices::getLimiterGainReduction() const
{
    auto* engine = processor.engine.get();
    return engine != nullptr ? engine->getLimiterGainReduction() : 0.0f;
}

//==============================================================================
std::optional<bool> ProcessorServices::countDownMidiActivity (Manual manual)
{
    // Any value other than upper selects the lower manual's counter.
    auto& activity = manual == Manual::upper ? processor.upperMidiActivity : processor.lowerMidiActivity;
    int found = activity.load();

    // A counter of zero or below means the light is out.
    if (found <= 0)
        return std::nullopt;

    // Example: found 3 stores 2 and returns true; found 1 stores 0 and returns false, so the light
    // goes out. If the audio thread wrote meanwhile, the exchange fails, its value stays, and the
    // answer is still based on the old count.
    activity.compare_exchange_strong (found, found - 1);
    return found - 1 > 0;
}

float ProcessorServices::getOutputLevelLeft() const
{
    // Plain atomic loads of levels the audio thread writes, so each value may be one block old.
    return processor.outputLevelLeft.load();
}

float ProcessorServices::getOutputLevelRight() const
{
    return processor.outputLevelRight.load();
}

//==============================================================================
bool ProcessorServices::isKeyboardWindowOpen() const
{
    return processor.keyboardWindowOpen.load();
}

void ProcessorServices::setKeyboardWindowOpen (bool open)
{
    // An atomic store, visible to the audio thread without a lock.
    processor.keyboardWindowOpen = open;
}

bool ProcessorServices::isKeyboardWindowSmall() const
{
    return processor.keyboardWindowSmall.load();
}

void ProcessorServices::setKeyboardWindowSmall (bool small)
{
    processor.keyboardWindowSmall = small;
}

int ProcessorServices::getUpperChannel() const
{
    return processor.midiChannelUpper.load();
}

int ProcessorServices::getLowerChannel() const
{
    return processor.midiChannelLower.load();
}

void ProcessorServices::playFromKeyboard (const juce::MidiMessage& message)
{
    // The message is queued rather than played here, so the audio thread picks it up on its own
    // schedule.
    processor.keyboardMidiIn.add (message, 0);
}

bool ProcessorServices::takeKeyboardEcho (QueuedMidiEvent& event)
{
    // pop fills event only when it returns true.
    return processor.keyboardEchoMidi.pop (event);
}

//==============================================================================
bool ProcessorServices::isRemoteInputRunning() const
{
    // Running means a receiver object exists, whether or not it is listening on a port.
    return processor.remoteReceiver != nullptr;
}

float ProcessorServices::getRemoteInputLevel() const
{
    return processor.remoteInputLevel.load();
}

bool ProcessorServices::setRemoteInputEnabled (bool on)
{
    return processor.setRemoteInputEnabled (on);
}

bool ProcessorServices::moveRemoteInputTo (int port)
{
    // Short-circuits: with no receiver, startListening is never called and the answer is true.
    return processor.remoteReceiver == nullptr || processor.remoteReceiver->startListening (port);
}

//==============================================================================
bool ProcessorServices::isSessionRecorderEnabled() const
{
    return processor.sessionRecorderEnabled.load();
}

void ProcessorServices::switchSessionRecorder (bool on)
{
    // The flag is stored before the processor is told, so isSessionRecorderEnabled already reports
    // the new state during and after that call.
    processor.sessionRecorderEnabled = on;
    processor.setSessionRecorderEnabled (on);
}

bool ProcessorServices::isMidiProcessorEnabled() const
{
    return processor.midiProcessorEnabled.load();
}

std::optional<juce::String> ProcessorServices::compileAndRunScript()
{
    // On failure the last run script is not read at all.
    if (! processor.jsProcessor->compileAndRun())
        return std::nullopt;

    // toString (false) leaves out the URL's GET parameters.
    return processor.jsProcessor->getLastRunScript().toString (false);
}

void ProcessorServices::renderAuditionToWav (const juce::URL& target)
{
    processor.renderAuditionToWav (target);
}

bool ProcessorServices::loadPlaylist()
{
    return processor.loadPlaylist();
}

// These accessors dereference the processor's owned objects without null checks, so each object
// must exist, and references stay valid only while the processor keeps it.
MidiSessionRecorder& ProcessorServices::getSessionRecorder() { return *processor.sessionRecorder; }
MidiFilePlayer& ProcessorServices::getMidiFilePlayer() { return *processor.midiFilePlayer; }
TylMidiMapManager& ProcessorServices::getMidiMap() { return *processor.midiMapManager; }
TylMidiChordDetector& ProcessorServices::getChordDetector() { return *processor.chordDetector; }
MidiMonitor& ProcessorServices::getMidiMonitor() { return *processor.midiMonitor; }
VoiceMonitor& ProcessorServices::getVoiceMonitor() { return *processor.voiceMonitor; }
TylJuceAudioPlayer& ProcessorServices::getAudioPlayer() { return *processor.audioPlayer; }
TylMidiJSProcessor& ProcessorServices::getScripts() { return *processor.jsProcessor; }
TylNotificationSystem& ProcessorServices::getNotifications() { return *processor.notifications; }
