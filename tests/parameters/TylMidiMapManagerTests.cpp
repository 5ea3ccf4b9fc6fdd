/*
 * Tests a manager that keeps one MIDI controller mapping per mappable parameter. It drives those
 * parameters from incoming controller messages, mirrors parameter values back out as controller
 * messages, and stores the map in a file inside a settings folder. Each test builds a manager over
 * a fresh scratch folder and a test parameter list, and edits entries through getEntry and
 * setEntryMapping. It then checks parameter values, outgoing messages, action-listener messages or
 * the bytes on disk. Several tests create and destroy managers in turn, because construction reads
 * the map file and destruction may write it back, so the order of those lifetimes is part of what
 * they check.
 */
#include "parameters/TylMidiMapManager.h"

#include "engine/ChoiceValue.h"
#include "platform/FileIdentity.h"
#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"
#include "support/UnreadableFile.h"
#include "support/TestParameterList.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    // Number of rows in the manager's map; it is also one past the last valid index, which
    // resetEntry is expected to refuse.
    constexpr int entriesInTheMap = 139;

    // Collects every action-listener message, so a test can wait for one the manager broadcasts
    // later on the message thread, such as "CloseDialog" after a learn or "RefreshMidiMap" after a
    // reset.
    struct ActionRecorder : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    };

    // JUCE controller channels count from 1, while an entry channel of 0 is treated in these tests
    // as any channel.
    juce::MidiMessage controller (int channel, int number, int value)
    {
        return juce::MidiMessage::controllerEvent (channel, number, value);
    }

    // Runs the message loop until the recorder holds the message (or a second passed).
    bool waitForMessage (const ActionRecorder& recorder, const juce::String& message)
    {
        // Polls up to 100 times for 10 ms each, so about a second of dispatching; the final check
        // tells a timeout apart from a match on the last pass.
        for (int i = 0; i < 100 && ! recorder.messages.contains (message); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return recorder.messages.contains (message);
    }

    std::string bytesOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        // The text conversion ends at a zero byte, so when the data ended in one, a single zero is
        // appended back to the string; this is what lets the exchange-file test see its closing
        // zero byte.
        return block.toString().toStdString() + std::string (block.getSize() > 0 && block[block.getSize() - 1] == 0 ? 1 : 0, '\0');
    }

    class TylMidiMapManagerTest : public ::testing::Test
    {
    protected:
        juce::String folderPath() const { return scratch.getPath(); }
        juce::File mapFile() const { return folder.getChildFile ("MRV-II.midimap"); }

        // Every manager built here reads the same scratch folder, so a second one made in a test
        // sees what an earlier one saved.
        std::unique_ptr<TylMidiMapManager> makeManager() const
        {
            return std::make_unique<TylMidiMapManager> (folderPath(), parameters.list);
        }

        // Copies the entry, overwrites all seven mapping fields and stores it back, so any field
        // not passed takes the default listed here rather than the entry's previous value. An
        // ASSERT in a helper returns only from the helper, but the failure still marks the test.
        static void map (TylMidiMapManager& manager, const char* parameterID, int cc, int channel = 0,
                         int ccMin = 0, int ccMax = 127, bool reversed = false, bool latched = false, bool locked = false)
        {
            const auto index = manager.indexOfEntry (parameterID);
            ASSERT_GE (index, 0) << parameterID;
            auto entry = manager.getEntry (index);
            entry.defaultCC = cc;
            entry.channel = channel;
            entry.ccMin = ccMin;
            entry.ccMax = ccMax;
            entry.reversed = reversed;
            entry.latched = latched;
            entry.locked = locked;
            manager.setEntryMapping (index, entry);
        }

        ParameterDefinition entryOf (const TylMidiMapManager& manager, const char* parameterID) const
        {
            return manager.getEntry (manager.indexOfEntry (parameterID));
        }

        // Must stay declared before folder, which binds to the folder this object owns; members
        // are initialised in declaration order.
        ScratchFolder scratch;
        const juce::File& folder = scratch.getFolder();
        TestParameterList parameters;
    };
}

TEST_F (TylMidiMapManagerTest, HoldsEveryMappableRowWithItsTableMappingAndWritesNothingWithoutAFile)
{
    auto manager = makeManager();
    ASSERT_EQ (manager->getNumEntries(), entriesInTheMap);

    // Each of these parameters is expected to have no row in the map at all.
    for (const char* neverMapped : { "cmb_SplitNote", "cmb_Generator", "cmb_GeneratorShape", "cmb_ResistorWires",
                                     "btn_ComplexWheels", "btn_FoldbackOn16", "btn_OrganVersion1", "sld_AmpSelection" })
        EXPECT_EQ (manager->indexOfEntry (neverMapped), -1) << neverMapped;

    const auto volume = manager->getEntry (0);
    EXPECT_EQ (volume.parameterID, "sld_Volume");
    EXPECT_EQ (volume.defaultCC, 7);
    EXPECT_EQ (volume.channel, 0);
    EXPECT_EQ (volume.ccMax, 127);
    EXPECT_EQ (entryOf (*manager, "btn_RotaryOnOff").defaultCC, 85);
    // Building a manager when no map file exists must not create one.
    EXPECT_FALSE (mapFile().exists());
}

TEST_F (TylMidiMapManagerTest, ControllerValuesAreScaledIntoTheEntryRange)
{
    auto manager = makeManager();
    auto& volume = parameters["sld_Volume"];

    struct Case { int ccMin, ccMax; bool reversed; int value, expected; };
    // Each expected value is what (value − ccMin) × 127 / (ccMax − ccMin) gives, truncated and
    // held to 0..127. For 20..100 and 60 that is 40 × 127 / 80 = 63.5, so 63; values 10 and 110
    // fall outside and give 0 and 127. With the empty range 50..50, 51 gives 1 × 127 / 1 = 127.
    // Reversed sends 0 to 127 and 127 to 0.
    const Case cases[] = {
        { 0, 127, false, 64, 64 },  { 0, 127, false, 127, 127 }, { 0, 127, false, 0, 0 },
        { 20, 100, false, 60, 63 }, { 20, 100, false, 10, 0 },   { 20, 100, false, 110, 127 },
        { 50, 50, false, 51, 127 }, { 50, 50, false, 50, 0 },    // empty range: the divisor is 1
        { 90, 30, false, 91, 127 }, { 90, 30, false, 90, 0 },    // inverted range likewise
        { 0, 127, true, 0, 127 },   { 0, 127, true, 127, 0 },
    };

    for (const auto& c : cases)
    {
        // Each pass remaps Volume to controller 100 and resets it to 0.777, a value none of the
        // expectations equal, so a message that changed nothing would fail.
        map (*manager, "sld_Volume", 100, 0, c.ccMin, c.ccMax, c.reversed);
        volume.setValue (0.777f);
        manager->handleIncomingController (controller (1, 100, c.value));
        // Held as sent, n / 127 to the last bit: what the host reads is what plays.
        EXPECT_EQ (volume.getValue(), (float) c.expected / 127.0f)
            << c.ccMin << ".." << c.ccMax << (c.reversed ? " reversed" : "") << ", value " << c.value;
    }
}

TEST_F (TylMidiMapManagerTest, LatchedSwitchTogglesWhenTheValueReachesCcMax)
{
    auto manager = makeManager();
    auto& rotaryOn = parameters["btn_RotaryOnOff"];

    struct Case { int ccMax, value; bool startsOn, endsOn; };
    // Values below ccMax leave the switch as it was in either state. With ccMax 64, the value 32
    // scales to 32 × 127 / 64 = 63.5, truncated to 63, which falls short of 64.
    const Case cases[] = {
        { 127, 127, false, true }, { 127, 127, true, false },
        { 127, 126, false, false }, { 127, 0, true, true },
        { 64, 33, false, true },   { 64, 32, false, false },   // 33 x 127 / 64 = 65 reaches 64
    };

    for (const auto& c : cases)
    {
        map (*manager, "btn_RotaryOnOff", 85, 0, 0, c.ccMax, false, true);
        rotaryOn.setValue (c.startsOn ? 1.0f : 0.0f);
        manager->handleIncomingController (controller (1, 85, c.value));
        EXPECT_EQ (rotaryOn.getValue(), c.endsOn ? 1.0f : 0.0f) << "ccMax " << c.ccMax << ", value " << c.value;
    }
}

TEST_F (TylMidiMapManagerTest, LatchedContinuousParameterPicksUpAndAMissStopsLaterEntries)
{
    auto manager = makeManager();
    auto& bass = parameters["sld_Bass"];
    auto& treble = parameters["sld_Treble"];
    // Bass is latched and Treble is not, both on controller 100; the test relies on Bass being
    // examined before Treble.
    map (*manager, "sld_Bass", 100, 0, 0, 127, false, true);
    map (*manager, "sld_Treble", 100);

    // At 0.45 the latched Bass is expected to pick up the sent 64/127 (about 0.504), and both
    // parameters then take that value.
    bass.setValue (0.45f);
    treble.setValue (0.1f);
    manager->handleIncomingController (controller (1, 100, 64));
    EXPECT_EQ (bass.getValue(), 64.0f / 127.0f);
    EXPECT_EQ (treble.getValue(), 64.0f / 127.0f);

    // At 0.3 Bass is expected to miss and stay put, and that miss keeps the unlatched Treble from
    // being reached at all.
    bass.setValue (0.3f);
    treble.setValue (0.1f);
    manager->handleIncomingController (controller (1, 100, 64));
    EXPECT_FLOAT_EQ (bass.getValue(), 0.3f);
    EXPECT_FLOAT_EQ (treble.getValue(), 0.1f) << "the pickup miss ends the examination";
}

TEST_F (TylMidiMapManagerTest, ChannelEntriesFollowOnlyTheirChannelAndSharedControllersDriveAll)
{
    auto manager = makeManager();
    auto& bass = parameters["sld_Bass"];
    auto& treble = parameters["sld_Treble"];
    // Bass listens only on channel 3, while Treble is on channel 0, so a message on channel 4
    // moves Treble alone and one on channel 3 moves both.
    map (*manager, "sld_Bass", 101, 3);
    map (*manager, "sld_Treble", 101);
    bass.setValue (0.5f);

    manager->handleIncomingController (controller (4, 101, 127));
    EXPECT_FLOAT_EQ (bass.getValue(), 0.5f);
    EXPECT_FLOAT_EQ (treble.getValue(), 1.0f);

    manager->handleIncomingController (controller (3, 101, 0));
    EXPECT_FLOAT_EQ (bass.getValue(), 0.0f);
    EXPECT_FLOAT_EQ (treble.getValue(), 0.0f);
}

TEST_F (TylMidiMapManagerTest, LearnTakesTheNextControllerMovesNothingAndReachesTheFile)
{
    auto manager = makeManager();
    ActionRecorder recorder;
    manager->addActionListener (&recorder);

    auto& volume = parameters["sld_Volume"];
    auto& drawbar = parameters["sld_db_up_b9"];   // mapped to controller 20 by default
    volume.setValue (0.25f);
    drawbar.setValue (0.25f);

    // While a learn target is set, the next controller becomes that entry's controller and channel
    // instead of driving a parameter, including the drawbar already on controller 20.
    manager->setLearnTarget (true, manager->indexOfEntry ("sld_Volume"));
    manager->handleIncomingController (controller (5, 20, 127));

    EXPECT_EQ (entryOf (*manager, "sld_Volume").defaultCC, 20);
    EXPECT_EQ (entryOf (*manager, "sld_Volume").channel, 5);
    EXPECT_FLOAT_EQ (volume.getValue(), 0.25f);
    EXPECT_FLOAT_EQ (drawbar.getValue(), 0.25f);

    // The file is written on the message thread, which then closes the dialog.
    ASSERT_TRUE (waitForMessage (recorder, "CloseDialog"));
    // The match requires ID, CC and Channel to be written in this order with these quotes.
    EXPECT_TRUE (mapFile().loadFileAsString().contains ("<PARAM ID=\"sld_Volume\" CC=\"20\" Channel=\"5\""));

    // With learn over, the same message drives Volume to 127/127.
    manager->handleIncomingController (controller (5, 20, 127));
    EXPECT_FLOAT_EQ (volume.getValue(), 1.0f) << "learn is over: the controller drives again";

    // The table's learn control takes the last controller received since the
    // previous assignment, once.
    manager->handleIncomingController (controller (2, 3, 10));
    // The message on channel 2, controller 3 arrived after the learn assignment, so it is the one
    // taken. The second call finds nothing held and fails, leaving Mid on its table controller 9.
    EXPECT_TRUE (manager->assignLearnedController (manager->indexOfEntry ("sld_Bass")));
    EXPECT_EQ (entryOf (*manager, "sld_Bass").defaultCC, 3);
    EXPECT_EQ (entryOf (*manager, "sld_Bass").channel, 2);
    EXPECT_FALSE (manager->assignLearnedController (manager->indexOfEntry ("sld_Mid")));
    EXPECT_EQ (entryOf (*manager, "sld_Mid").defaultCC, 9);

    manager->removeActionListener (&recorder);
}

TEST_F (TylMidiMapManagerTest, MapRoundTripsThroughTheMapFileAndTheExchangeFile)
{
    std::vector<ParameterDefinition> expected;

    {
        auto manager = makeManager();
        // Volume gets every field off its default, Rotary gets controller 0 and latched, and
        // Reverb gets -1, so the file has to carry values at and below the edges.
        map (*manager, "sld_Volume", 100, 16, 5, 120, true, false, true);
        map (*manager, "btn_RotaryOnOff", 0, 1, 0, 64, false, true);
        map (*manager, "sld_Reverb", -1);
        ASSERT_TRUE (manager->saveDefaultFile());

        for (int i = 0; i < manager->getNumEntries(); ++i)
            expected.push_back (manager->getEntry (i));

        const auto exported = folder.getChildFile ("shared.midimap");
        ASSERT_TRUE (manager->exportToFile (juce::URL (exported)));
        const auto bytes = bytesOf (exported);
        // The exchange form differs from the map file by this trailing zero byte; bytesOf keeps it
        // visible.
        EXPECT_EQ (bytes.back(), '\0') << "the exchange form ends in a zero byte";

        // A map file and an exchange file restore the same map.
        manager->resetToDefaults();
        ASSERT_TRUE (manager->loadFromFile (exported));

        for (int i = 0; i < manager->getNumEntries(); ++i)
            EXPECT_EQ (manager->getEntry (i).defaultCC, expected[(size_t) i].defaultCC) << i;
    }

    // Built after the first manager is gone, this one reads only the map file, so every field must
    // survive a write and a read.
    auto reloaded = makeManager();
    EXPECT_TRUE (reloaded->isParameterLocked ("sld_Volume"));
    EXPECT_FALSE (reloaded->isParameterLocked ("sld_Bass"));

    for (int i = 0; i < reloaded->getNumEntries(); ++i)
    {
        const auto entry = reloaded->getEntry (i);
        const auto& want = expected[(size_t) i];
        EXPECT_EQ (entry.parameterID, want.parameterID);
        EXPECT_EQ (entry.defaultCC, want.defaultCC) << entry.parameterID;
        EXPECT_EQ (entry.channel, want.channel) << entry.parameterID;
        EXPECT_EQ (entry.ccMin, want.ccMin) << entry.parameterID;
        EXPECT_EQ (entry.ccMax, want.ccMax) << entry.parameterID;
        EXPECT_EQ (entry.reversed, want.reversed) << entry.parameterID;
        EXPECT_EQ (entry.latched, want.latched) << entry.parameterID;
        EXPECT_EQ (entry.locked, want.locked) << entry.parameterID;
    }
}

TEST_F (TylMidiMapManagerTest, MapFileIsWrittenByteExactAfterResetAll)
{
    auto manager = makeManager();
    ActionRecorder recorder;
    manager->addActionListener (&recorder);
    // resetAll writes the default map and then broadcasts "RefreshMidiMap", which is awaited
    // before the file is read.
    ASSERT_TRUE (manager->resetAll());
    EXPECT_TRUE (waitForMessage (recorder, "RefreshMidiMap"));
    manager->removeActionListener (&recorder);

    const auto text = bytesOf (mapFile());

    // The seventh attribute starts past column 60, so it continues on a new
    // line under the first one.
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                             "\r\n"
                             "<MIDIMAP>\r\n"
                             "  <PARAM ID=\"sld_Volume\" CC=\"7\" Channel=\"0\" Min=\"0\" Max=\"127\" Reversed=\"0\"\r\n"
                             "         Latched=\"0\" Locked=\"0\">Volume</PARAM>\r\n"
                             "  <PARAM ID=\"sld_Bass\" CC=\"8\" Channel=\"0\" Min=\"0\" Max=\"127\" Reversed=\"0\"\r\n"
                             "         Latched=\"0\" Locked=\"0\">Bass</PARAM>\r\n";
    // The file must end with the closing tag of the last entry, then that of the map, each on a CR
    // LF line.
    const std::string tail = "</PARAM>\r\n</MIDIMAP>\r\n";

    // Only the first two entries and the end are compared byte by byte; the count below checks
    // that every entry was written.
    EXPECT_EQ (text.substr (0, head.size()), head);
    ASSERT_GE (text.size(), tail.size());
    EXPECT_EQ (text.substr (text.size() - tail.size()), tail);

    const auto count = [&text] (const std::string& what)
    {
        int n = 0;
        // Searching again from one past each hit counts every occurrence, including overlapping
        // ones.
        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
            ++n;
        return n;
    };

    EXPECT_EQ (count ("<PARAM "), entriesInTheMap);
    // Each CR LF also contains an LF, so any bare LF would make the two counts differ.
    EXPECT_EQ (count ("\n"), count ("\r\n")) << "every line ends in CR LF";
}

TEST_F (TylMidiMapManagerTest, ValuesFromAFileAreHeldToTheirLimits)
{
    auto manager = makeManager();

    // Attributes are read as integers and held to their ranges: CC 300 becomes 128 and -7 becomes
    // -1, Channel 17 becomes 16 and -1 becomes 0, and Min and Max are held to 0..127. Max " 64xyz"
    // reads as 64, and Reversed "yes" and Latched "True" both count as true. Lower-case "midimap"
    // and "param" tags are accepted too.
    ASSERT_TRUE (manager->loadFromXmlText (
        "<midimap>"
        "<PARAM ID=\"sld_Volume\" CC=\"300\" Channel=\"17\" Min=\"-5\" Max=\"99999999999999999999\" Reversed=\"yes\"/>"
        "<param ID=\"sld_Bass\" CC=\"-7\" Channel=\"-1\" Min=\"200\" Max=\" 64xyz\" Latched=\"True\"/>"
        "<PARAM ID=\"sld_Mid\"/>"
        "<PARAM ID=\"sld_NoSuchThing\" CC=\"5\"/>"
        "<PARAM CC=\"6\"/>"
        "<OTHER ID=\"sld_Treble\" CC=\"5\"/>"
        "</midimap>"));

    struct Expected { const char* id; int cc, channel, ccMin, ccMax; bool reversed, latched; };
    // Entries with an unknown ID, with no ID, or under another tag name are skipped, so Treble
    // keeps its table controller 10.
    const Expected expected[] = {
        { "sld_Volume", 128, 16, 0, 127, true, false },
        { "sld_Bass", -1, 0, 127, 64, false, true },
        { "sld_Mid", 0, 0, 0, 0, false, false },      // only an ID: controller 0, omni, 0..0
        { "sld_Treble", 10, 0, 0, 127, false, false }, // not a PARAM element
    };

    for (const auto& e : expected)
    {
        const auto entry = entryOf (*manager, e.id);
        EXPECT_EQ (entry.defaultCC, e.cc) << e.id;
        EXPECT_EQ (entry.channel, e.channel) << e.id;
        EXPECT_EQ (entry.ccMin, e.ccMin) << e.id;
        EXPECT_EQ (entry.ccMax, e.ccMax) << e.id;
        EXPECT_EQ (entry.reversed, e.reversed) << e.id;
        EXPECT_EQ (entry.latched, e.latched) << e.id;
    }

    // A clamped entry still scales sanely: 127..64 is an inverted range.
    auto& bass = parameters["sld_Bass"];
    // Over the range 127..64 the value 127 is expected to scale to 0.
    map (*manager, "sld_Bass", 100, 0, 127, 64);
    manager->handleIncomingController (controller (1, 100, 127));
    EXPECT_FLOAT_EQ (bass.getValue(), 0.0f);

    // Not a map: false, and nothing changes.
    const auto before = manager->createXmlText();
    EXPECT_FALSE (manager->loadFromXmlText ("<MRVII><PARAM ID=\"sld_Volume\" CC=\"1\"/></MRVII>"));
    EXPECT_FALSE (manager->loadFromXmlText ("not xml at all"));
    // A processing instruction inside the map is refused outright, while an empty MIDIMAP is
    // accepted and changes no entry.
    EXPECT_FALSE (manager->loadFromXmlText ("<MIDIMAP><?pi?>the parser would never return</MIDIMAP>"));
    EXPECT_TRUE (manager->loadFromXmlText ("<MIDIMAP/>"));
    EXPECT_EQ (manager->createXmlText(), before);
}

TEST_F (TylMidiMapManagerTest, ResetEntryRestoresTheTableMappingOfThatEntryOnly)
{
    auto manager = makeManager();
    map (*manager, "sld_Volume", 100, 4, 10, 20, true, true, true);
    map (*manager, "sld_Bass", 101);

    // The reset restores every field from the table, including reversed, latched and locked, and
    // returns true for a valid index.
    EXPECT_TRUE (manager->resetEntry (manager->indexOfEntry ("sld_Volume")));
    const auto volume = entryOf (*manager, "sld_Volume");
    EXPECT_EQ (volume.defaultCC, 7);
    EXPECT_EQ (volume.channel, 0);
    EXPECT_EQ (volume.ccMin, 0);
    EXPECT_EQ (volume.ccMax, 127);
    EXPECT_FALSE (volume.reversed || volume.latched || volume.locked);
    EXPECT_EQ (entryOf (*manager, "sld_Bass").defaultCC, 101);
    // This is one past the last index, so it is refused.
    EXPECT_FALSE (manager->resetEntry (entriesInTheMap));
}

TEST_F (TylMidiMapManagerTest, AFailedSaveReportsFalseAndLeavesWhatWasThere)
{
    // A folder with content where the map file belongs cannot be replaced.
    const auto blocker = mapFile();
    ASSERT_TRUE (blocker.createDirectory().wasOk());
    ASSERT_TRUE (blocker.getChildFile ("keep.txt").replaceWithText ("kept"));

    {
        auto manager = makeManager();
        // All four write paths must fail: the map file, a reset, an export onto the directory, and
        // a save to a File that has no path.
        EXPECT_FALSE (manager->saveDefaultFile());
        EXPECT_FALSE (manager->resetAll());
        EXPECT_FALSE (manager->exportToFile (juce::URL (blocker)));
        EXPECT_FALSE (manager->saveToFile (juce::File()));
    }

    EXPECT_TRUE (blocker.isDirectory());
    EXPECT_EQ (blocker.getChildFile ("keep.txt").loadFileAsString(), "kept");
    // The blocking directory is the folder's only child, so the failed writes leave no temporary
    // or lock file.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left behind";
}

// A damaged map file is kept aside before the default map is ever saved in
// its place, and the event is reported.
TEST_F (TylMidiMapManagerTest, ADamagedMapFileIsKeptBeforeTheDefaultsAreSaved)
{
    // A fixed seed gives the same garbage bytes on every run.
    juce::MemoryBlock garbage (1024);
    juce::Random (3).fillBitsRandomly (garbage.getData(), garbage.getSize());
    const juce::String cut ("<?xml version=\"1.0\"?>\r\n<MIDIMAP>\r\n  <PARAM ID=\"sld_Volume\" CC=\"11\" Chan");
    const juce::String nested ("<MIDIMAP>" + juce::String::repeatedString ("<PARAM>", 100000) + "</MIDIMAP>");

    // Cut inside a closing tag, the parser takes the text for a whole map
    // with the entries before the cut; written back at quit, it would lose
    // every mapping after it.
    const auto whole = makeManager()->createXmlText();
    // Adding 5 to the index of the first closing tag keeps "</PAR", which the next line confirms.
    const auto cutInClosingTag = whole.substring (0, whole.indexOf ("</PARAM>") + 5);
    ASSERT_TRUE (cutInClosingTag.endsWith ("</PAR"));

    struct Case { const char* what; juce::MemoryBlock bytes; const char* problem; };
    const Case cases[] = {
        { "cut off", { cut.toRawUTF8(), cut.getNumBytesAsUTF8() }, "not well-formed XML" },
        { "cut inside a closing tag", { cutInClosingTag.toRawUTF8(), cutInClosingTag.getNumBytesAsUTF8() }, "cut short" },
        { "a map without a mapping", { "<MIDIMAP/>", 10 }, "holds no mapping" },
        { "garbage", garbage, "not well-formed XML" },
        { "100,000 levels deep", { nested.toRawUTF8(), nested.getNumBytesAsUTF8() }, "nested deeper" },
        { "another kind of document", { "<PROPERTIES/>", 13 }, "not a MIDI map" },
        { "far larger than any map", juce::MemoryBlock ((size_t) TylMidiMapManager::maximumMapFileBytes + 1, true), "larger than any" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case overwrites the map file before a fresh manager reads it, and the kept copy is
        // deleted at the end of the pass, so cases do not see each other's files.
        ASSERT_TRUE (mapFile().replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        {
            auto manager = makeManager();
            EXPECT_EQ (entryOf (*manager, "sld_Volume").defaultCC, 7) << "the default map is in use";

            // Each damaged file gives exactly one report line, naming the file, the problem and
            // the name it was kept under.
            const auto lines = manager->fileReports.getLines();
            ASSERT_EQ (lines.size(), 1);
            EXPECT_TRUE (lines[0].startsWith ("MRV-II.midimap: ")) << lines[0];
            EXPECT_TRUE (lines[0].contains (c.problem)) << lines[0];
            EXPECT_TRUE (lines[0].contains ("kept as MRV-II.midimap.unreadable")) << lines[0];
        }

        const auto kept = folder.getChildFile ("MRV-II.midimap.unreadable");
        juce::MemoryBlock keptBytes;
        ASSERT_TRUE (kept.loadFileAsData (keptBytes));
        // The kept copy must hold the damaged bytes exactly.
        EXPECT_EQ (keptBytes, c.bytes);
        // A fresh manager loading the map file shows that the defaults were written where the
        // damaged file was.
        EXPECT_TRUE (makeManager()->loadDefaultFile()) << "the defaults were saved in its place";
        ASSERT_TRUE (kept.deleteFile());
    }

    // An empty file holds nothing to keep; it is reported all the same.
    ASSERT_TRUE (mapFile().deleteFile() && mapFile().create().wasOk());
    EXPECT_TRUE (makeManager()->fileReports.getLines()[0].contains ("empty (0 bytes)"));
}

// A map file the user's permissions keep us from reading holds the user's
// mappings: it is reported and never written over.
TEST_F (TylMidiMapManagerTest, AMapFileThatCannotBeOpenedIsNeverWrittenOver)
{
    {
        // Saving a mapping first gives the later byte comparison user content to protect.
        auto manager = makeManager();
        map (*manager, "sld_Volume", 11, 3);
        ASSERT_TRUE (manager->saveDefaultFile());
    }
    const auto stored = bytesOf (mapFile());

    {
        UnreadableFile locked (mapFile());
        // The test only holds while the map file really cannot be read, which isUnreadable
        // reports.
        if (! locked.isUnreadable())
            GTEST_SKIP() << "this process reads files whatever their permissions";

        auto manager = makeManager();
        // Unable to read the file, the manager runs on the table defaults.
        EXPECT_EQ (entryOf (*manager, "sld_Volume").defaultCC, 7);
        ASSERT_EQ (manager->fileReports.getLines().size(), 1);
        EXPECT_TRUE (manager->fileReports.getLines()[0].contains ("could not be opened")) << manager->fileReports.getLines()[0];

        // A learn, a reset and the destructor would each save.
        EXPECT_FALSE (manager->resetAll());
        EXPECT_FALSE (manager->saveDefaultFile());
    }

    // Once the file is readable again, it must match what was stored, byte for byte.
    EXPECT_EQ (bytesOf (mapFile()), stored);

    // Nothing beside it but the lock file its first save made.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 2);
    EXPECT_TRUE (folder.getChildFile ("MRV-II.midimap.lock").existsAsFile());
}

TEST_F (TylMidiMapManagerTest, ControllerOutputMirrorsAParameterOnItsMappedController)
{
    auto manager = makeManager();

    struct Case { int cc, channel, ccMin, ccMax; bool reversed; float value; bool sent; int outChannel, outValue; };
    // Controllers 0, -1 and 128 give no message. The sent value scales the parameter into
    // ccMin..ccMax and truncates: 0.5 over 0..127 is 63.5 and goes out as 63, and over 20..100 it
    // is 20 + 0.5 × 80 = 60.
    const Case cases[] = {
        { 0, 0, 0, 127, false, 0.5f, false, 0, 0 },    // bank select is never sent
        { -1, 0, 0, 127, false, 0.5f, false, 0, 0 },
        { 128, 0, 0, 127, false, 0.5f, false, 0, 0 },
        { 100, 0, 0, 127, false, 0.5f, true, 1, 63 },  // omni sends on channel 1
        { 100, 0, 0, 127, true, 0.5f, true, 1, 63 },   // reversal plays no part
        { 100, 9, 20, 100, false, 0.5f, true, 9, 60 },
        { 100, 16, 0, 127, false, 1.0f, true, 16, 127 },
        { 100, 2, 0, 127, false, 7.0f, true, 2, 127 }, // out-of-range values are held to 0..1
        { 100, 2, 0, 127, false, std::numeric_limits<float>::quiet_NaN(), true, 2, 0 },
    };

    for (const auto& c : cases)
    {
        map (*manager, "sld_Volume", c.cc, c.channel, c.ccMin, c.ccMax, c.reversed);
        juce::MidiMessage message;
        // The returned flag tells whether a message was made; the message is inspected only when
        // it is true.
        ASSERT_EQ (manager->createControllerForParameter ("sld_Volume", c.value, message), c.sent) << "controller " << c.cc;

        if (! c.sent)
            continue;

        EXPECT_TRUE (message.isController());
        EXPECT_EQ (message.getChannel(), c.outChannel);
        EXPECT_EQ (message.getControllerNumber(), c.cc);
        EXPECT_EQ (message.getControllerValue(), c.outValue) << c.ccMin << ".." << c.ccMax << " at " << c.value;
    }

    juce::MidiMessage unused;
    // An ID outside the map gives false whether or not it names a parameter.
    EXPECT_FALSE (manager->createControllerForParameter ("sld_NoSuchThing", 0.5f, unused));
    EXPECT_FALSE (manager->createControllerForParameter ("btn_OrganVersion1", 0.5f, unused));
}

TEST_F (TylMidiMapManagerTest, EveryChoiceStepSentComesBackAsThatStep)
{
    // What a recording of the output, a motor fader or a second instance
    // sends back must play the step that went out, on every choice in the
    // map and in a narrowed controller range too.
    auto manager = makeManager();

    struct Range
    {
        int ccMin, ccMax;
    };
    const Range ranges[] { { 0, 127 }, { 20, 100 }, { 0, 64 } };

    // Counts the parameters found to have choice steps, checked against the expected number at the
    // end.
    int choicesInTheMap = 0;

    for (int i = 0; i < manager->getNumEntries(); ++i)
    {
        const auto row = manager->getEntry (i);
        // A count of zero marks a parameter without choice steps, which is skipped. For the rest,
        // count is the divisor from step to normalised value and highest is the last step index.
        const auto steps = choiceStepsOf (row.parameterID.toRawUTF8(), row.minValue, row.maxValue);

        if (steps.count == 0.0f)
            continue;

        ++choicesInTheMap;
        auto& parameter = parameters[row.parameterID.toRawUTF8()];

        for (const auto& range : ranges)
        {
            // Remapping to controller 100 on any channel sends each outgoing message straight back
            // to the same entry.
            map (*manager, row.parameterID.toRawUTF8(), 100, 0, range.ccMin, range.ccMax);

            // Each step's own value, halfway to the next (which plays the
            // step), and the range's top (the highest step that plays).
            std::vector<float> values;

            // For each step k, both k / count and (k + 0.5) / count are sent; the second lies
            // halfway to the next step and must still come back as step k.
            for (int k = 0; k <= steps.highest; ++k)
            {
                values.push_back ((float) k / steps.count);
                values.push_back (((float) k + 0.5f) / steps.count);
            }

            values.push_back (1.0f);

            for (const float value : values)
            {
                const int step = choiceStep (value, steps);
                juce::MidiMessage sent;
                ASSERT_TRUE (manager->createControllerForParameter (row.parameterID, value, sent));

                // The parameter starts on another step, 1.0 when the target is step 0 and 0.0
                // otherwise, so a message that changed nothing would fail the check.
                parameter.setValue (step == 0 ? 1.0f : 0.0f);
                manager->handleIncomingController (sent);

                EXPECT_EQ (choiceStep (parameter.getValue(), steps), step)
                    << row.parameterID << " in " << range.ccMin << ".." << range.ccMax << " at " << value
                    << " went out as " << sent.getControllerValue();
            }
        }
    }

    // The octaves, drawbar presets, pedals to lower, limiter ratio and vibrato/chorus.
    EXPECT_EQ (choicesInTheMap, 7);
}

TEST_F (TylMidiMapManagerTest, ChoiceStepsGoOutAsTheLowestValueThatComesBackAsThem)
{
    // Vibrato 1 .. chorus 3 (0..5) went out as 25, 50, 76 and 101, which
    // came back a step lower; the ends are as they were.
    auto manager = makeManager();
    map (*manager, "sld_VibratoChorus", 100);

    // Each expected value is 127 × k / 5 rounded up: for step 1, 25.4 rounds up to 26, because 25
    // / 127 falls below 0.2 and would play step 0.
    const int expected[] { 0, 26, 51, 77, 102, 127 };

    for (int k = 0; k <= 5; ++k)
    {
        juce::MidiMessage sent;
        ASSERT_TRUE (manager->createControllerForParameter ("sld_VibratoChorus", (float) k / 5.0f, sent));
        EXPECT_EQ (sent.getControllerValue(), expected[k]) << "step " << k;
    }
}

// Every instance shares the map file: a save merges what this instance
// changed into the file as it is then, so no instance undoes another's edit,
// and one that changed nothing writes nothing.
TEST_F (TylMidiMapManagerTest, EachInstanceWritesOnlyWhatItChanged)
{
    // A mapping a newer version wrote, which this one does not know.
    ASSERT_TRUE (mapFile().replaceWithText ("<MIDIMAP><PARAM ID=\"sld_Volume\" CC=\"7\"/>"
                                            "<PARAM ID=\"sld_NewerKnob\" CC=\"30\"/></MIDIMAP>"));

    // Both instances read the same file at construction, before either has saved.
    auto first = makeManager();
    auto second = makeManager();

    map (*first, "sld_Volume", 20);
    ASSERT_TRUE (first->saveDefaultFile());
    map (*second, "sld_Bass", 21);
    // The second save merges Bass into the file as the first left it, and also takes the first's
    // Volume edit into the second's own map.
    ASSERT_TRUE (second->saveDefaultFile());
    EXPECT_EQ (entryOf (*second, "sld_Volume").defaultCC, 20) << "the other's edit, taken at the save";

    // The first closes last, with an edit of its own: the second's stays.
    map (*first, "sld_Mid", 22);
    // Destroying the first manager saves its Mid edit, merged over the file.
    first.reset();
    // Taken after the first manager's write, so an unchanged identity below shows the second
    // manager's destruction wrote nothing.
    const auto identity = platform::identityOf (mapFile());
    second.reset();
    EXPECT_EQ (platform::identityOf (mapFile()), identity) << "nothing changed here since its save";

    auto reopened = makeManager();
    EXPECT_EQ (entryOf (*reopened, "sld_Volume").defaultCC, 20);
    EXPECT_EQ (entryOf (*reopened, "sld_Bass").defaultCC, 21);
    EXPECT_EQ (entryOf (*reopened, "sld_Mid").defaultCC, 22);
    EXPECT_TRUE (mapFile().loadFileAsString().contains ("sld_NewerKnob")) << "kept as it was";

    // Resetting the whole map writes every entry as this instance holds it.
    auto other = makeManager();
    map (*other, "sld_Treble", 23);
    ASSERT_TRUE (other->saveDefaultFile());
    // The reset writes every entry from this instance's reset map, so Treble returns to 10 despite
    // the other instance's later save. The other instance, unchanged since that save, then writes
    // nothing when destroyed.
    ASSERT_TRUE (reopened->resetAll());
    reopened.reset();
    other.reset();
    auto afterReset = makeManager();
    EXPECT_EQ (entryOf (*afterReset, "sld_Volume").defaultCC, 7);
    EXPECT_EQ (entryOf (*afterReset, "sld_Treble").defaultCC, 10);
}

// A map kept elsewhere and linked into the settings folder goes on getting
// every change; a named pipe in the map's place is neither waited on nor
// written over.
TEST_F (TylMidiMapManagerTest, ALinkedMapKeepsItsLinkAndAPipeIsLeftAlone)
{
    const auto elsewhere = folder.getChildFile ("synced");
    ASSERT_TRUE (elsewhere.createDirectory());
    const auto shared = elsewhere.getChildFile ("shared.midimap");
    ASSERT_TRUE (shared.replaceWithText ("<MIDIMAP><PARAM ID=\"sld_Volume\" CC=\"40\"/></MIDIMAP>"));
    // The link target is relative to the map file's folder and points into the subfolder made
    // above.
    ASSERT_EQ (::symlink ("synced/shared.midimap", mapFile().getFullPathName().toRawUTF8()), 0);

    {
        // Construction reads through the link and sees controller 40.
        auto manager = makeManager();
        EXPECT_EQ (entryOf (*manager, "sld_Volume").defaultCC, 40);
        map (*manager, "sld_Bass", 41);
    }

    // Still a link, so the save at the end of the scope went to its target rather than replacing
    // the link.
    EXPECT_TRUE (mapFile().isSymbolicLink());
    EXPECT_EQ (entryOf (*makeManager(), "sld_Bass").defaultCC, 41);
    EXPECT_TRUE (shared.loadFileAsString().contains ("CC=\"41\""));

    ASSERT_TRUE (mapFile().deleteFile());
    const storedFileCases::NamedPipe pipe (mapFile());
    ASSERT_TRUE (pipe.wasMade());
    juce::StringArray reports;

    // Opening a named pipe can block until a writer appears, so the body runs under a 10-second
    // limit, with a second callback that releases the pipe.
    ASSERT_TRUE (storedFileCases::finishesWithin (10.0, [&]
    {
        auto manager = makeManager();
        map (*manager, "sld_Bass", 42);
        EXPECT_FALSE (manager->saveDefaultFile());
        // Copied out inside the body because the manager does not outlive it.
        reports = manager->fileReports.getLines();
    }, [&pipe] { pipe.release(); }));

    ASSERT_EQ (reports.size(), 1);
    EXPECT_TRUE (reports[0].contains ("not a regular file (a named pipe)")) << reports[0];
    EXPECT_TRUE (pipe.isStillThere());
}
