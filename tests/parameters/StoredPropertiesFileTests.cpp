/*
 * Tests StoredPropertiesFile against the framework's juce::PropertiesFile. It must read every form
 * the framework writes, and write XML byte for byte as the framework does. A damaged, empty or
 * locked file must be reported once and never lost. The tests also cover reading 40,000 keys and
 * merging a whole value before it overwrites another instance's. The helpers build file bytes
 * directly: XML text from VALUE elements, or a marker followed by a gzip stream. Framework files
 * are saved only when asked, and each test checks the reports through settings.reports.getLines().
 */
#include "parameters/StoredFiles.h"
#include "parameters/StoredPropertiesFile.h"
#include "support/ScratchFolder.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

namespace
{
    // Whole-file bytes, so tests compare exact output rather than parsed values.
    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock content;
        file.loadFileAsData (content);
        return content;
    }

    juce::MemoryBlock textBytes (const juce::String& text)
    {
        // getNumBytesAsUTF8 excludes the terminating null, so the block holds exactly the text's
        // bytes and no trailing zero.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    juce::String propertiesText (const juce::String& values)
    {
        // The XML form's envelope: declaration, blank line, then a PROPERTIES root holding the
        // VALUE elements.
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<PROPERTIES>" + values + "</PROPERTIES>\r\n";
    }

    juce::String value (const juce::String& name, const juce::String& text)
    {
        // Name and text go in unescaped, so any markup in them stays markup, as the self-referring
        // entity case needs.
        return "<VALUE name=\"" + name + "\" val=\"" + text + "\"/>";
    }

    // The framework's compressed form around any inflated content.
    juce::MemoryBlock compressedForm (const std::function<void (juce::OutputStream&)>& writeContent)
    {
        juce::MemoryOutputStream out;
        // A four-byte marker precedes the compressed stream; the garbage case sets its first byte
        // to 'x' so it matches no form's marker.
        out.write ("CPRP", 4);
        {
            // The inner scope destroys the compressor, flushing its last block into out before the
            // memory block is taken.
            juce::GZIPCompressorOutputStream packed (out, 1);
            writeContent (packed);
        }
        return out.getMemoryBlock();
    }

    std::unique_ptr<juce::PropertiesFile> frameworkFile (const juce::File& file, juce::PropertiesFile::StorageFormat format)
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = format;
        // A negative delay means the framework writes only when save() is called, so each write
        // happens at a known point.
        options.millisecondsBeforeSaving = -1;
        return std::make_unique<juce::PropertiesFile> (file, options);
    }
}

// The framework's own files read the same here, and a file written here is
// what the framework writes, byte for byte.
TEST (StoredPropertiesFile, ReadsAndWritesTheFrameworksForms)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("MRV-II.settings");

    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "default");

    // The same path is overwritten in each of the three storage forms, and each form is read back
    // by StoredPropertiesFile.
    for (const auto format : { juce::PropertiesFile::storeAsXML, juce::PropertiesFile::storeAsBinary,
                               juce::PropertiesFile::storeAsCompressedBinary })
    {
        // The int cast makes a failure name the form that was being read.
        SCOPED_TRACE ((int) format);
        {
            // Scoped so the framework's object is gone before ours opens the same path.
            auto written = frameworkFile (file, format);
            written->setValue ("WindowBounds", "10 20 300 400");
            written->setValue ("audioSetup", &setup);
            // Ampersand, angle brackets, both quotes and a newline check that escaping round-trips
            // exactly.
            written->setValue ("filterState", "VC2!&<>\"'\nline");
            written->setValue ("shouldMuteInput", true);
            ASSERT_TRUE (written->save());
        }

        StoredPropertiesFile settings (file, -1);
        EXPECT_EQ (settings.getValue ("WindowBounds"), "10 20 300 400");
        EXPECT_EQ (settings.getValue ("filterState"), "VC2!&<>\"'\nline");
        EXPECT_TRUE (settings.getBoolValue ("shouldMuteInput"));
        ASSERT_NE (settings.getXmlValue ("audioSetup"), nullptr);
        EXPECT_TRUE (settings.getXmlValue ("audioSetup")->isEquivalentTo (&setup, false));
        // No report lines means the file was read without any problem.
        EXPECT_TRUE (settings.reports.getLines().isEmpty());
    }

    // Keys set in the same order are written in that order by both.
    const auto ours = scratch.getFolder().getChildFile ("ours.settings");
    const auto theirs = scratch.getFolder().getChildFile ("theirs.settings");
    {
        StoredPropertiesFile settings (ours, -1);
        auto frameworks = frameworkFile (theirs, juce::PropertiesFile::storeAsXML);

        // One fill for both objects, so both receive the keys in the same order and their files
        // can be compared byte for byte below.
        const auto fill = [&setup] (juce::PropertySet& target)
        {
            target.setValue ("WindowBounds", "10 20 300 400");
            target.setValue ("audioSetup", &setup);
            target.setValue ("filterState", "a & b");
        };

        fill (settings);
        fill (*frameworks);

        ASSERT_TRUE (settings.save());
        ASSERT_TRUE (frameworks->save());
    }
    EXPECT_EQ (contentOf (ours), contentOf (theirs));
    // The framework reads our file and unescapes the ampersand back to "a & b".
    EXPECT_EQ (frameworkFile (ours, juce::PropertiesFile::storeAsXML)->getValue ("filterState"), "a & b");
}

// Every kind of damage: nothing crashes or hangs, the file is kept aside
// byte for byte, the event is reported, and the next save writes a fresh file.
TEST (StoredPropertiesFile, ADamagedFileIsKeptAsideAndReported)
{
    // Two well-formed values; the first case keeps only the first half of this text.
    const auto good = propertiesText (value ("WindowBounds", "10 20 300 400") + value ("shouldMuteInput", "1"));

    juce::MemoryBlock garbage (4096);
    // Seed 15 gives the same 4096 bytes on every run.
    juce::Random (15).fillBitsRandomly (garbage.getData(), garbage.getSize());
    garbage[0] = 'x'; // no form's marker

    // Description for the trace, exact file bytes, and a phrase the single report line must
    // contain.
    struct Case { const char* what; juce::MemoryBlock bytes; const char* problem; };
    const Case cases[] = {
        { "cut off halfway", textBytes (good.substring (0, good.length() / 2)), "not well-formed XML" },
        { "garbage", garbage, "not well-formed XML" },
        { "100,000 levels deep",
          textBytes ("<PROPERTIES>" + juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000) + "</PROPERTIES>"),
          "nested deeper" },
        { "self-referring entity",
          textBytes ("<!DOCTYPE PROPERTIES [<!ENTITY a \"&a;&a;\">]><PROPERTIES>" + value ("x", "&a;") + "</PROPERTIES>"),
          "document type declaration" },
        { "processing instruction and text",
          textBytes ("<PROPERTIES>" + value ("x", "1") + "<?pi?>text</PROPERTIES>"), "processing instruction" },
        { "another program's document", textBytes ("<PLAYLIST/>"), "not a settings file" },
        { "far larger than any settings file",
          textBytes (propertiesText (value ("filterState", juce::String::repeatedString ("A", (int) StoredPropertiesFile::maximumFileBytes)))),
          "larger than any file of its kind" },
        { "a compressed file that unpacks to 1 GiB",
          compressedForm ([] (juce::OutputStream& out)
          {
              // Each pass writes 1 MiB of zeros, and 1024 passes inflate to 1 GiB, while zeros
              // compress to a small file on disk.
              const juce::HeapBlock<char> zeros (1 << 20, true);
              for (int megabyte = 0; megabyte < 1024; ++megabyte)
                  out.write (zeros, 1 << 20);
          }),
          "unpacks to more than any settings file" },
        { "binary form with broken text", compressedForm ([] (juce::OutputStream& out)
          {
              // An int of 1, then six bytes: "key", a null, then 0xff and 0xfe, bytes that never
              // occur in valid UTF-8.
              out.writeInt (1);
              out.write ("key\0\xff\xfe", 6);
          }),
          "not valid UTF-8" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh folder per case, so each case's aside copy takes the plain ".unreadable" name.
        ScratchFolder scratch;
        const auto file = scratch.getFolder().getChildFile ("MRV-II.settings");
        const auto aside = scratch.getFolder().getChildFile ("MRV-II.settings.unreadable");
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        {
            StoredPropertiesFile settings (file, -1);
            EXPECT_EQ (settings.getAllProperties().size(), 0);
            EXPECT_FALSE (file.exists());
            // The constructor loaded nothing and moved the file aside, so the original path is
            // empty and the copy matches the input exactly.
            EXPECT_EQ (contentOf (aside), c.bytes);

            const auto lines = settings.reports.getLines();
            ASSERT_EQ (lines.size(), 1);
            // The line begins with the file name, names the problem and names the aside copy.
            EXPECT_TRUE (lines[0].startsWith ("MRV-II.settings: ")) << lines[0];
            EXPECT_TRUE (lines[0].contains (c.problem)) << lines[0];
            EXPECT_TRUE (lines[0].contains ("kept as MRV-II.settings.unreadable")) << lines[0];

            // No explicit save: leaving the scope must still write this value, because the next
            // instance reads it.
            settings.setValue ("WindowBounds", "1 2 3 4");
        }

        // The fresh file, and the next start reads it without a word.
        StoredPropertiesFile next (file, -1);
        EXPECT_EQ (next.getValue ("WindowBounds"), "1 2 3 4");
        EXPECT_TRUE (next.reports.getLines().isEmpty());
        // Writing the fresh file leaves the aside copy untouched.
        EXPECT_EQ (contentOf (aside), c.bytes) << "the kept copy stays";
    }
}

// A zero-byte file counts as damage, and aside names grow a suffix rather than replace an earlier
// copy.
TEST (StoredPropertiesFile, AnEmptyFileIsReportedAndAnEarlierCopyIsNeverOverwritten)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("MRV-II.globals");

    ASSERT_TRUE (file.create().wasOk());
    {
        StoredPropertiesFile settings (file, -1);
        EXPECT_TRUE (settings.reports.getLines()[0].contains ("empty (0 bytes)"));
    }
    // A well-formed file is now at the path, though no value was ever set.
    EXPECT_NE (StoredFiles::parseXmlFile (file), nullptr) << "a fresh file took its place";

    // Two damaged files in a row: the second copy goes beside the first.
    for (const char* damaged : { "<PROPERTIES><VALUE", "not a settings file" })
    {
        ASSERT_TRUE (file.replaceWithText (damaged));
        // Each round's instance moves the damaged text aside, then writes a fresh file when it
        // leaves scope.
        StoredPropertiesFile settings (file, -1);
    }
    EXPECT_EQ (scratch.getFolder().getChildFile ("MRV-II.globals.unreadable").loadFileAsString(), "<PROPERTIES><VALUE");
    // The second copy takes "-2" because ".unreadable" already exists.
    EXPECT_EQ (scratch.getFolder().getChildFile ("MRV-II.globals.unreadable-2").loadFileAsString(), "not a settings file");
}

// Far more keys than any real file: read in one pass (quadratic in the
// framework's reader; the bench has the figures), the last of a repeated key winning.
TEST (StoredPropertiesFile, ReadsFortyThousandKeys)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("MRV-II.globals");

    // 40,000 distinct keys plus a second "key7" at the end, so the count stays 40,000 and the
    // later value wins.
    constexpr int numKeys = 40000;
    juce::MemoryOutputStream values;
    for (int i = 0; i < numKeys; ++i)
        values << value ("key" + juce::String (i), juce::String (i));
    values << value ("key7", "repeated");
    ASSERT_TRUE (file.replaceWithText (propertiesText (values.toString())));

    StoredPropertiesFile settings (file, -1);
    EXPECT_EQ (settings.getAllProperties().size(), numKeys);
    EXPECT_EQ (settings.getValue ("key0"), "0");
    // The repeat is the last element, so "repeated" replaces "7".
    EXPECT_EQ (settings.getValue ("key7"), "repeated");
    EXPECT_EQ (settings.getValue ("key39999"), "39999");
    EXPECT_TRUE (settings.reports.getLines().isEmpty());
}

// A file the user's permissions keep us from reading holds the user's
// settings: it is reported and never written over, changes or not.
TEST (StoredPropertiesFile, AFileThatCannotBeOpenedIsNeverWrittenOver)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("MRV-II.settings");
    const auto stored = propertiesText (value ("WindowBounds", "10 20 300 400"));
    ASSERT_TRUE (file.replaceWithText (stored));

    {
        UnreadableFile locked (file);
        // If the lock has no effect on this process, the test cannot check anything, so it skips.
        if (! locked.isUnreadable())
            GTEST_SKIP() << "this process reads files whatever their permissions";

        StoredPropertiesFile settings (file, 0);
        // A file that could not be opened makes the instance write-protected rather than treat the
        // file as damaged.
        EXPECT_TRUE (settings.isWriteProtected());
        EXPECT_EQ (settings.reports.getLines().size(), 1);
        EXPECT_TRUE (settings.reports.getLines()[0].contains ("could not be opened")) << settings.reports.getLines()[0];
        EXPECT_TRUE (settings.reports.getLines()[0].contains ("not written over"));

        settings.setValue ("WindowBounds", "1 2 3 4");
        // With changes pending, save still refuses; reload fails too, and neither adds a report.
        EXPECT_FALSE (settings.save());
        EXPECT_FALSE (settings.reload());
        EXPECT_EQ (settings.reports.getLines().size(), 1) << "reported once";
    }

    EXPECT_EQ (file.loadFileAsString(), stored);
    // Only the original file remains: no aside copy was made.
    EXPECT_EQ (scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);
}

// A value each instance writes whole: an instance about to write its own
// over another's hands both to the key's merge, and writes what it gives;
// a value as the file holds it needs none. isKeptInFile follows.
TEST (StoredPropertiesFile, AWholeValueWrittenOverAnothersIsMergedFirst)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("MRV-II.settings");
    ASSERT_TRUE (file.replaceWithText (propertiesText (value ("state", "start"))));

    // Both instances read "start" at construction.
    StoredPropertiesFile first (file, -1), second (file, -1);
    juce::StringArray merged;
    // Records the arguments as "file|held" and returns held + "+" + file; for file "A" and held
    // "B" that is "B+A".
    const auto mergeBoth = [&merged] (const juce::String& inFile, const juce::String& held)
    {
        merged.add (inFile + "|" + held);
        return held + "+" + inFile;
    };
    // Only the second instance merges; the first writes plainly.
    second.setMerge ("state", mergeBoth);

    first.setValue ("state", "A");
    ASSERT_TRUE (first.save());

    second.setValue ("state", "B");
    // "B" is not what the file holds, so the value is not kept in the file.
    EXPECT_FALSE (second.isKeptInFile ("state"));
    // On saving, second finds "A" where it read "start", calls the merge with ("A", "B"), then
    // writes and holds "B+A".
    ASSERT_TRUE (second.save());
    EXPECT_EQ (merged, juce::StringArray ("A|B"));
    EXPECT_EQ (second.getValue ("state"), "B+A");
    EXPECT_TRUE (second.isKeptInFile ("state"));
    EXPECT_TRUE (second.getSaveProblem().isEmpty());

    ASSERT_TRUE (first.reload());
    // After reload the first instance sees the merged value.
    EXPECT_EQ (first.getValue ("state"), "B+A");

    // Its own value in the file, or the file's value held: nothing to merge.
    second.setValue ("other", "1");
    // "state" now matches the file, so saving a new key calls no merge and the list keeps its
    // single entry.
    ASSERT_TRUE (second.save());
    EXPECT_EQ (merged.size(), 1);
}
