// PluginProjectAudioProcessor: the global settings file and its keys, the
// stored drawbar presets, resource installation, the host logger and the
// crash log.

#include "processor/PluginProcessor.h"

#include "parameters/NamedResources.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "platform/CrashLog.h"
#include "platform/SettingsFolder.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace
{
    const juce::String productName { "MRV-II" };
    constexpr int globalSettingsSaveDelayMs = 3000;

    // Reference pitch: setting n gives n + 429 Hz, kept within 430..450.
    constexpr long long tuningOffsetHz = 429;
    constexpr long long lowestTuningHz = 430;
    constexpr long long highestTuningHz = 450;

    constexpr int drawbarPresetSlots = 9;   // UP1..UP9, LO1..LO9: engine slots 1..9

    // Integers in the settings file are read as atol reads them: leading
    // blanks, a sign and digits, 0 when there are none. Out-of-range text
    // saturates instead of overflowing.
    long long readSettingInteger (const juce::String& value)
    {
        return std::strtoll (value.toRawUTF8(), nullptr, 10);
    }

    int readSettingInt (const juce::String& value)
    {
        return static_cast<int> (juce::jlimit<long long> (INT_MIN, INT_MAX, readSettingInteger (value)));
    }

    float tuningFromSetting (const juce::String& value)
    {
        const auto setting = juce::jlimit<long long> (-highestTuningHz, highestTuningHz, readSettingInteger (value));
        return static_cast<float> (juce::jlimit (lowestTuningHz, highestTuningHz, setting + tuningOffsetHz));
    }

    // Resource text with every line end written as CR LF; an existing CR LF
    // pair is kept once and a lone CR stays as it is.
    juce::MemoryBlock withCrLfLineEnds (const char* text, size_t length)
    {
        juce::MemoryOutputStream out;

        for (size_t i = 0; i < length; ++i)
        {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
                out.writeByte ('\r');
            out.writeByte (text[i]);
        }

        return out.getMemoryBlock();
    }

    // 0 upper, 1 lower, as the engine's drawbarPresets index them.
    const char* const drawbarPresetKeyPrefixes[] = { "UP", "LO" };
}

//==============================================================================
void PluginProjectAudioProcessor::createGlobalSettings()
{
    settingsFolder = platform::getSettingsFolderPath();

    // Read through StoredFiles: a damaged file is moved aside and reported,
    // one that cannot be opened is never written over. Only its owner may
    // read it: it holds the device id that may delete the user's shared files.
    globalSettings = std::make_unique<StoredPropertiesFile> (juce::File (settingsFolder).getChildFile (globalsFileName),
                                                             globalSettingsSaveDelayMs, StoredFiles::Access::ownerOnly);

    // Creates the settings folder and the file on a first start; a file that
    // is there is written only when something in it changes.
    if (! globalSettings->getFile().exists())
        globalSettings->save();
}

void PluginProjectAudioProcessor::connectFileReports()
{
    // Whatever the stored files said while the processor was built reaches
    // the host log now (and stderr already has it).
    const auto toHostLog = [this] (const juce::String& line) { addToHostLog (line); };

    globalSettings->reports.connectLog (toHostLog);
    midiMapManager->fileReports.connectLog (toHostLog);
    programBank->fileReports.connectLog (toHostLog);
    subPresetReports.connectLog (toHostLog);
    notifications->fileReports.connectLog (toHostLog);
    audioPlayer->fileReports.connectLog (toHostLog);
}

juce::String PluginProjectAudioProcessor::getGlobalSetting (const juce::String& key, const juce::String& defaultValue) const
{
    // What other instances changed since (the file is read only when it
    // changed): a device id one of them made is this one's too.
    globalSettings->reload();

    const auto value = globalSettings->getValue (key);
    return value.isEmpty() ? defaultValue : value;
}

void PluginProjectAudioProcessor::setGlobalSetting (const juce::String& key, const juce::String& value)
{
    globalSettings->setValue (key, value);

    if (key == "GlobalTuning")
    {
        globalTuningHz = tuningFromSetting (value);

        if (auto* built = engine.get())
            built->setTuning (globalTuningHz.load());
    }
    else if (key == "SwellPedalCurve")
    {
        swellPedalCurve = readSettingInt (value);

        if (auto* built = engine.get())
            built->setSwellCurve (swellPedalCurve.load());
    }
    else if (key == "MidiChannelUpper")
        midiChannelUpper = readSettingInt (value);
    else if (key == "MidiChannelLower")
        midiChannelLower = readSettingInt (value);
    else if (key == "MidiChannelPedal")
        midiChannelPedal = readSettingInt (value);
    else if (key == "SustainPedalFunction")
        sustainPedalFunction = readSettingInt (value);
    else if (key == "ReceiveMidiPC")
        receiveMidiPC = value == "1";
    else if (key == "ReceiveMidiCC")
        receiveMidiCC = value == "1";
    else if (key == "UseAftertouch")
        useAftertouch = value == "1";
    else if (key == "DbPresetOctave")
        dbPresetOctave = value == "1";
    else if (key == "SendCCsnapshot")
        sendCCSnapshot = value == "1";
    else if (key == "MidiProcessor_Enable")
        midiProcessorEnabled = value == "1";
    else if (key == "AudioPlayer_MMC")
        audioPlayerMmc = value == "1";
    else if (key == "AudioPlayer_AutoPlay")
    {
        if (audioPlayer != nullptr)
            audioPlayer->autoPlay = value == "1";
    }
}

void PluginProjectAudioProcessor::loadGlobalSettings()
{
    // A file that cannot be used is set aside and replaced by the values
    // held now, which stay loaded.
    if (! globalSettings->reload())
        globalSettings->save();

    midiChannelUpper = readSettingInt (getGlobalSetting ("MidiChannelUpper", "1"));
    midiChannelLower = readSettingInt (getGlobalSetting ("MidiChannelLower", "2"));
    midiChannelPedal = readSettingInt (getGlobalSetting ("MidiChannelPedal", "3"));
    receiveMidiPC = getGlobalSetting ("ReceiveMidiPC", "1") == "1";
    receiveMidiCC = getGlobalSetting ("ReceiveMidiCC", "1") == "1";
    useAftertouch = getGlobalSetting ("UseAftertouch", "0") == "1";
    sustainPedalFunction = readSettingInt (getGlobalSetting ("SustainPedalFunction", "1"));
    swellPedalCurve = readSettingInt (getGlobalSetting ("SwellPedalCurve", "1"));
    dbPresetOctave = getGlobalSetting ("DbPresetOctave", "0") == "1";
    sendCCSnapshot = getGlobalSetting ("SendCCsnapshot", "0") == "1";
    sessionRecorderEnabled = getGlobalSetting ("SessionRecorder", "0") == "1";
    midiProcessorEnabled = getGlobalSetting ("MidiProcessor_Enable", "0") == "1";
    audioPlayerMmc = getGlobalSetting ("AudioPlayer_MMC", "1") == "1";

    if (audioPlayer != nullptr)
        audioPlayer->autoPlay = getGlobalSetting ("AudioPlayer_AutoPlay", "1") == "1";

    // The script folder, and the stored script loaded and run when enabled
    // (a script that fails to load switches the rules off in the file too).
    if (jsProcessor != nullptr && globalSettingsAccess != nullptr)
        midiProcessorEnabled = jsProcessor->loadFromGlobalSettings (*globalSettingsAccess, midiProcessorEnabled.load());

    globalTuningHz = tuningFromSetting (getGlobalSetting ("GlobalTuning", "11"));
}

juce::String PluginProjectAudioProcessor::getDesktopFolderPath()
{
    return juce::File::getSpecialLocation (juce::File::userDesktopDirectory).getFullPathName();
}

juce::String PluginProjectAudioProcessor::getMusicFolderPath()
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory).getFullPathName();
}

//==============================================================================
void PluginProjectAudioProcessor::saveDrawbarPresets (const SoundEngine& from)
{
    for (int manual = 0; manual < 2; ++manual)
    {
        for (int slot = 1; slot <= drawbarPresetSlots; ++slot)
        {
            juce::StringArray levels;

            for (int drawbar = 0; drawbar < SoundEngine::drawbarCount; ++drawbar)
                levels.add (HostLogLine::formatNumber (from.drawbarPresets[manual][slot][drawbar]));

            setGlobalSetting (drawbarPresetKeyPrefixes[manual] + juce::String (slot), levels.joinIntoString (","));
        }
    }

    sendActionMessage ("RefreshDbPresetIcons");
}

void PluginProjectAudioProcessor::loadDrawbarPresets (SoundEngine& into)
{
    for (int manual = 0; manual < 2; ++manual)
    {
        for (int slot = 1; slot <= drawbarPresetSlots; ++slot)
        {
            const auto value = getGlobalSetting (drawbarPresetKeyPrefixes[manual] + juce::String (slot), {});

            if (value.isEmpty())
                continue;

            // Empty parts count: "1,,1" is three parts, not two.
            juce::StringArray levels;
            levels.addTokens (value, ",", {});

            if (levels.size() != SoundEngine::drawbarCount)
                continue;

            for (int drawbar = 0; drawbar < SoundEngine::drawbarCount; ++drawbar)
                into.drawbarPresets[manual][slot][drawbar] = levels[drawbar].getFloatValue();
        }
    }

    sendActionMessage ("RefreshDbPresetIcons");
}

void PluginProjectAudioProcessor::setSessionRecorderEnabled (bool on)
{
    if (on)
        sessionRecorder->reset();

    sessionRecorder->setRecording (on);
}

//==============================================================================
void PluginProjectAudioProcessor::installResourceFile (const juce::String& folder, const juce::String& fileName,
                                                       StoredFileReports* reports)
{
    const auto target = juce::File (folder).getChildFile (fileName);
    int resourceSize = 0;
    const char* resource = getNamedResourceForFile (fileName, resourceSize);

    // Taken as 8-bit text: up to its first zero byte.
    if (resource == nullptr || resourceSize <= 0 || resource[0] == 0 || ! target.getParentDirectory().createDirectory())
        return;

    // A file that is there stays: its lock is not needed to know that.
    if (target.exists())
        return;

    // Under the file's lock, where every change of it is made: another
    // instance may be installing or changing it now.
    const StoredFileLock lock (target, StoredFiles::smallFileLockMilliseconds);

    if (! lock.isLocked())
    {
        if (reports != nullptr)
            reports->add (target, "not installed, as " + lock.describeFailure(), "the next start tries again");

        return;
    }

    // Writes of it that a kill cut off, as its changes leave them.
    StoredFiles::removeStaleTemporaryFiles (target);

    if (target.exists())
        return;

    // Through a temporary file beside it, so that a failed write never leaves
    // half a file that would then count as installed.
    const auto text = withCrLfLineEnds (resource, juce::jmin (std::strlen (resource), static_cast<size_t> (resourceSize)));
    StoredFiles::replaceWithData (target, text.getData(), text.getSize());
}

//==============================================================================
void PluginProjectAudioProcessor::addToHostLog (const juce::String& line)
{
    if (hostLogger != nullptr)
        hostLogger->addLine (HostLogLine::fromText (line));
}

void PluginProjectAudioProcessor::addToHostLog (const HostLogLine& line) noexcept
{
    if (hostLogger != nullptr)
        hostLogger->addLine (line);
}

void PluginProjectAudioProcessor::writeCrashLog (void* exceptionInformation)
{
    // On this platform the framework hands over the signal number.
    platform::writeCrashLog (static_cast<int> (reinterpret_cast<juce::pointer_sized_int> (exceptionInformation)));
}
