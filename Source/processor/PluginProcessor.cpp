#include "processor/PluginProcessor.h"

#include "parameters/NamedResources.h"
#include "parameters/HostParameters.h"
#include "parameters/ParameterTable.h"
#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"
#include "platform/CrashLog.h"
#include "platform/SettingsFolder.h"

#include <climits>
#include <cstdlib>

namespace
{
    const juce::String productName { "MRV-II" };
    constexpr int globalSettingsSaveDelayMs = 3000;

    // Reference pitch: setting n gives n + 429 Hz, kept within 430..450.
    constexpr long long tuningOffsetHz = 429;
    constexpr long long lowestTuningHz = 430;
    constexpr long long highestTuningHz = 450;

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
}

PluginProjectAudioProcessor::PluginProjectAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withOutput ("MRV-II", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Dry Organ", juce::AudioChannelSet::stereo(), true))
{
    // First, so that a crash anywhere after this point leaves a log.
    if (wrapperType == wrapperType_Standalone
        && platform::prepareCrashLog (platform::getSettingsFolder().getChildFile ("CrashLog.txt"),
                                      juce::SystemStats::getOperatingSystemName()))
        juce::SystemStats::setApplicationCrashHandler (writeCrashLog);

    createGlobalSettings();
    createParameters();
    loadGlobalSettings();

    subPresetFolder = settingsFolder;
    installResourceFile (subPresetFolder, "ROT_Presets.xml");
    installResourceFile (subPresetFolder, "REV_Presets.xml");

    if (getGlobalSetting ("log", "0") == "1")
    {
        hostLogger = std::make_unique<TylHostLoggerWindow> (productName, juce::Colours::black);
        addToHostLog ("Constructor");
    }
}

PluginProjectAudioProcessor::~PluginProjectAudioProcessor()
{
    addToHostLog ("Destructor");

    globalSettings->saveIfNeeded(); // under the file's own lock

    hostLogger.reset();
    globalSettings.reset();
}

void PluginProjectAudioProcessor::createGlobalSettings()
{
    settingsFolder = platform::getSettingsFolderPath();

    juce::PropertiesFile::Options options;
    options.applicationName = productName;
    options.filenameSuffix = ".globals";
    options.folderName = settingsFolder; // absolute: the file is settingsFolder + "MRV-II.globals"
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = globalSettingsSaveDelayMs;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    globalSettings = std::make_unique<juce::PropertiesFile> (options);

    // Creates the settings folder and the file on a first start.
    globalSettings->save();
}

juce::String PluginProjectAudioProcessor::getGlobalSetting (const juce::String& key, const juce::String& defaultValue) const
{
    const auto value = globalSettings->getValue (key);
    return value.isEmpty() ? defaultValue : value;
}

void PluginProjectAudioProcessor::setGlobalSetting (const juce::String& key, const juce::String& value)
{
    globalSettings->setValue (key, value);

    if (key == "GlobalTuning")
        globalTuningHz = tuningFromSetting (value);
    else if (key == "MidiChannelUpper")
        midiChannelUpper = readSettingInt (value);
    else if (key == "MidiChannelLower")
        midiChannelLower = readSettingInt (value);
    else if (key == "MidiChannelPedal")
        midiChannelPedal = readSettingInt (value);
    else if (key == "SustainPedalFunction")
        sustainPedalFunction = readSettingInt (value);
    else if (key == "SwellPedalCurve")
        swellPedalCurve = readSettingInt (value);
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
}

void PluginProjectAudioProcessor::loadGlobalSettings()
{
    globalSettings->reload();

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

    globalTuningHz = tuningFromSetting (getGlobalSetting ("GlobalTuning", "11"));
}

void PluginProjectAudioProcessor::installResourceFile (const juce::String& folder, const juce::String& fileName)
{
    const auto target = juce::File (folder).getChildFile (fileName);

    if (target.existsAsFile())
        return;

    const auto resourceName = fileName.replaceCharacter ('.', '_').removeCharacters ("-");
    int resourceSize = 0;
    const char* resource = getNamedResource (resourceName.toRawUTF8(), resourceSize);

    if (resource == nullptr || resourceSize <= 0)
        return;

    // Taken as 8-bit text: up to its first zero byte.
    const auto textLength = std::strlen (resource);
    if (textLength == 0)
        return;

    if (! target.getParentDirectory().createDirectory())
        return;

    // Written beside the target and moved into place, so that a failed write
    // never leaves half a file that would then count as installed.
    juce::TemporaryFile temporary (target);
    const auto text = withCrLfLineEnds (resource, juce::jmin (textLength, static_cast<size_t> (resourceSize)));

    if (temporary.getFile().replaceWithData (text.getData(), text.getSize()))
        temporary.overwriteTargetFileWithTemporary();
}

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

void PluginProjectAudioProcessor::createParameters()
{
    // Added in table order, so a parameter's index is its table row everywhere.
    for (const auto& row : parameterDefinitions)
        addParameter (createHostParameter (row).release());
}

const juce::String PluginProjectAudioProcessor::getName() const { return "MRV-II"; }

void PluginProjectAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    addToHostLog ("prepareToPlay(" + HostLogLine::formatNumber (sampleRate) + ", " + juce::String (samplesPerBlock) + ")");
    addToHostLog (juce::String ("Processing is ") + (isNonRealtime() ? "NonRealTime" : "RealTime"));
}

void PluginProjectAudioProcessor::releaseResources()
{
    addToHostLog ("releaseResources()");
}

void PluginProjectAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    // No sound source is wired in yet: both buses stay silent and nothing is
    // echoed to the MIDI output.
    buffer.clear();
    midi.clear();
}

double PluginProjectAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PluginProjectAudioProcessor::acceptsMidi() const { return true; }
bool PluginProjectAudioProcessor::producesMidi() const { return true; }
bool PluginProjectAudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorEditor* PluginProjectAudioProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor (*this);
}

bool PluginProjectAudioProcessor::hasEditor() const { return true; }

int PluginProjectAudioProcessor::getNumPrograms()
{
    addToHostLog ("getNumPrograms()");
    return 1;
}

int PluginProjectAudioProcessor::getCurrentProgram()
{
    addToHostLog ("getCurrentProgram()");
    return 0;
}

void PluginProjectAudioProcessor::setCurrentProgram (int index)
{
    addToHostLog ("setCurrentProgram(" + juce::String (index) + ")");
}

const juce::String PluginProjectAudioProcessor::getProgramName (int index)
{
    addToHostLog ("getProgramName(" + juce::String (index) + ")");
    return "PROGRAMS NOT LOADED!";
}

void PluginProjectAudioProcessor::changeProgramName (int, const juce::String&) {}

void PluginProjectAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    addToHostLog ("getStateInformation()");

    const auto stateText = ProgramXml::buildStateXml (getParameters(), {}, -1);

    if (auto state = juce::parseXML (stateText))
        copyXmlToBinary (*state, destData);
}

void PluginProjectAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    addToHostLog ("setStateInformation()");

    // A block that is not ours, or text the parser cannot take safely,
    // leaves every parameter as it was.
    const auto state = StoredFiles::parseXml (readStateBlockText (data, sizeInBytes));

    if (state == nullptr)
        return;

    if (const auto* program = ProgramXml::findProgramElement (*state))
        ProgramXml::applyParameterElements (*program, getParameters());
}

bool PluginProjectAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.outputBuses.isEmpty())
        return false;

    const auto mainChannels = layouts.getMainOutputChannels();

    if (mainChannels != 2 && mainChannels != 4)
        return false;

    // Four channels carry everything (main pair, dry pair). A 4-channel main
    // with the dry bus still on would need six, which a VST2 host that asked
    // for the canonical 4-channel arrangement never hands over.
    int totalChannels = 0;

    for (const auto& bus : layouts.outputBuses)
        totalChannels += bus.size();

    return totalChannels <= 4;
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PluginProjectAudioProcessor();
}
