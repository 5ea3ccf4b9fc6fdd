#include "support/ScratchConfigHome.h"

#include "processor/PluginProcessor.h"
#include "processor/ProcessorTestSupport.h"

#include "editor/online/CloudDeviceId.h"
#include "parameters/EffectSubPresets.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "platform/FileIdentity.h"
#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"
#include "processor/playback/AudioFileFixtures.h"
#include "support/LockFileRemover.h"
#include "support/StoredFileLockHolder.h"
#include "support/TestParameterList.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    struct MemberValues
    {
        int upper, lower, pedal, sustainFunction, swellCurve;
        bool receivePC, receiveCC, aftertouch, dbPresetOctave, ccSnapshot, recorder, midiProcessor, mmc;
        float tuningHz;
    };

    MemberValues readMembers (const PluginProjectAudioProcessor& p)
    {
        return { p.midiChannelUpper, p.midiChannelLower, p.midiChannelPedal, p.sustainPedalFunction, p.swellPedalCurve,
                 p.receiveMidiPC, p.receiveMidiCC, p.useAftertouch, p.dbPresetOctave, p.sendCCSnapshot,
                 p.sessionRecorderEnabled, p.midiProcessorEnabled, p.audioPlayerMmc, p.globalTuningHz };
    }

    void expectMembers (const PluginProjectAudioProcessor& p, const MemberValues& expected)
    {
        const auto actual = readMembers (p);
        EXPECT_EQ (actual.upper, expected.upper);
        EXPECT_EQ (actual.lower, expected.lower);
        EXPECT_EQ (actual.pedal, expected.pedal);
        EXPECT_EQ (actual.sustainFunction, expected.sustainFunction);
        EXPECT_EQ (actual.swellCurve, expected.swellCurve);
        EXPECT_EQ (actual.receivePC, expected.receivePC);
        EXPECT_EQ (actual.receiveCC, expected.receiveCC);
        EXPECT_EQ (actual.aftertouch, expected.aftertouch);
        EXPECT_EQ (actual.dbPresetOctave, expected.dbPresetOctave);
        EXPECT_EQ (actual.ccSnapshot, expected.ccSnapshot);
        EXPECT_EQ (actual.recorder, expected.recorder);
        EXPECT_EQ (actual.midiProcessor, expected.midiProcessor);
        EXPECT_EQ (actual.mmc, expected.mmc);
        EXPECT_EQ (actual.tuningHz, expected.tuningHz);
    }

    const MemberValues defaults { 1, 2, 3, 1, 1, true, true, false, false, false, false, false, true, 440.0f };
}

TEST (PluginProcessorSettings, FirstStartCreatesTheFileAndReadsEveryDefault)
{
    ScratchConfigHome home;
    ASSERT_FALSE (home.getSettingsFolder().exists());

    PluginProjectAudioProcessor processor;

    EXPECT_EQ (processor.settingsFolder, home.getFolder().getFullPathName() + "/Tylwerk/MRV-II/");
    EXPECT_EQ (processor.subPresetFolder, processor.settingsFolder);
    EXPECT_TRUE (home.getGlobalsFile().existsAsFile());
    EXPECT_EQ (processor.globalSettings->getFile(), home.getGlobalsFile());

    expectMembers (processor, defaults);
    EXPECT_EQ (processor.getGlobalSetting ("RemotePort", "64127"), "64127");
    EXPECT_EQ (processor.getHostLogger(), nullptr);
    processor.addToHostLog ("no logger: nothing happens");
}

// The globals hold the device id that may delete the user's shared files:
// only their owner may read them, from the first write on; a file already
// there is rewritten only when something in it changes, and then narrows.
TEST (PluginProcessorSettings, TheGlobalsFileIsItsOwnersAloneAndAnUnchangedOneStaysAsItIs)
{
    ScratchConfigHome home;
    const auto modeOf = [&home]
    {
        struct stat status {};
        return ::stat (home.getGlobalsFile().getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 0777) : -1;
    };

    {
        PluginProjectAudioProcessor first;
        EXPECT_EQ (modeOf(), 0600);
        first.setGlobalSetting ("MidiChannelUpper", "4");
    }
    EXPECT_EQ (modeOf(), 0600);

    // An older file, readable by everyone: a start that changes nothing
    // leaves it exactly as it was.
    ASSERT_EQ (::chmod (home.getGlobalsFile().getFullPathName().toRawUTF8(), 0644), 0);
    const auto before = platform::identityOf (home.getGlobalsFile());

    {
        PluginProjectAudioProcessor unchanged;
        EXPECT_EQ (unchanged.midiChannelUpper, 4);
    }

    EXPECT_EQ (platform::identityOf (home.getGlobalsFile()), before) << "not rewritten";

    {
        PluginProjectAudioProcessor changing;
        changing.setGlobalSetting ("MidiChannelUpper", "5");
        ASSERT_TRUE (changing.globalSettings->saveIfNeeded());
        EXPECT_EQ (modeOf(), 0600);
    }

    EXPECT_EQ (home.getSettingsFolder().getNumberOfChildFiles (juce::File::findFiles, ".MRV-II_temp*"), 0);
}

TEST (PluginProcessorSettings, KeysRoundTripThroughTheFile)
{
    ScratchConfigHome home;
    const MemberValues stored { 5, 6, 7, 4, 3, false, false, true, true, true, true, true, false, 445.0f };

    {
        PluginProjectAudioProcessor writer;
        writer.setGlobalSetting ("MidiChannelUpper", "5");
        writer.setGlobalSetting ("MidiChannelLower", "6");
        writer.setGlobalSetting ("MidiChannelPedal", "7");
        writer.setGlobalSetting ("SustainPedalFunction", "4");
        writer.setGlobalSetting ("SwellPedalCurve", "3");
        writer.setGlobalSetting ("ReceiveMidiPC", "0");
        writer.setGlobalSetting ("ReceiveMidiCC", "0");
        writer.setGlobalSetting ("UseAftertouch", "1");
        writer.setGlobalSetting ("DbPresetOctave", "1");
        writer.setGlobalSetting ("SendCCsnapshot", "1");
        writer.setGlobalSetting ("MidiProcessor_Enable", "1");
        writer.setGlobalSetting ("AudioPlayer_MMC", "0");
        writer.setGlobalSetting ("GlobalTuning", "16");
        writer.setGlobalSetting ("RemotePort", "");
        writer.setGlobalSetting ("lastUserDirectory", "/home/someone/Organ Programs");

        // The recorder key is only stored: the settings page applies it itself.
        writer.setGlobalSetting ("SessionRecorder", "1");
        EXPECT_FALSE (writer.sessionRecorderEnabled);
        writer.sessionRecorderEnabled = true;

        expectMembers (writer, stored);
    } // destruction writes the pending changes

    const auto file = juce::parseXML (home.getGlobalsFile());
    ASSERT_NE (file, nullptr);
    EXPECT_EQ (file->getTagName(), "PROPERTIES");
    const auto* upper = file->getChildByAttribute ("name", "MidiChannelUpper");
    ASSERT_NE (upper, nullptr);
    EXPECT_EQ (upper->getTagName(), "VALUE");
    EXPECT_EQ (upper->getStringAttribute ("val"), "5");

    // The script rules were on without a stored script: loading switches
    // them off, in the file too.
    auto loaded = stored;
    loaded.midiProcessor = false;

    PluginProjectAudioProcessor reader;
    expectMembers (reader, loaded);
    EXPECT_EQ (reader.getGlobalSetting ("MidiProcessor_Enable", "x"), "0");
    EXPECT_EQ (reader.getGlobalSetting ("lastUserDirectory", "x"), "/home/someone/Organ Programs");
    EXPECT_EQ (reader.getGlobalSetting ("RemotePort", "64127"), "64127") << "an empty value reads as the default";

    // A file that no longer parses keeps what was loaded before; the file is
    // kept aside and a readable one holding those values takes its place.
    const juce::String damaged ("<PROPERTIES><VALUE name=\"Midi");
    ASSERT_TRUE (home.getGlobalsFile().replaceWithText (damaged));
    reader.loadGlobalSettings();
    expectMembers (reader, loaded);

    const auto unreadable = home.getSettingsFolder().getChildFile ("MRV-II.globals.unreadable");
    EXPECT_EQ (unreadable.loadFileAsString(), damaged);
    const auto rewritten = juce::parseXML (home.getGlobalsFile());
    ASSERT_NE (rewritten, nullptr);
    ASSERT_NE (rewritten->getChildByAttribute ("name", "MidiChannelUpper"), nullptr);
    EXPECT_EQ (rewritten->getChildByAttribute ("name", "MidiChannelUpper")->getStringAttribute ("val"), "5");
}

TEST (PluginProcessorSettings, ADamagedFileAtStartIsSetAsideAndEveryKeyReadsItsDefault)
{
    ScratchConfigHome home;

    // Text the framework's property reader would take apart unguarded: a
    // processing instruction followed by text inside an element.
    const juce::String crafted ("<PROPERTIES><VALUE name=\"MidiChannelUpper\" val=\"9\"/><?pi?>text</PROPERTIES>");
    home.getSettingsFolder().createDirectory();
    ASSERT_TRUE (home.getGlobalsFile().replaceWithText (crafted));

    PluginProjectAudioProcessor processor;
    expectMembers (processor, defaults);
    EXPECT_EQ (home.getSettingsFolder().getChildFile ("MRV-II.globals.unreadable").loadFileAsString(), crafted);
    EXPECT_NE (juce::parseXML (home.getGlobalsFile()), nullptr) << "a fresh file took its place";

    // A readable document of another kind is not ours to overwrite either.
    ScratchConfigHome otherHome;
    otherHome.getSettingsFolder().createDirectory();
    ASSERT_TRUE (otherHome.getGlobalsFile().replaceWithText ("<MRVII/>"));
    PluginProjectAudioProcessor second;
    EXPECT_EQ (otherHome.getSettingsFolder().getChildFile ("MRV-II.globals.unreadable").loadFileAsString(), "<MRVII/>");
}

// A valid file of 50 MB (no real one reaches a few kilobytes) is refused
// before it is read, and kept.
TEST (PluginProcessorSettings, AGlobalsFileFarBeyondAnyRealOneIsSetAsideUnread)
{
    ScratchConfigHome home;
    home.getSettingsFolder().createDirectory();

    constexpr int fiftyMegabytes = 50 * 1024 * 1024;
    const auto huge = "<PROPERTIES><VALUE name=\"MidiChannelUpper\" val=\"9\"/><VALUE name=\"x\" val=\""
                    + juce::String::repeatedString ("A", fiftyMegabytes) + "\"/></PROPERTIES>";
    ASSERT_TRUE (home.getGlobalsFile().replaceWithText (huge));
    const auto size = home.getGlobalsFile().getSize();

    PluginProjectAudioProcessor processor;
    expectMembers (processor, defaults);
    EXPECT_EQ (home.getSettingsFolder().getChildFile ("MRV-II.globals.unreadable").getSize(), size);
    EXPECT_LT (home.getGlobalsFile().getSize(), 1024) << "a fresh file took its place";
    EXPECT_TRUE (processor.globalSettings->reports.getLines()[0].contains ("larger than any file of its kind"));
}

TEST (PluginProcessorSettings, GlobalTuningIsTheSettingPlus429WithinLimits)
{
    ScratchConfigHome home;
    PluginProjectAudioProcessor processor;

    const struct { const char* setting; float hz; } cases[] = {
        { "1", 430.0f }, { "11", 440.0f }, { "21", 450.0f },
        { "0", 430.0f }, { "-5", 430.0f }, { "30", 450.0f },
        { "abc", 430.0f }, { " 12x", 441.0f }, { "99999999999999999999999", 450.0f },
        { "-99999999999999999999999", 430.0f },
    };

    for (const auto& c : cases)
    {
        processor.setGlobalSetting ("GlobalTuning", c.setting);
        EXPECT_EQ (processor.globalTuningHz, c.hz) << c.setting;
    }

    // The same reading applies when the file is loaded.
    processor.setGlobalSetting ("GlobalTuning", "3");
    processor.globalTuningHz = 0.0f;
    processor.loadGlobalSettings();
    EXPECT_EQ (processor.globalTuningHz, 432.0f);
}

TEST (PluginProcessorSettings, InstallResourceFileWritesOnlyAMissingFile)
{
    ScratchConfigHome home;
    const auto folder = home.getFolder().getChildFile ("not yet/there");
    const auto folderPath = folder.getFullPathName() + "/";

    // The PNG signature 89 50 4E 47 0D 0A 1A 0A, then a zero byte: as 8-bit
    // text the resource ends there, the CR LF stays one pair and the lone LF
    // becomes CR LF.
    PluginProjectAudioProcessor::installResourceFile (folderPath, "star.png");
    juce::MemoryBlock written;
    ASSERT_TRUE (folder.getChildFile ("star.png").loadFileAsData (written));
    const unsigned char expected[] = { 0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0D, 0x0A };
    EXPECT_EQ (written, juce::MemoryBlock (expected, sizeof (expected)));

    // An existing file is left as it is.
    const auto existing = home.getFolder().getChildFile ("star.png");
    ASSERT_TRUE (existing.replaceWithText ("mine"));
    PluginProjectAudioProcessor::installResourceFile (home.getFolder().getFullPathName() + "/", "star.png");
    EXPECT_EQ (existing.loadFileAsString(), "mine");

    // While another program holds its lock: an existing file is not waited
    // for and nothing is said; a missing one is said to be left for later.
    {
        const auto missing = home.getFolder().getChildFile ("ROT_Presets.xml");
        StoredFileLockHolder otherProgram (juce::Array<juce::File> { existing, missing });
        ASSERT_TRUE (otherProgram.isHolding());

        StoredFileReports reports;
        PluginProjectAudioProcessor::installResourceFile (home.getFolder().getFullPathName() + "/", "star.png", &reports);
        EXPECT_TRUE (reports.getLines().isEmpty()) << reports.getLines().joinIntoString ("\n");

        PluginProjectAudioProcessor::installResourceFile (home.getFolder().getFullPathName() + "/", "ROT_Presets.xml", &reports);
        ASSERT_EQ (reports.getLines().size(), 1);
        EXPECT_TRUE (reports.getLines()[0].startsWith ("ROT_Presets.xml: not installed, as another instance")) << reports.getLines()[0];
        EXPECT_FALSE (missing.exists());
    }

    // No such resource: nothing is written, not even the folder.
    const auto elsewhere = home.getFolder().getChildFile ("elsewhere");
    PluginProjectAudioProcessor::installResourceFile (elsewhere.getFullPathName() + "/", "No-Such.file");
    EXPECT_FALSE (elsewhere.exists());
}

TEST (PluginProcessorSettings, DrawbarPresetSlotsLiveInTheUpAndLoKeys)
{
    ScratchConfigHome home;
    home.writeGlobals ({ { "UP1", "1,1,1,0,0,0,0,0,0" },
                         { "UP2", "1,1,1" },               // not nine levels: ignored
                         { "UP3", "" },
                         { "UP5", "1,,1,1,1,1,1,1,1" },   // nine parts, one of them empty
                         { "LO9", "0.5,0.25,0,0,0,0,0,0,1" } });
    processorTest::keepVersion1TablesAlive();
    const SoundEngine builtIn (44100.0f);

    juce::StringArray slotFour;
    {
        PluginProjectAudioProcessor processor;
        const auto& slots = processor.engine->drawbarPresets;

        const float upperOne[] = { 1, 1, 1, 0, 0, 0, 0, 0, 0 };
        const float lowerNine[] = { 0.5f, 0.25f, 0, 0, 0, 0, 0, 0, 1 };
        for (int d = 0; d < SoundEngine::drawbarCount; ++d)
        {
            EXPECT_EQ (slots[0][1][d], upperOne[d]);
            EXPECT_EQ (slots[1][9][d], lowerNine[d]);
            EXPECT_EQ (slots[0][2][d], builtIn.drawbarPresets[0][2][d]);
            EXPECT_EQ (slots[0][3][d], builtIn.drawbarPresets[0][3][d]);
            EXPECT_EQ (slots[0][5][d], d == 1 ? 0.0f : 1.0f);
        }

        // Storing a slot writes all eighteen keys and tells the editor.
        processorTest::MessageLog log;
        processor.addActionListener (&log);
        const float levels[] = { 0.0f, 0.5f, 1.0f, 0.125f, 0.0f, 0.0f, 0.0f, 0.0f, 0.001f };
        for (int d = 0; d < SoundEngine::drawbarCount; ++d)
            processor.getParameters()[findParameterIndex ("sld_db_up_b" + juce::String (d + 1))]->setValueNotifyingHost (levels[d]);
        processor.engine->storeDrawbarPreset (0, 4);
        processorTest::deliverMessages();

        EXPECT_EQ (processor.getGlobalSetting ("UP4", {}), "0,0.5,1,0.125,0,0,0,0,0.001");
        EXPECT_EQ (processor.getGlobalSetting ("UP1", {}), "1,1,1,0,0,0,0,0,0");
        EXPECT_EQ (processor.getGlobalSetting ("LO9", {}), "0.5,0.25,0,0,0,0,0,0,1");
        EXPECT_EQ (log.count ("RefreshDbPresetIcons"), 1);
    }

    // The next instance plays the stored slot.
    PluginProjectAudioProcessor next;
    EXPECT_EQ (next.engine->drawbarPresets[0][4][1], 0.5f);
    EXPECT_EQ (next.engine->drawbarPresets[0][4][8], 0.001f);
}

TEST (PluginProcessorSettings, LiveKeysReachTheEngineAndThePlayer)
{
    processorTest::ProcessorFixture fixture;
    auto& processor = fixture.get();

    processor.setGlobalSetting ("SwellPedalCurve", "2");
    EXPECT_EQ (processor.engine->applySwellCurve (0.5f), 0.25f);

    processor.setGlobalSetting ("AudioPlayer_AutoPlay", "0");
    EXPECT_FALSE (processor.audioPlayer->autoPlay.load());
    processor.setGlobalSetting ("AudioPlayer_AutoPlay", "1");
    EXPECT_TRUE (processor.audioPlayer->autoPlay.load());

    // The reference pitch is heard at once and survives a new engine.
    processor.setGlobalSetting ("GlobalTuning", "21");

    for (const double rate : { 44100.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        fixture.prepare (rate, 512);
        fixture.useSineRegistration();
        fixture.settle();
        fixture.play (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100));
        fixture.render ((int) rate / 2);
        const auto tone = fixture.render ((int) rate / 2);
        EXPECT_NEAR (processorTest::zeroCrossingFrequency (tone.getReadPointer (2), tone.getNumSamples(), rate), 450.0, 450.0 * 0.003);
        fixture.play (juce::MidiMessage::allNotesOff (1));
    }
}

namespace
{
    juce::String storedValue (const juce::File& file, const juce::String& key)
    {
        StoredPropertiesFile stored (file, -1);
        return stored.getValue (key);
    }

    int storedController (const juce::File& mapFile, const juce::String& parameterID)
    {
        const auto map = StoredFiles::parseXmlFile (mapFile);
        const auto* entry = map != nullptr ? map->getChildByAttribute ("ID", parameterID) : nullptr;
        return entry != nullptr ? entry->getIntAttribute ("CC", -2) : -2;
    }

    // One change of each shared file, saved at once as the pages save them;
    // each tells whether it was saved.
    bool changeAndSaveSettings (PluginProjectAudioProcessor& processor)
    {
        processor.setGlobalSetting ("SwellPedalCurve", "4");
        return processor.globalSettings->save();
    }

    bool changeAndSaveMap (PluginProjectAudioProcessor& processor)
    {
        auto& map = *processor.midiMapManager;
        auto bass = map.getEntry (map.indexOfEntry ("sld_Bass"));
        bass.defaultCC = 21;
        map.setEntryMapping (map.indexOfEntry ("sld_Bass"), bass);
        return map.saveDefaultFile();
    }

    bool storeReverbPreset (PluginProjectAudioProcessor& processor)
    {
        return EffectSubPresets::storeSubPreset (processor.subPresetFolder, EffectSubPresets::reverbKind, "Mine",
                                                 processor.getParameters(), &processor.subPresetReports);
    }

    juce::StringArray reportsOfEveryFile (const PluginProjectAudioProcessor& processor)
    {
        auto lines = processor.globalSettings->reports.getLines();
        lines.addArray (processor.midiMapManager->fileReports.getLines());
        lines.addArray (processor.subPresetReports.getLines());
        return lines;
    }

    bool holdsLineStartingWith (const juce::StringArray& lines, const juce::String& start)
    {
        for (const auto& line : lines)
            if (line.startsWith (start))
                return true;

        return false;
    }
}

// An instance writes only what it changed, into the files as they are: one
// that closes after another's edits keeps that instance's MIDI mapping,
// tuning and cloud device id, and its own changes go in beside them.
TEST (PluginProcessorSettings, AnInstanceClosingLastKeepsTheOthersChanges)
{
    ScratchConfigHome home;
    auto first = std::make_unique<PluginProjectAudioProcessor>();

    // Its own edit of the map, saved as the MIDI-map page saves it.
    auto& map = *first->midiMapManager;
    auto bass = map.getEntry (map.indexOfEntry ("sld_Bass"));
    bass.defaultCC = 21;
    map.setEntryMapping (map.indexOfEntry ("sld_Bass"), bass);
    ASSERT_TRUE (map.saveDefaultFile());

    // The other instance, a process of its own, changes its settings and closes.
    const auto other = storedFileCases::runWorker ({ "edit", "GlobalTuning=15", "map=sld_Volume:20", "deviceid" });
    ASSERT_TRUE (other.finished);
    ASSERT_EQ (other.exitCode, 0u) << other.output;
    juce::String deviceId;

    for (const auto& line : juce::StringArray::fromLines (other.output))
        if (CloudDeviceId::isWellFormed (line.trim()))
            deviceId = line.trim();

    ASSERT_TRUE (deviceId.isNotEmpty()) << other.output;

    // This instance asks for the cloud id after the other made one: it is the same.
    EXPECT_EQ (first->getGlobalSetting (CloudDeviceId::settingKey, {}), deviceId);

    first->setGlobalSetting ("SwellPedalCurve", "4");
    first.reset();

    const auto settings = home.getSettingsFolder();
    EXPECT_EQ (storedValue (home.getGlobalsFile(), "GlobalTuning"), "15");
    EXPECT_EQ (storedValue (home.getGlobalsFile(), CloudDeviceId::settingKey), deviceId);
    EXPECT_EQ (storedValue (home.getGlobalsFile(), "SwellPedalCurve"), "4");
    EXPECT_EQ (storedController (settings.getChildFile ("MRV-II.midimap"), "sld_Volume"), 20);
    EXPECT_EQ (storedController (settings.getChildFile ("MRV-II.midimap"), "sld_Bass"), 21);
}

// Two instances changing the settings, the map and the sub-presets at once,
// each change saved at once: every change of both is there afterwards. So
// when a clean-up removes their lock files every few milliseconds
// meanwhile: a change is made only while its hold is still the lock file at
// the path, and made again under a new lock when it is not.
static void expectTwoInstancesChangingAtOnceLoseNothing (bool lockFilesRemovedMeanwhile)
{
    ScratchConfigHome home;
    constexpr int changesEach = 12;
    const auto folder = home.getFolder().getFullPathName();

    WorkerProcess workerA (storedFileCases::workerCommand ({ "rounds", folder, "A", "0", juce::String (changesEach) }));
    WorkerProcess workerB (storedFileCases::workerCommand ({ "rounds", folder, "B", juce::String (changesEach),
                                                             juce::String (changesEach) }));
    ASSERT_TRUE (workerA.hasStarted() && workerB.hasStarted());
    ASSERT_TRUE (home.getSettingsFolder().createDirectory().wasOk());
    const auto cleanUp = lockFilesRemovedMeanwhile ? std::make_unique<LockFileRemover> (home.getSettingsFolder()) : nullptr;
    ASSERT_TRUE (home.getFolder().getChildFile ("go").create().wasOk());

    const auto endA = workerA.finish (60000);
    const auto endB = workerB.finish (60000);

    if (cleanUp != nullptr)
    {
        EXPECT_GT (cleanUp->getRemovals(), 0);
    }
    ASSERT_TRUE (endA.finished) << endA.output;
    ASSERT_TRUE (endB.finished) << endB.output;
    EXPECT_EQ (endA.exitCode, 0u) << endA.output;
    EXPECT_EQ (endB.exitCode, 0u) << endB.output;

    const auto settings = home.getSettingsFolder();
    StoredPropertiesFile globals (home.getGlobalsFile(), -1);
    TestParameterList parameters;
    const TylMidiMapManager map (settings.getFullPathName() + "/", parameters.list);
    const auto presets = EffectSubPresets::getSubPresetNames (settings.getFullPathName() + "/", EffectSubPresets::reverbFileName);

    for (const char* prefix : { "A", "B" })
    {
        for (int i = 0; i < changesEach; ++i)
        {
            const auto name = juce::String (prefix) + " " + juce::String (i);
            const auto entry = (juce::String (prefix) == "A" ? 0 : changesEach) + i;
            EXPECT_EQ (globals.getValue (name), juce::String (i)) << name;
            EXPECT_EQ (map.getEntry (entry).defaultCC, 100 + i) << name;
            EXPECT_TRUE (presets.contains (name)) << name;
        }
    }
}

TEST (PluginProcessorSettings, TwoInstancesChangingAtOnceLoseNothing)
{
    expectTwoInstancesChangingAtOnceLoseNothing (false);
}

TEST (PluginProcessorSettings, TwoInstancesLoseNothingWhileACleanUpRemovesTheLockFiles)
{
    expectTwoInstancesChangingAtOnceLoseNothing (true);
}

// A named pipe or a device in place of a settings file neither holds up the
// start nor is read or written over; each is reported.
TEST (PluginProcessorSettings, ASettingsFileThatIsNoRegularFileNeitherHangsTheStartNorIsRead)
{
    ScratchConfigHome home;
    const auto settings = home.getSettingsFolder();
    ASSERT_TRUE (settings.createDirectory());

    const storedFileCases::NamedPipe globals (home.getGlobalsFile());
    const storedFileCases::NamedPipe presets (settings.getChildFile ("REV_Presets.xml"));
    const auto map = settings.getChildFile ("MRV-II.midimap");
    ASSERT_TRUE (globals.wasMade() && presets.wasMade());
    ASSERT_EQ (::symlink ("/dev/zero", map.getFullPathName().toRawUTF8()), 0);

    juce::StringArray reports;

    ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
    {
        PluginProjectAudioProcessor processor;
        processor.setGlobalSetting ("SwellPedalCurve", "4");
        EffectSubPresets::getSubPresetNames (processor.subPresetFolder, EffectSubPresets::reverbFileName,
                                             &processor.subPresetReports);
        reports.addArray (processor.globalSettings->reports.getLines());
        reports.addArray (processor.midiMapManager->fileReports.getLines());
        reports.addArray (processor.subPresetReports.getLines());
    }, [&] { globals.release(); presets.release(); }));

    for (const auto* expected : { "MRV-II.globals: not a regular file (a named pipe)",
                                  "MRV-II.midimap: not a regular file (a character device)",
                                  "REV_Presets.xml: not a regular file (a named pipe)" })
        EXPECT_TRUE (holdsLineStartingWith (reports, expected)) << expected << "\n" << reports.joinIntoString ("\n");

    EXPECT_TRUE (globals.isStillThere() && presets.isStillThere());
    EXPECT_TRUE (map.isSymbolicLink());
}

// What the program remembers of the user's files (the script RUN keeps, the
// audio player's playlist and the songs it names) may have become a named
// pipe: the start, the player's page and the player's move to the next
// song neither wait on it nor read it, and each says why it was left out.
TEST (PluginProcessorSettings, ARememberedScriptOrPlaylistThatIsANamedPipeIsNeitherWaitedOnNorRead)
{
    constexpr double rate = 44100.0;
    constexpr int blockSize = 512;

    // The player's page opened (it reads the playlist), then the first song
    // played to its end, at which the player's timer takes the next.
    const auto playToTheNextSong = [] (PluginProjectAudioProcessor& processor)
    {
        auto& player = *processor.audioPlayer;
        processor.loadPlaylist();
        player.setTransport (TylJuceAudioPlayer::play);
        juce::AudioBuffer<float> block (4, blockSize);
        juce::MidiBuffer midi;

        for (int attempt = 0; attempt < 4000 && player.currentIndex == 0; ++attempt)
        {
            block.clear();
            processor.processBlock (block, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
    };

    struct Case
    {
        const char* what;
        std::function<juce::File (const ScratchConfigHome&)> prepare; // where the pipe goes
        std::function<void (PluginProjectAudioProcessor&)> use;
        std::function<void (PluginProjectAudioProcessor&, const ScratchConfigHome&)> check;
    };

    const Case cases[] = {
        { "the script RUN keeps",
          [] (const ScratchConfigHome& home)
          {
              const auto script = home.getFolder().getChildFile ("rules.js");
              home.writeGlobals ({ { "MidiProcessor_Enable", "1" },
                                   { "MidiProcessor_Script", juce::URL (script).toString (false).toRawUTF8() } });
              return script;
          },
          [] (PluginProjectAudioProcessor&) {},
          [] (PluginProjectAudioProcessor& processor, const ScratchConfigHome&)
          {
              EXPECT_FALSE (processor.midiProcessorEnabled.load());
              EXPECT_EQ (processor.getGlobalSetting ("MidiProcessor_Script", {}), "");
              EXPECT_TRUE (processor.jsProcessor->getConsoleText().contains (
                  "LOAD ERROR: The file rules.js is not a regular file (a named pipe)."))
                  << processor.jsProcessor->getConsoleText();
          } },
        { "the playlist",
          [] (const ScratchConfigHome& home)
          {
              home.getSettingsFolder().createDirectory();
              return home.getSettingsFolder().getChildFile (TylJuceAudioPlayer::playlistFileName);
          },
          [] (PluginProjectAudioProcessor& processor) { EXPECT_FALSE (processor.loadPlaylist()); },
          [] (PluginProjectAudioProcessor& processor, const ScratchConfigHome& home)
          {
              // Left as it is, as any stored file that is not ours to read.
              const auto playlist = home.getSettingsFolder().getChildFile (TylJuceAudioPlayer::playlistFileName);
              EXPECT_TRUE (storedFileCases::NamedPipe::isNamedPipe (playlist));
              EXPECT_FALSE (playlist.getSiblingFile ("lastPlaylist.xml.unreadable").exists());
              EXPECT_EQ (processor.audioPlayer->fileReports.getLines(),
                         juce::StringArray ("lastPlaylist.xml: not a regular file (a named pipe); left as it is and not written over"));
          } },
        { "a song of the playlist",
          [] (const ScratchConfigHome& home)
          {
              const auto first = home.getFolder().getChildFile ("first.wav");
              const auto second = home.getFolder().getChildFile ("second.wav");
              audioFixture::writeConstantSong (first, rate, 2048, 0.1f, 0.1f);
              juce::XmlElement playlist ("PLAYLIST");
              playlist.setAttribute ("LastIdx", 0);
              playlist.createNewChildElement ("Item")->setAttribute ("Path", juce::URL (first).toString (false));
              playlist.createNewChildElement ("Item")->setAttribute ("Path", juce::URL (second).toString (false));
              home.getSettingsFolder().createDirectory();
              playlist.writeTo (home.getSettingsFolder().getChildFile (TylJuceAudioPlayer::playlistFileName));
              return second;
          },
          playToTheNextSong,
          [] (PluginProjectAudioProcessor& processor, const ScratchConfigHome& home)
          {
              auto& player = *processor.audioPlayer;
              EXPECT_EQ (player.currentIndex, 1);
              EXPECT_EQ (player.currentSong, juce::URL (home.getFolder().getChildFile ("first.wav")));
              EXPECT_FALSE (player.isPlaying());
              EXPECT_EQ (player.playlist.size(), 2);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchConfigHome home;
        const storedFileCases::NamedPipe pipe (c.prepare (home));
        ASSERT_TRUE (pipe.wasMade());

        ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
        {
            processorTest::keepVersion1TablesAlive();
            PluginProjectAudioProcessor processor;
            processor.setRateAndBufferSizeDetails (rate, blockSize);
            processor.prepareToPlay (rate, blockSize);
            c.use (processor);
            c.check (processor, home);
        }, [&pipe] { pipe.release(); }));
    }
}

// A playlist file that is not ours to read (mode 000, a named pipe) or not
// ours to move (a link to a file of the user's outside the settings folder,
// or to a named pipe) is left as it is, mode and all: the player's page reads
// nothing from it, the songs chosen afterwards are not saved over it when the
// instrument closes, and the log says why, once.
TEST (PluginProcessorSettings, APlaylistNotOursToReadOrMoveIsLeftAsItIsAndNotSavedOver)
{
    struct Case
    {
        const char* what;
        const char* target; // in the user's folder; none: in the playlist's place
        bool pipe;
        const char* report;
    };

    const Case cases[] = {
        { "unreadable (mode 000)", nullptr, false, "lastPlaylist.xml: could not be opened (" },
        { "a named pipe", nullptr, true, "lastPlaylist.xml: not a regular file (a named pipe); left as it is and not written over" },
        { "a link to the user's notes", "notes.txt", false,
          "lastPlaylist.xml: not well-formed XML" },
        { "a link to a named pipe", "pipe", true,
          "lastPlaylist.xml: not a regular file (a named pipe); left as it is and not written over" },
    };

    const juce::String notes ("Shopping: milk, bread.");

    const auto modeOf = [] (const juce::File& file)
    {
        struct stat status {};
        return ::stat (file.getFullPathName().toRawUTF8(), &status) == 0 ? (int) (status.st_mode & 07777) : -1;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchConfigHome home;
        ScratchFolder usersFolder;
        ASSERT_TRUE (home.getSettingsFolder().createDirectory());
        const auto playlist = home.getSettingsFolder().getChildFile (TylJuceAudioPlayer::playlistFileName);
        const auto target = c.target != nullptr ? usersFolder.getFolder().getChildFile (c.target) : playlist;
        const auto song = home.getFolder().getChildFile ("song.wav");
        ASSERT_TRUE (audioFixture::writeConstantSong (song, 44100.0, 2048, 0.1f, 0.1f));

        std::optional<storedFileCases::NamedPipe> pipe;
        std::optional<UnreadableFile> unreadable;

        if (c.pipe)
        {
            ASSERT_TRUE (pipe.emplace (target).wasMade());
        }
        else
        {
            ASSERT_TRUE (target.replaceWithText (c.target != nullptr ? notes : juce::String ("<PLAYLIST/>")));
        }

        if (target != playlist)
        {
            ASSERT_TRUE (target.createSymbolicLink (playlist, false));
        }

        if (c.target == nullptr && ! c.pipe)
        {
            if (! unreadable.emplace (target).isUnreadable())
            {
                ADD_FAILURE() << "the file could not be made unreadable";
                continue;
            }
        }

        juce::StringArray reports;

        ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
        {
            processorTest::keepVersion1TablesAlive();
            PluginProjectAudioProcessor processor;

            // The player's page opened, then the user chose a song: closing
            // saves the playlist.
            EXPECT_FALSE (processor.loadPlaylist());
            EXPECT_TRUE (processor.audioPlayer->playlist.isEmpty());
            processor.audioPlayer->setPlaylist ({ juce::URL (song) });
            reports = processor.audioPlayer->fileReports.getLines();
        }, [&pipe] { if (pipe) pipe->release(); }));

        ASSERT_EQ (reports.size(), 1) << reports.joinIntoString ("\n");
        EXPECT_TRUE (reports[0].startsWith (c.report)) << reports[0];
        EXPECT_TRUE (reports[0].endsWith (c.target != nullptr && ! c.pipe
                                              ? "; it is reached through a symbolic link, so it is left as it is and not written over"
                                              : "; left as it is and not written over"))
            << reports[0];

        if (unreadable)
        {
            EXPECT_EQ (modeOf (target), 0) << "its mode too";
            unreadable.reset();
            EXPECT_EQ (target.loadFileAsString(), "<PLAYLIST/>");
        }
        else if (pipe)
        {
            EXPECT_TRUE (pipe->isStillThere());
        }
        else
        {
            EXPECT_EQ (target.loadFileAsString(), notes);
        }

        EXPECT_EQ (playlist.isSymbolicLink(), target != playlist);

        for (const auto& folder : { home.getSettingsFolder(), usersFolder.getFolder() })
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles, "*.unreadable*"), 0);
    }
}

// Writes that a kill cut off leave their temporary files beside the stored
// files; the next start removes them, of the older naming too, and nothing
// else.
TEST (PluginProcessorSettings, TemporaryFilesOfKilledWritesGoAtTheNextStart)
{
    ScratchConfigHome home;
    const auto settings = home.getSettingsFolder();
    ASSERT_TRUE (settings.createDirectory());

    juce::Array<juce::File> leftovers;

    for (const auto* name : { "MRV-II.midimap", "MRV-II.globals", "ROT_Presets.xml", "REV_Presets.xml", "MRVII.programs" })
    {
        const auto leftover = storedFileCases::writeCutOffByAKill (settings.getChildFile (name));
        ASSERT_TRUE (leftover.existsAsFile()) << name;
        leftovers.add (leftover);
    }

    for (const auto* name : { ".MRV-II_temp1a2b3c4d.midimap", ".MRV-II_temp5e6f.globals", ".ROT_Presets_temp99aa.xml" })
    {
        ASSERT_TRUE (settings.getChildFile (name).replaceWithText ("an older version's"));
        leftovers.add (settings.getChildFile (name));
    }

    const auto usersOwn = settings.getChildFile (".MRV-II.midimap.notes");
    ASSERT_TRUE (usersOwn.replaceWithText ("mine"));

    {
        PluginProjectAudioProcessor processor;
    }

    for (const auto& leftover : leftovers)
        EXPECT_FALSE (leftover.exists()) << leftover.getFileName();

    EXPECT_TRUE (usersOwn.existsAsFile());
}

// A damaged settings or map file found while another instance holds its
// lock may be the moment before that instance writes a fresh one: it is left
// as it is, and the next save looks again under the lock. A fresh file
// found then is merged into, never moved aside; one still damaged is kept
// aside then.
TEST (PluginProcessorSettings, ADamagedFileFoundWhileAnotherInstanceHoldsTheLockIsLookedAtAgainUnderIt)
{
    struct Case
    {
        const char* name;
        const char* freshText; // what the other instance writes meanwhile
        std::function<StoredFileReports&(PluginProjectAudioProcessor&)> reports;
        bool (*changeAndSave) (PluginProjectAudioProcessor&);
        std::function<void (const juce::File&, bool withFresh)> check;
    };

    const Case cases[] = {
        { "MRV-II.globals",
          "<PROPERTIES><VALUE name=\"MidiChannelUpper\" val=\"7\"/></PROPERTIES>",
          [] (PluginProjectAudioProcessor& p) -> StoredFileReports&
          { return p.globalSettings->reports; },
          changeAndSaveSettings,
          [] (const juce::File& file, bool withFresh)
          {
              if (withFresh)
              {
                  EXPECT_EQ (storedValue (file, "MidiChannelUpper"), "7");
              }

              EXPECT_EQ (storedValue (file, "SwellPedalCurve"), "4");
          } },
        { "MRV-II.midimap",
          "<MIDIMAP><PARAM ID=\"sld_Volume\" CC=\"40\"/></MIDIMAP>",
          [] (PluginProjectAudioProcessor& p) -> StoredFileReports&
          { return p.midiMapManager->fileReports; },
          changeAndSaveMap,
          [] (const juce::File& file, bool withFresh)
          {
              EXPECT_EQ (storedController (file, "sld_Volume"), withFresh ? 40 : 7);
              EXPECT_EQ (storedController (file, "sld_Bass"), 21);
          } },
    };

    const juce::String damaged ("<PROPERTIES><VALUE name=\"MidiChan");

    for (const auto& c : cases)
    {
        for (const bool freshWriteLands : { true, false })
        {
            SCOPED_TRACE (juce::String (c.name) + (freshWriteLands ? ", a fresh file written meanwhile" : ", still damaged"));
            ScratchConfigHome home;
            const auto file = home.getSettingsFolder().getChildFile (c.name);
            const auto aside = file.getSiblingFile (file.getFileName() + ".unreadable");
            ASSERT_TRUE (home.getSettingsFolder().createDirectory());
            ASSERT_TRUE (file.replaceWithText (damaged));

            StoredFileLockHolder otherInstance (juce::Array<juce::File> { file });
            ASSERT_TRUE (otherInstance.isHolding());

            PluginProjectAudioProcessor processor;
            EXPECT_EQ (file.loadFileAsString(), damaged) << "left as it is";
            EXPECT_FALSE (aside.exists());

            const auto lines = c.reports (processor).getLines();
            ASSERT_FALSE (lines.isEmpty());
            EXPECT_TRUE (lines[0].contains ("left as it is for now, as another instance")) << lines[0];
            EXPECT_TRUE (lines[0].contains ("holding its lock file " + file.getFileName() + ".lock")) << lines[0];

            if (freshWriteLands)
            {
                ASSERT_TRUE (StoredFiles::replaceWithText (file, c.freshText));
            }

            otherInstance.letGo();
            ASSERT_TRUE (c.changeAndSave (processor));

            c.check (file, freshWriteLands);
            EXPECT_EQ (aside.exists(), ! freshWriteLands);

            if (! freshWriteLands)
            {
                EXPECT_EQ (aside.loadFileAsString(), damaged);
            }
        }
    }
}

// Every save refused for its lock says why, in the words of what is wrong.
TEST (PluginProcessorSettings, ASaveRefusedForItsLockSaysWhy)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& lockFile)> prepare;
        const char* says;
        bool asAUser = false; // permissions as a user meets them
    };

    const Case cases[] = {
        { "a folder", [] (const juce::File& f)
          { f.createDirectory(); },
          "cannot be opened: it is a folder, not a file" },
        { "a link to nothing", [] (const juce::File& f)
          { f.getSiblingFile ("gone").createSymbolicLink (f, true); },
          "cannot be opened: it is a link to a file that does not exist" },
        { "another user's", [] (const juce::File& f)
          { f.create(); ::chmod (f.getFullPathName().toRawUTF8(), 0); },
          "cannot be opened: its permissions do not let it be opened (it belongs to ", true },
        { "in a read-only folder", [] (const juce::File& f)
          { ::chmod (f.getParentDirectory().getFullPathName().toRawUTF8(), 0555); },
          "cannot be opened: it cannot be made: the folder ", true },
        { "held too long", nullptr, "is holding its lock file " },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchConfigHome home;
        const auto settings = home.getSettingsFolder();
        PluginProjectAudioProcessor processor;

        const juce::Array<juce::File> stored { home.getGlobalsFile(), settings.getChildFile ("MRV-II.midimap"),
                                               settings.getChildFile ("REV_Presets.xml") };
        std::unique_ptr<StoredFileLockHolder> holder;

        if (c.prepare == nullptr)
        {
            holder = std::make_unique<StoredFileLockHolder> (stored);
            ASSERT_TRUE (holder->isHolding());
        }
        else
        {
            for (const auto& file : stored)
            {
                StoredFileLock::lockFileFor (file).deleteFile();
                c.prepare (StoredFileLock::lockFileFor (file));
            }
        }

        juce::StringArray lines;
        {
            const auto probe = home.getFolder().getChildFile ("probe");
            probe.create();
            const UnreadableFile asUser (probe);

            if (c.asAUser && ! asUser.isUnreadable())
            {
                ::chmod (settings.getFullPathName().toRawUTF8(), 0755);
                continue;
            }

            EXPECT_FALSE (changeAndSaveSettings (processor));
            EXPECT_FALSE (changeAndSaveMap (processor));
            EXPECT_FALSE (storeReverbPreset (processor));
            lines = reportsOfEveryFile (processor);
        }

        ::chmod (settings.getFullPathName().toRawUTF8(), 0755);

        for (const auto& file : stored)
        {
            const auto lockName = StoredFileLock::lockFileFor (file).getFileName();
            juce::String found;

            for (const auto& line : lines)
                if (line.startsWith (file.getFileName() + ": ") && line.contains (lockName) && line.contains (c.says))
                    found = line;

            EXPECT_TRUE (found.isNotEmpty()) << file.getFileName() << " says \"" << c.says << "\"\n"
                                             << lines.joinIntoString ("\n");
        }

        holder.reset();
    }
}

// An empty file (cut to nothing, as by a power cut) is reported once, however
// often it is read or a save is refused, and a fresh file takes its place.
TEST (PluginProcessorSettings, AnEmptyFileIsReportedOnce)
{
    const auto countEmpty = [] (const juce::StringArray& lines)
    {
        int count = 0;

        for (const auto& line : lines)
            count += line.contains ("empty (0 bytes)") ? 1 : 0;

        return count;
    };

    for (const bool lockHeldElsewhere : { false, true })
    {
        SCOPED_TRACE (lockHeldElsewhere ? "while another instance holds the locks" : "alone");
        ScratchConfigHome home;
        const auto map = home.getSettingsFolder().getChildFile ("MRV-II.midimap");
        ASSERT_TRUE (home.getSettingsFolder().createDirectory());
        ASSERT_TRUE (home.getGlobalsFile().create().wasOk() && map.create().wasOk());

        std::unique_ptr<StoredFileLockHolder> holder;

        if (lockHeldElsewhere)
        {
            holder = std::make_unique<StoredFileLockHolder> (juce::Array<juce::File> { home.getGlobalsFile(), map });
            ASSERT_TRUE (holder->isHolding());
        }

        {
            PluginProjectAudioProcessor processor;
            processor.getGlobalSetting ("MidiChannelUpper", "1");
            processor.setGlobalSetting ("SwellPedalCurve", "4");
            processor.globalSettings->save();
            processor.midiMapManager->saveDefaultFile();
            processor.getGlobalSetting ("MidiChannelUpper", "1");

            EXPECT_EQ (countEmpty (processor.globalSettings->reports.getLines()), 1)
                << processor.globalSettings->reports.getLines().joinIntoString ("\n");
            EXPECT_EQ (countEmpty (processor.midiMapManager->fileReports.getLines()), 1)
                << processor.midiMapManager->fileReports.getLines().joinIntoString ("\n");

            if (holder != nullptr)
            {
                EXPECT_EQ (home.getGlobalsFile().getSize(), 0) << "left as it is while the lock is held elsewhere";
                holder.reset();
            }
        }

        EXPECT_EQ (storedValue (home.getGlobalsFile(), "SwellPedalCurve"), "4") << "a fresh file took its place";
        EXPECT_EQ (storedController (map, "sld_Volume"), 7);
    }
}

// A change that cannot be written (a full disk, a folder made read-only)
// says so; a settings or map change is kept and goes with the next save.
TEST (PluginProcessorSettings, AChangeThatCannotBeWrittenIsReportedAndGoesWithTheNextSave)
{
    ScratchConfigHome home;
    const auto settings = home.getSettingsFolder();
    const auto map = settings.getChildFile ("MRV-II.midimap");

    {
        PluginProjectAudioProcessor processor;
        ASSERT_TRUE (processor.midiMapManager->saveDefaultFile());

        juce::StringArray lines;
        {
            const auto probe = home.getFolder().getChildFile ("probe");
            probe.create();
            const UnreadableFile asUser (probe);

            if (! asUser.isUnreadable())
                GTEST_SKIP() << "this process writes files whatever their permissions";

            ASSERT_EQ (::chmod (settings.getFullPathName().toRawUTF8(), 0555), 0);

            EXPECT_FALSE (changeAndSaveSettings (processor));
            EXPECT_FALSE (changeAndSaveMap (processor));
            EXPECT_FALSE (storeReverbPreset (processor));
            lines = reportsOfEveryFile (processor);
        }

        ASSERT_EQ (::chmod (settings.getFullPathName().toRawUTF8(), 0755), 0);

        for (const auto* expected : { "MRV-II.globals: could not be written", "MRV-II.midimap: could not be written",
                                      "REV_Presets.xml: could not be written" })
            EXPECT_TRUE (holdsLineStartingWith (lines, expected)) << expected << "\n"
                                                                  << lines.joinIntoString ("\n");
    }

    EXPECT_EQ (storedValue (home.getGlobalsFile(), "SwellPedalCurve"), "4");
    EXPECT_EQ (storedController (map, "sld_Bass"), 21);
}
