/*
 * Tests the sub-preset store, which keeps named sets of normalised parameter values for the rotary
 * and reverb kinds, one XML file per kind in a folder. Each test gets a fresh ScratchFolder and
 * TestParameterList and calls store, load, read, write, delete and list by folder path and either
 * a kind or a file name. The cases cover the exact bytes written, the reserved Reset name, updates
 * in place, clamping of read values, foreign, damaged or unopenable files, and another instance's
 * lock. Reports go to a StoredFileReports when one is passed.
 */
#include "parameters/EffectSubPresets.h"

#include "parameters/NamedResources.h"
#include "parameters/StoredFiles.h"
#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"
#include "support/StoredFileLockHolder.h"
#include "support/TestParameterList.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>

namespace
{
    using namespace EffectSubPresets;

    // Covers text rounding on the way back: 0.3456 stored as "0.346" reads back 0.0004 away.
    constexpr float snapTolerance = 0.0006f;

    // The 25 rotary-kind IDs in the order a newly stored preset lists them, which is sorted by ID:
    // the btn_ names come before the sld_ names, and sld_AmpSelection sits among the sld_Rotary
    // ones.
    const char* const newRotaryOrder[] = {
        "btn_RotaryFrontStop", "btn_RotaryMemphis", "sld_AmpSelection", "sld_RotaryAmbience", "sld_RotaryBalance",
        "sld_RotaryBassDn", "sld_RotaryBassFast", "sld_RotaryBassPort", "sld_RotaryBassSlow", "sld_RotaryBassUp",
        "sld_RotaryCabinet", "sld_RotaryDoppler", "sld_RotaryDryLeak", "sld_RotaryHornDn", "sld_RotaryHornEQ",
        "sld_RotaryHornFast", "sld_RotaryHornSlow", "sld_RotaryHornUp", "sld_RotaryMicAngle", "sld_RotaryMicDistance",
        "sld_RotaryMidReflect", "sld_RotaryNoises", "sld_RotaryStopPosition", "sld_RotarySwitch", "sld_RotaryTubeFeedback",
    };

    // Gives the Name attribute of each direct child in document order; a child without one gives
    // an empty string.
    juce::StringArray childNames (const juce::XmlElement& element)
    {
        juce::StringArray names;
        for (const auto* child : element.getChildIterator())
            names.add (child->getStringAttribute ("Name"));
        return names;
    }

    class EffectSubPresetsTest : public ::testing::Test
    {
    protected:
        juce::String folderPath() const { return scratch.getPath(); }
        juce::File rotaryFile() const { return folder.getChildFile (rotaryFileName); }
        juce::File reverbFile() const { return folder.getChildFile (reverbFileName); }

        // Wraps the body in ROT_Presets.xml, the root element a rotary file needs in order to be
        // read as one.
        void writeRotaryFile (const juce::String& body) const
        {
            ASSERT_TRUE (rotaryFile().replaceWithText ("<ROT_Presets.xml>" + body + "</ROT_Presets.xml>"));
        }

        ScratchFolder scratch;
        // Bound to the scratch folder declared just above; it relies on scratch being constructed
        // first, so the two members must keep this order.
        const juce::File& folder = scratch.getFolder();
        TestParameterList parameters;
    };
}

TEST_F (EffectSubPresetsTest, StoredPresetsKeepTheirValuesAndListTheKindsParametersInIdOrder)
{
    parameters["sld_RotaryHornSlow"].setValue (0.504f);
    parameters["btn_RotaryMemphis"].setValue (1.0f);
    // One third is written with six significant digits, "0.333333".
    parameters["sld_AmpSelection"].setValue (1.0f / 3.0f);
    parameters["sld_DigitalReverbDecay"].setValue (0.3456f);
    parameters["sld_Volume"].setValue (0.9f);

    ASSERT_TRUE (storeSubPreset (folderPath(), rotaryKind, "Mine", parameters.list));
    ASSERT_TRUE (storeSubPreset (folderPath(), reverbKind, "Mine", parameters.list));

    const auto rotary = juce::parseXML (rotaryFile());
    ASSERT_NE (rotary, nullptr);
    const auto* preset = rotary->getChildByName ("Preset");
    ASSERT_NE (preset, nullptr);
    EXPECT_EQ (childNames (*preset), juce::StringArray (newRotaryOrder, (int) std::size (newRotaryOrder)));

    // readSubPreset gives a map from ID to value text, ordered by ID, so its first entry is the
    // alphabetically first reverb ID.
    const auto rotaryValues = readSubPreset (folderPath(), rotaryFileName, "Mine");
    EXPECT_EQ (rotaryValues.at ("sld_RotaryHornSlow"), "0.504");
    EXPECT_EQ (rotaryValues.at ("btn_RotaryMemphis"), "1");
    EXPECT_EQ (rotaryValues.at ("sld_AmpSelection"), "0.333333");
    // A kind parameter the test never set is still stored, here as "0".
    EXPECT_EQ (rotaryValues.at ("sld_RotaryDryLeak"), "0");

    const auto reverbValues = readSubPreset (folderPath(), reverbFileName, "Mine");
    // Seven reverb-kind IDs; sld_Reverb is not one of them.
    ASSERT_EQ (reverbValues.size(), 7u);
    EXPECT_EQ (reverbValues.begin()->first, "sld_DigitalReverbDamp");
    // Reverb values are written with three decimals, so 0.3456 becomes "0.346" and the untouched
    // pre-delay "0.200".
    EXPECT_EQ (reverbValues.at ("sld_DigitalReverbDecay"), "0.346");
    EXPECT_EQ (reverbValues.at ("sld_DigitalReverbPreDelay"), "0.200");
    EXPECT_EQ (reverbValues.count ("sld_Reverb"), 0u);

    // Values change after storing, so the loads below must bring the stored ones back.
    parameters["sld_RotaryHornSlow"].setValue (0.1f);
    parameters["btn_RotaryMemphis"].setValue (0.0f);
    parameters["sld_DigitalReverbDecay"].setValue (0.9f);
    parameters["sld_Volume"].setValue (0.1f);

    EXPECT_TRUE (loadSubPreset (folderPath(), rotaryKind, "Mine", parameters.list));
    EXPECT_TRUE (loadSubPreset (folderPath(), reverbKind, "Mine", parameters.list));
    EXPECT_NEAR (parameters["sld_RotaryHornSlow"].getValue(), 0.504f, snapTolerance);
    EXPECT_EQ (parameters["btn_RotaryMemphis"].getValue(), 1.0f);
    EXPECT_NEAR (parameters["sld_DigitalReverbDecay"].getValue(), 0.346f, snapTolerance);
    // sld_Volume belongs to neither kind, so neither load restores nor changes it.
    EXPECT_FLOAT_EQ (parameters["sld_Volume"].getValue(), 0.1f) << "outside both sets";
    EXPECT_EQ (getSubPresetNames (folderPath(), rotaryFileName), juce::StringArray ("Mine"));
}

TEST_F (EffectSubPresetsTest, SmallFileIsWrittenByteExact)
{
    // A name long enough pushes Value onto a continuation line under Name.
    const juce::String longID = juce::String::repeatedString ("x", 60);
    ASSERT_TRUE (writeSubPreset (folderPath(), rotaryFileName, "Soft",
                                 { { "sld_RotaryHornSlow", "0.504" }, { "btn_RotaryMemphis", "1" }, { longID, "0" } }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (rotaryFile().loadFileAsData (bytes));
    // The format: an XML declaration, a blank line, CR LF endings, a two-space indent, parameters
    // sorted by name whatever order they were passed in, and a Value attribute moved onto a line
    // aligned under Name once the line grows long.
    EXPECT_EQ (bytes.toString(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<ROT_Presets.xml>\r\n"
               "  <Preset Name=\"Soft\">\r\n"
               "    <Parameter Name=\"btn_RotaryMemphis\" Value=\"1\"/>\r\n"
               "    <Parameter Name=\"sld_RotaryHornSlow\" Value=\"0.504\"/>\r\n"
               "    <Parameter Name=\"" + longID + "\"\r\n"
               "               Value=\"0\"/>\r\n"
               "  </Preset>\r\n"
               "</ROT_Presets.xml>\r\n");
}

TEST_F (EffectSubPresetsTest, ResetIsNeverStoredAndRestoresTheTableDefaults)
{
    // The reserved name is refused for both kinds, and no file gets created.
    EXPECT_FALSE (storeSubPreset (folderPath(), rotaryKind, resetPresetName, parameters.list));
    EXPECT_FALSE (storeSubPreset (folderPath(), reverbKind, resetPresetName, parameters.list));
    EXPECT_FALSE (rotaryFile().exists() || reverbFile().exists());
    // Kind 2 stores nothing, even with an ordinary name.
    EXPECT_FALSE (storeSubPreset (folderPath(), 2, "Other kind", parameters.list));

    for (const auto* id : { "sld_RotaryHornSlow", "sld_RotaryDryLeak", "btn_RotaryFrontStop", "btn_RotaryMemphis",
                            "sld_AmpSelection", "sld_RotarySwitch", "sld_DigitalReverbPreDelay", "sld_DigitalReverbLoShelf",
                            "sld_DigitalReverbDecay", "sld_Reverb" })
        parameters[id].setValue (0.7f);

    // Loading Reset sets each kind's parameters to their table defaults.
    EXPECT_TRUE (loadSubPreset (folderPath(), rotaryKind, resetPresetName, parameters.list));
    EXPECT_TRUE (loadSubPreset (folderPath(), reverbKind, resetPresetName, parameters.list));
    EXPECT_FALSE (rotaryFile().exists()) << "Reset reads and writes no file";

    struct Expected { const char* id; float value; };
    // sld_Reverb belongs to no kind, so it keeps the 0.7 set above.
    const Expected expected[] = {
        { "sld_RotaryHornSlow", 0.5f }, { "sld_RotaryDryLeak", 0.0f }, { "btn_RotaryFrontStop", 1.0f },
        { "btn_RotaryMemphis", 0.0f }, { "sld_AmpSelection", 0.0f }, { "sld_RotarySwitch", 0.0f },
        { "sld_DigitalReverbPreDelay", 0.2f }, { "sld_DigitalReverbLoShelf", 0.8f }, { "sld_DigitalReverbDecay", 0.5f },
        { "sld_Reverb", 0.7f },
    };

    for (const auto& e : expected)
        EXPECT_NEAR (parameters[e.id].getValue(), e.value, snapTolerance) << e.id;

    // Only the exact name is reserved.
    EXPECT_TRUE (storeSubPreset (folderPath(), rotaryKind, "reset", parameters.list));
    EXPECT_EQ (getSubPresetNames (folderPath(), rotaryFileName), juce::StringArray ("reset"));
}

TEST_F (EffectSubPresetsTest, StoringOverAPresetUpdatesTheFirstOfThatNameInPlace)
{
    // Two presets named A with different values, and a non-Preset element named B.
    writeRotaryFile ("<Preset Name=\"A\"><Parameter Name=\"sld_RotaryNoises\" Value=\"0.9\"/>"
                     "<Parameter Name=\"btn_RotaryMemphis\" Value=\"1\"/></Preset>"
                     "<Preset Name=\"A\"><Parameter Name=\"sld_RotaryNoises\" Value=\"0.1\"/></Preset>"
                     "<Other Name=\"B\"><Parameter Name=\"sld_RotaryNoises\" Value=\"0.4\"/></Other>");

    parameters["sld_RotaryNoises"].setValue (0.25f);
    // Only the first A is rewritten; the second stays as it was.
    ASSERT_TRUE (storeSubPreset (folderPath(), rotaryKind, "A", parameters.list));

    const auto root = juce::parseXML (rotaryFile());
    ASSERT_NE (root, nullptr);
    ASSERT_EQ (root->getNumChildElements(), 3);
    const auto first = childNames (*root->getChildElement (0));
    // The two entries already present keep their places, and the 23 other rotary IDs follow them.
    ASSERT_EQ (first.size(), 25);
    EXPECT_EQ (first[0], "sld_RotaryNoises");
    EXPECT_EQ (first[1], "btn_RotaryMemphis");
    EXPECT_EQ (first[2], "btn_RotaryFrontStop") << "parameters the preset lacked follow in ID order";
    EXPECT_EQ (root->getChildElement (0)->getChildElement (0)->getStringAttribute ("Value"), "0.25");
    // An entry already present takes the parameter's current value, here Memphis at 0, not the 1
    // in the file.
    EXPECT_EQ (root->getChildElement (0)->getChildElement (1)->getStringAttribute ("Value"), "0");
    EXPECT_EQ (root->getChildElement (1)->getChildElement (0)->getStringAttribute ("Value"), "0.1");

    // A non-Preset child with a matching name is used, but not listed.
    EXPECT_EQ (getSubPresetNames (folderPath(), rotaryFileName), juce::StringArray ("A", "A"));
    EXPECT_EQ (readSubPreset (folderPath(), rotaryFileName, "B").at ("sld_RotaryNoises"), "0.4");

    // Delete acts on the first of two; then the second is found.
    EXPECT_TRUE (deleteSubPreset (folderPath(), rotaryFileName, "A"));
    // After the first A is deleted, a lookup by name finds the second one, with its 0.1.
    EXPECT_EQ (readSubPreset (folderPath(), rotaryFileName, "A").at ("sld_RotaryNoises"), "0.1");
}

TEST_F (EffectSubPresetsTest, ValuesFromAFileAreHeldToTheNormalisedRange)
{
    // A preset holding out-of-range, non-numeric, missing, unknown and repeated values.
    ASSERT_TRUE (reverbFile().replaceWithText (
        "<REV_Presets.xml><Preset Name=\"Odd\">"
        "<Parameter Name=\"sld_Volume\" Value=\"1.5\"/>"
        "<Parameter Name=\"sld_DigitalReverbDecay\" Value=\"-0.2\"/>"
        "<Parameter Name=\"sld_DigitalReverbDamp\" Value=\"nan\"/>"
        "<Parameter Name=\"sld_DigitalReverbDiffusion\" Value=\"-inf\"/>"
        "<Parameter Name=\"sld_DigitalReverbHiShelf\" Value=\"1e999\"/>"
        "<Parameter Name=\"sld_DigitalReverbRoomSize\" Value=\"abc\"/>"
        "<Parameter Name=\"sld_DigitalReverbLoShelf\"/>"
        "<Parameter Name=\"sld_NoSuchThing\" Value=\"0.5\"/>"
        "<Parameter Name=\"sld_DigitalReverbPreDelay\" Value=\"0.3\"/>"
        "<Parameter Name=\"sld_DigitalReverbPreDelay\" Value=\"0.9\"/>"
        "</Preset></REV_Presets.xml>"));

    // Starting from 0.5 shows which entries were skipped: those parameters still read 0.5.
    for (const auto* id : { "sld_Volume", "sld_DigitalReverbDecay", "sld_DigitalReverbDamp", "sld_DigitalReverbDiffusion",
                            "sld_DigitalReverbHiShelf", "sld_DigitalReverbRoomSize", "sld_DigitalReverbLoShelf",
                            "sld_DigitalReverbPreDelay" })
        parameters[id].setValue (0.5f);

    ASSERT_TRUE (loadSubPreset (folderPath(), reverbKind, "Odd", parameters.list));

    struct Expected { const char* id; float value; const char* why; };
    const Expected expected[] = {
        { "sld_Volume", 1.0f, "clamped; any table parameter named is set" },
        { "sld_DigitalReverbDecay", 0.0f, "clamped" },
        { "sld_DigitalReverbDamp", 0.5f, "not a number: skipped" },
        { "sld_DigitalReverbDiffusion", 0.5f, "infinite: skipped" },
        { "sld_DigitalReverbHiShelf", 0.5f, "overflows to infinity: skipped" },
        { "sld_DigitalReverbRoomSize", 0.0f, "text without a number reads as 0" },
        { "sld_DigitalReverbLoShelf", 0.0f, "a missing Value reads as 0" },
        { "sld_DigitalReverbPreDelay", 0.3f, "the first occurrence wins" },
    };

    for (const auto& e : expected)
        EXPECT_NEAR (parameters[e.id].getValue(), e.value, snapTolerance) << e.id << ": " << e.why;

    // A name that is not in the file loads nothing and returns false.
    EXPECT_FALSE (loadSubPreset (folderPath(), reverbKind, "Unknown", parameters.list));
}

TEST_F (EffectSubPresetsTest, ForeignUnknownOrMissingContentIsLeftAlone)
{
    // The root is not the kind's root, so the file counts as foreign.
    const juce::String foreign = "<Something><Preset Name=\"A\"><Parameter Name=\"sld_RotaryNoises\" Value=\"1\"/></Preset></Something>";
    ASSERT_TRUE (rotaryFile().replaceWithText (foreign));

    // Read, list and delete all find nothing in a foreign file, and delete leaves its bytes
    // unchanged.
    EXPECT_TRUE (readSubPreset (folderPath(), rotaryFileName, "A").empty());
    EXPECT_TRUE (getSubPresetNames (folderPath(), rotaryFileName).isEmpty());
    EXPECT_FALSE (deleteSubPreset (folderPath(), rotaryFileName, "A"));
    EXPECT_EQ (rotaryFile().loadFileAsString(), foreign);
    // Storing is refused rather than replacing the foreign file.
    EXPECT_FALSE (storeSubPreset (folderPath(), rotaryKind, "New", parameters.list)) << "nothing stored in a foreign file";
    EXPECT_TRUE (juce::parseXML (rotaryFile())->getChildByAttribute ("Name", "A") != nullptr) << "nothing lost either";

    // Deleting a preset that is not there leaves the bytes untouched.
    ASSERT_TRUE (storeSubPreset (folderPath(), reverbKind, "Room", parameters.list));
    const auto before = reverbFile().loadFileAsString();
    EXPECT_FALSE (deleteSubPreset (folderPath(), reverbFileName, "Hall"));
    EXPECT_EQ (reverbFile().loadFileAsString(), before);

    // A missing file lists as empty.
    EXPECT_TRUE (getSubPresetNames (folderPath(), "NoSuchFile.xml").isEmpty());
    // A relative folder path reads nothing.
    EXPECT_TRUE (readSubPreset ("relative/folder/", rotaryFileName, "A").empty());
}

TEST_F (EffectSubPresetsTest, AFileThatIsNotUtf8IsReadAsEightBitText)
{
    // "Café" in an 8-bit encoding: 0xE9 is no valid UTF-8 sequence here.
    const char bytes[] = "<ROT_Presets.xml><Preset Name=\"Caf\xe9\"><Parameter Name=\"sld_RotaryNoises\" Value=\"0.5\"/>"
                         "</Preset><Preset Name=\"Next\"/></ROT_Presets.xml>";
    // Written as raw bytes without the trailing NUL, so the file holds the invalid byte exactly.
    ASSERT_TRUE (rotaryFile().replaceWithData (bytes, sizeof (bytes) - 1));

    const auto names = getSubPresetNames (folderPath(), rotaryFileName);
    ASSERT_EQ (names.size(), 2);
    // Byte 0xE9 is read as the character é, compared here with é's UTF-8 form.
    EXPECT_EQ (names[0], juce::String (juce::CharPointer_UTF8 ("Caf\xc3\xa9")));
    EXPECT_EQ (names[1], "Next");
}

TEST_F (EffectSubPresetsTest, AFailedWriteReportsFalseAndLeavesWhatWasThere)
{
    // A directory with contents occupies the rotary file's path, so the write cannot replace it.
    ASSERT_TRUE (rotaryFile().createDirectory().wasOk());
    ASSERT_TRUE (rotaryFile().getChildFile ("keep.txt").replaceWithText ("kept"));

    EXPECT_FALSE (storeSubPreset (folderPath(), rotaryKind, "Mine", parameters.list));
    EXPECT_FALSE (writeSubPreset (folderPath(), rotaryFileName, "Mine", { { "sld_RotaryNoises", "1" } }));
    EXPECT_TRUE (rotaryFile().isDirectory());
    EXPECT_EQ (rotaryFile().getChildFile ("keep.txt").loadFileAsString(), "kept");
    // The folder holds only that directory, so no temporary file and no other file is left.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "no temporary file left behind";
}

TEST_F (EffectSubPresetsTest, EmbeddedDefaultsAreNamedSetsOfTheirKindInTheWritersOwnFormat)
{
    struct Kind { int kind; const char* fileName; const char* lookupName; int presets; };

    // Each kind with its file name, its resource lookup name and the number of presets its
    // resource holds.
    for (const auto& k : { Kind { rotaryKind, rotaryFileName, "ROT_Presets_xml", 6 },
                           Kind { reverbKind, reverbFileName, "REV_Presets_xml", 7 } })
    {
        int size = 0;
        // getNamedResource writes the resource's byte count into size.
        const auto* resource = getNamedResource (k.lookupName, size);
        ASSERT_NE (resource, nullptr) << k.lookupName;
        const juce::String resourceText (resource, (size_t) size);

        // Already in the exact form the writer produces, CR LF included, so an
        // installed file looks like one the instrument wrote itself.
        const auto root = juce::parseXML (resourceText);
        ASSERT_NE (root, nullptr);
        // Parsing and writing back gives identical text, so the resource is already in the
        // writer's format.
        EXPECT_EQ (root->toString(), resourceText) << k.fileName;

        ASSERT_TRUE (folder.getChildFile (k.fileName).replaceWithData (resource, (size_t) size));
        const auto names = getSubPresetNames (folderPath(), k.fileName);
        EXPECT_EQ (names.size(), k.presets);
        EXPECT_FALSE (names.contains (resetPresetName));
        // A set no larger than the list means no name appears twice.
        EXPECT_EQ (std::set<juce::String> (names.begin(), names.end()).size(), (size_t) names.size()) << "names are unique";

        const auto& kindIDs = getKindParameterIDs (k.kind);
        const std::set<juce::String> wanted (kindIDs.begin(), kindIDs.end());

        for (const auto& name : names)
        {
            const auto values = readSubPreset (folderPath(), k.fileName, name);
            std::set<juce::String> ids;

            for (const auto& [id, text] : values)
            {
                ids.insert (id);
                const auto value = text.getDoubleValue();
                EXPECT_TRUE (value >= 0.0 && value <= 1.0) << name << " " << id << " = " << text;
            }

            // Each factory preset names exactly the kind's IDs, none missing and none extra.
            EXPECT_EQ (ids, wanted) << name;
            EXPECT_TRUE (loadSubPreset (folderPath(), k.kind, name, parameters.list)) << name;
        }
    }
}

// A sub-preset file that cannot be read whole is kept aside and reported,
// and the factory presets take its place: storing never leaves a file that
// holds the new preset alone. The user's mode stays.
TEST_F (EffectSubPresetsTest, ADamagedFileIsKeptAsideAndNeverReplacedByTheNewPresetAlone)
{
    int size = 0;
    const auto* factory = getNamedResource ("REV_Presets_xml", size);
    ASSERT_NE (factory, nullptr);
    ASSERT_TRUE (reverbFile().replaceWithData (factory, (size_t) size));
    // Adding "Mine" to the factory file gives the eight names checked next.
    ASSERT_TRUE (storeSubPreset (folderPath(), reverbKind, "Mine", parameters.list));
    const auto factoryNames = getSubPresetNames (folderPath(), reverbFileName);
    ASSERT_EQ (factoryNames.size(), 8);

    // Cut short inside its last closing tag.
    juce::MemoryBlock cut;
    ASSERT_TRUE (reverbFile().loadFileAsData (cut));
    // Dropping the last four bytes cuts the file inside its closing root tag.
    cut.setSize (cut.getSize() - 4);
    ASSERT_TRUE (reverbFile().replaceWithData (cut.getData(), cut.getSize()));
    // A distinct mode, to show below that the file replacing it keeps the same mode.
    ASSERT_EQ (::chmod (reverbFile().getFullPathName().toRawUTF8(), 0640), 0);

    StoredFileReports reports;
    // Storing still succeeds: the damaged file is set aside and the factory presets are used in
    // its place.
    ASSERT_TRUE (storeSubPreset (folderPath(), reverbKind, "New", parameters.list, &reports));

    juce::MemoryBlock kept;
    ASSERT_TRUE (folder.getChildFile ("REV_Presets.xml.unreadable").loadFileAsData (kept));
    // The set-aside file holds exactly the cut bytes.
    EXPECT_EQ (kept, cut);

    // "Mine" existed only in the damaged file, so it is gone; the new preset follows the factory
    // ones.
    auto expected = factoryNames;
    expected.removeString ("Mine");
    expected.add ("New");
    EXPECT_EQ (getSubPresetNames (folderPath(), reverbFileName), expected);

    ASSERT_EQ (reports.getLines().size(), 1);
    const auto line = reports.getLines()[0];
    EXPECT_TRUE (line.startsWith ("REV_Presets.xml: cut short")) << line;
    EXPECT_TRUE (line.contains ("kept as REV_Presets.xml.unreadable; the factory presets take its place")) << line;

    struct stat status {};
    ASSERT_EQ (::stat (reverbFile().getFullPathName().toRawUTF8(), &status), 0);
    // The replacement file keeps the 0640 mode of the one it replaced.
    EXPECT_EQ (status.st_mode & 0777, 0640u);
}

// A file the user's permissions keep from being read, or one that is not a
// regular file, is never written over, waited on or given another mode.
TEST_F (EffectSubPresetsTest, AFileThatCannotBeOpenedIsLeftAsItIs)
{
    ASSERT_TRUE (storeSubPreset (folderPath(), rotaryKind, "Mine", parameters.list));
    juce::MemoryBlock stored;
    ASSERT_TRUE (rotaryFile().loadFileAsData (stored));

    {
        // Within this scope the file cannot be read (its mode reads 0 below); afterwards its
        // stored bytes must be unchanged.
        UnreadableFile locked (rotaryFile());
        // A process that can read the file anyway cannot test this case.
        if (! locked.isUnreadable())
            GTEST_SKIP() << "this process reads files whatever their permissions";

        StoredFileReports reports;
        EXPECT_FALSE (storeSubPreset (folderPath(), rotaryKind, "New", parameters.list, &reports));
        EXPECT_FALSE (deleteSubPreset (folderPath(), rotaryFileName, "Mine", &reports));
        EXPECT_TRUE (getSubPresetNames (folderPath(), rotaryFileName, &reports).isEmpty());

        struct stat status {};
        ASSERT_EQ (::stat (rotaryFile().getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_EQ (status.st_mode & 0777, 0u) << "its mode stays";
        // Three calls on the same file give a single report line.
        ASSERT_EQ (reports.getLines().size(), 1) << "reported once";
        EXPECT_TRUE (reports.getLines()[0].contains ("could not be opened")) << reports.getLines()[0];
        EXPECT_TRUE (reports.getLines()[0].contains ("not written over")) << reports.getLines()[0];
    }

    juce::MemoryBlock after;
    ASSERT_TRUE (rotaryFile().loadFileAsData (after));
    EXPECT_EQ (after, stored);
    // A file that could not be opened is never set aside.
    EXPECT_FALSE (folder.getChildFile ("ROT_Presets.xml.unreadable").exists());

    // A named pipe at the reverb path. Reading a pipe can block, so the calls run under a
    // 10-second limit, and pipe.release is also passed to finishesWithin.
    const storedFileCases::NamedPipe pipe (reverbFile());
    ASSERT_TRUE (pipe.wasMade());
    StoredFileReports reports;

    ASSERT_TRUE (storedFileCases::finishesWithin (10.0, [&]
    {
        EXPECT_TRUE (getSubPresetNames (folderPath(), reverbFileName, &reports).isEmpty());
        EXPECT_FALSE (storeSubPreset (folderPath(), reverbKind, "New", parameters.list, &reports));
    }, [&pipe] { pipe.release(); }));

    // The pipe was neither removed nor replaced by a regular file.
    EXPECT_TRUE (pipe.isStillThere());
    ASSERT_EQ (reports.getLines().size(), 1);
    EXPECT_TRUE (reports.getLines()[0].contains ("not a regular file (a named pipe)")) << reports.getLines()[0];
}

// A damaged file found while another instance holds its lock may be the
// moment before that instance writes a fresh one: it is left as it is
// (reported, nothing stored), and the next change looks again under the
// lock, keeping what that instance wrote.
TEST_F (EffectSubPresetsTest, ADamagedFileFoundWhileAnotherInstanceHoldsTheLockIsLeftForTheNextChange)
{
    // Text cut off inside an attribute, so it cannot be parsed.
    const juce::String damaged ("<REV_Presets.xml><Preset Name=\"Hal");
    const auto kept = folder.getChildFile ("REV_Presets.xml.unreadable");
    ASSERT_TRUE (reverbFile().replaceWithText (damaged));

    // Holds the reverb file's lock as another instance would while writing.
    StoredFileLockHolder otherInstance (juce::Array<juce::File> { reverbFile() });
    ASSERT_TRUE (otherInstance.isHolding());

    StoredFileReports reports;
    EXPECT_TRUE (getSubPresetNames (folderPath(), reverbFileName, &reports).isEmpty());
    // Under the other instance's lock, neither listing nor storing sets the file aside or replaces
    // it.
    EXPECT_FALSE (storeSubPreset (folderPath(), reverbKind, "Mine", parameters.list, &reports));
    EXPECT_EQ (reverbFile().loadFileAsString(), damaged);
    EXPECT_FALSE (kept.exists());

    const auto lines = reports.getLines();
    // One line from the listing and one from the refused store.
    ASSERT_EQ (lines.size(), 2) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("left as it is for now, as another instance")) << lines[0];
    EXPECT_TRUE (lines[1].contains ("not changed, as another instance")) << lines[1];
    EXPECT_TRUE (lines[1].contains ("holding its lock file REV_Presets.xml.lock")) << lines[1];

    // The other instance's fresh file lands before it lets go.
    ASSERT_TRUE (StoredFiles::replaceWithText (reverbFile(), "<REV_Presets.xml><Preset Name=\"Theirs\"/></REV_Presets.xml>"));
    otherInstance.letGo();

    // Once the lock is free, storing reads the file again, finds "Theirs" readable and adds "Mine"
    // after it.
    ASSERT_TRUE (storeSubPreset (folderPath(), reverbKind, "Mine", parameters.list, &reports));
    EXPECT_EQ (getSubPresetNames (folderPath(), reverbFileName), juce::StringArray ({ "Theirs", "Mine" }));
    // The file was readable by then, so nothing was set aside.
    EXPECT_FALSE (kept.exists());
}
