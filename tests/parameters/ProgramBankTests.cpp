#include "parameters/BankTextReader.h"
#include "parameters/BankTextWriter.h"
#include "parameters/NamedResources.h"
#include "parameters/ProgramBank.h"
#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "parameters/V1ProgramFormat.h"
#include "platform/FileLock.h"
#include "support/FileSizeLimit.h"
#include "support/LockFileRemover.h"
#include "support/ProgramBankWorkerProcess.h"
#include "support/ScratchFolder.h"
#include "support/SmallDisk.h"
#include "support/StoredFileCases.h"
#include "support/StrictXmlReader.h"
#include "support/TestParameterHost.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <thread>
#include <sys/stat.h>

namespace
{
    juce::String program (int id, const juce::String& name, const juce::String& parameters = {},
                          const juce::String& extraAttributes = " Favorite=\"0\" ProgramChange=\"-1\"")
    {
        return "<Program ID=\"" + juce::String (id) + "\" Name=\"" + name + "\" Description=\"\"" + extraAttributes + ">"
             + parameters + "</Program>";
    }

    juce::String bank (const juce::String& programs) { return "<?xml version=\"1.0\"?>\n<MRVII>" + programs + "</MRVII>"; }

    juce::String parameter (const char* id, const char* value)
    {
        return juce::String ("<Parameter ID=\"") + id + "\" Value=\"" + value + "\"/>";
    }

    juce::String programsWithIds (std::initializer_list<int> ids)
    {
        juce::String text;
        for (auto id : ids)
            text += program (id, "P" + juce::String (id), parameter ("sld_Volume", "0.5"));
        return text;
    }

    juce::String factoryText()
    {
        int size = 0;
        const auto* data = getNamedResource ("MRVII_FactoryBank_xml", size);
        return size > 0 ? juce::String::fromUTF8 (data, size - 1) : juce::String();
    }

    struct BankFixture
    {
        explicit BankFixture (const juce::String& initialBankText = {})
        {
            if (initialBankText.isNotEmpty())
                writeTextFile (bankFile(), initialBankText);

            bank = std::make_unique<ProgramBank> (scratch.getPath(), "MRV-II", host.getParameters());
        }

        juce::File bankFile() const { return scratch.getFolder().getChildFile ("MRVII.programs"); }
        juce::String bankText() const { return bankFile().loadFileAsString(); }
        juce::String backupText() const { return scratch.getFolder().getChildFile ("MRVII.programs.bak").loadFileAsString(); }

        juce::Array<int> ids() const
        {
            juce::Array<int> result;
            for (const auto& entry : bank->getPrograms())
                result.add (entry.programID);
            return result;
        }

        ScratchFolder scratch;
        TestParameterHost host;
        std::unique_ptr<ProgramBank> bank;
    };

    // A file of another kind without a copy to fall back on: the list stays
    // empty, as a bank that cannot be read leaves it.
    void emptyTheList (BankFixture& fixture)
    {
        fixture.bank->getBackupFile().deleteFile();
        writeTextFile (fixture.bankFile(), "<?xml version=\"1.0\"?>\n<Playlist/>");
        fixture.bank->loadBank();
    }
}

//==============================================================================
TEST (ProgramBank, FirstStartSetsUpTheFactoryBank)
{
    BankFixture fixture;
    const auto& programs = fixture.bank->getPrograms();

    ASSERT_EQ (programs.size(), 100);
    EXPECT_EQ (fixture.ids().getFirst(), 0);
    EXPECT_EQ (fixture.ids().getLast(), 99);
    EXPECT_EQ (fixture.bank->getCurrentProgramIndex(), -1);
    EXPECT_EQ (fixture.bank->getProgramName (0), fixture.bank->getFactoryProgramNames()[0]);

    // The factory text is already in the writer's form: rewriting it changes
    // nothing but the final zero byte, which only the ".bak" copy keeps.
    const auto factory = factoryText();
    EXPECT_EQ (fixture.bankText(), factory);
    const auto backup = fixture.scratch.getFolder().getChildFile ("MRVII.programs.bak");
    EXPECT_EQ (backup.getSize(), (juce::int64) factory.getNumBytesAsUTF8() + 1);
    EXPECT_FALSE (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable").exists());

    // A bank already in the written form is not written again by a load.
    const auto anHourAgo = juce::Time::getCurrentTime() - juce::RelativeTime::hours (1);
    ASSERT_TRUE (fixture.bankFile().setLastModificationTime (anHourAgo));
    ASSERT_TRUE (fixture.bank->loadBank());
    EXPECT_EQ (fixture.bankFile().getLastModificationTime().toMilliseconds() / 1000, anHourAgo.toMilliseconds() / 1000);
    EXPECT_EQ (fixture.backupText(), fixture.bankText());
}

TEST (ProgramBank, WritesTheBankAndExchangeTextsByteForByte)
{
    BankFixture fixture (bank (
        "<Program ID=\"7\" Name=\"Jazz Trio\" Description=\"Small group comping\" Favorite=\"yes\" ProgramChange=\"5\">"
        "<Parameter ID=\"sld_Volume\" Value=\"0.78000003099441528\"/>"
        "<Parameter ID=\"sld_db_up_b1\" Value=\"1\"/>"
        "<Parameter ID=\"btn_TabPercussion\" Value=\"0\" ValueString=\"on\"/>"
        "</Program>"));

    EXPECT_EQ (fixture.bankText(),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<MRVII>\r\n"
               "  <Program ID=\"7\" Name=\"Jazz Trio\" Description=\"Small group comping\" Favorite=\"1\"\r\n"
               "           ProgramChange=\"5\">\r\n"
               "    <Parameter ID=\"sld_Volume\" Value=\"0.7800000309944153\"/>\r\n"
               "    <Parameter ID=\"sld_db_up_b1\" Value=\"1.0\"/>\r\n"
               "    <Parameter ID=\"btn_TabPercussion\" Value=\"0.0\" ValueString=\"on\"/>\r\n"
               "  </Program>\r\n"
               "</MRVII>\r\n");

    EXPECT_EQ (fixture.bank->getProgramAsXml (0),
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "\r\n"
               "<MRVII>\r\n"
               "  <Program ID=\"0\" Name=\"Jazz Trio\" Description=\"Small group comping\" Favorite=\"1\"\r\n"
               "           ProgramChange=\"5\" ProgramIndex=\"-1\">\r\n"
               "    <Parameter ID=\"sld_Volume\" Value=\"0.7800000309944153\"/>\r\n"
               "    <Parameter ID=\"sld_db_up_b1\" Value=\"1.0\"/>\r\n"
               "    <Parameter ID=\"btn_TabPercussion\" Value=\"0.0\" ValueString=\"on\"/>\r\n"
               "  </Program>\r\n"
               "</MRVII>\r\n");

    // An index outside the list exports the fresh entry.
    EXPECT_TRUE (fixture.bank->getProgramAsXml (5).contains ("<Program ID=\"0\" Name=\"\" Description=\"\" Favorite=\"0\" ProgramChange=\"0\""));
    EXPECT_EQ (fixture.bank->getBankAsXmlText(), fixture.bankText());
}

TEST (ProgramBank, LoadsSortedWithTheReadersDefaults)
{
    BankFixture fixture ("<mrvii>"
                         + program (5, "Five", parameter ("sld_Volume", "0.1") + parameter ("sld_Bass", "0.2")
                                                 + "<Other ID=\"sld_Mid\" Value=\"0.3\"/>"
                                                 + parameter ("sld_Volume", "0.4"))
                         + "<program ID=\"1\" Name=\"lower-case tag\"/>"
                         + "<Program ID=\"2\" Name=\"Two\"/>"
                         + program (9, "Nine")
                         + "</mrvii>");

    ASSERT_EQ (fixture.ids(), juce::Array<int> ({ 2, 5, 9 }));
    const auto two = fixture.bank->getPrograms()[0];
    EXPECT_EQ (two.programChange, 0) << "a missing ProgramChange reads 0, not -1";
    EXPECT_FALSE (two.favorite);
    EXPECT_EQ (two.description, "");

    // The repeated sld_Volume keeps its later value, moved to the end.
    const auto five = fixture.bank->getPrograms()[1];
    EXPECT_EQ (five.name, "Five");
    ASSERT_EQ (five.parameters.size(), 2);
    EXPECT_EQ (five.parameters[0].parameterID, "sld_Bass");
    EXPECT_EQ (five.parameters[1].parameterID, "sld_Volume");
    EXPECT_FLOAT_EQ (five.parameters[1].defaultValue, 0.4f);

    // The load rewrote the file in ID order under the canonical root.
    EXPECT_TRUE (fixture.bankText().contains ("<MRVII>"));
    EXPECT_LT (fixture.bankText().indexOf ("Name=\"Two\""), fixture.bankText().indexOf ("Name=\"Five\""));
    EXPECT_FALSE (fixture.bankText().contains ("lower-case tag"));
}

// The ".bak" copy: the file as a load found it before rewriting it, then the
// bank as each edit left it, so that a bank damaged later comes back whole.
TEST (ProgramBank, TheBackupKeepsTheFileAsLoadedThenFollowsEachEdit)
{
    const auto original = bank (programsWithIds ({ 1, 0 }));
    BankFixture fixture (original);
    EXPECT_EQ (fixture.backupText(), original);
    EXPECT_NE (fixture.bankText(), original) << "rewritten in ID order";

    ASSERT_TRUE (fixture.bank->setProgramAttribute (1, "Name", "Renamed"));
    EXPECT_TRUE (fixture.bankText().contains ("Renamed"));
    EXPECT_EQ (fixture.backupText(), fixture.bankText());
}

TEST (ProgramBank, FailedWritesLeaveTheBankAndReportFailure)
{
    BankFixture fixture (bank (programsWithIds ({ 0 })));
    const auto before = fixture.bankText();

    // A bank well past what the limit lets through, made before it.
    const auto large = fixture.scratch.getFolder().getChildFile ("large.xml");
    {
        juce::String programs;
        for (int id = 0; id < 40; ++id)
            programs += program (id, "Extra " + juce::String (id), juce::String::repeatedString (parameter ("sld_Volume", "0.5"), 20));
        ASSERT_TRUE (writeTextFile (large, bank (programs)));
    }

    {
        const FileSizeLimit limit ((rlim_t) before.getNumBytesAsUTF8() * 4);
        const auto imported = fixture.bank->importBankFile (large);
        EXPECT_EQ (imported.refusal, ProgramBank::EditOutcome::Refusal::writeFailed);
        EXPECT_EQ (imported.reason, "There was an error trying to save the Program Bank file. MRVII.programs could not be "
                                    "written: the file would be larger than this system lets it grow.");
        EXPECT_EQ (fixture.bank->getPrograms().size(), 1) << "the list stays as it was";

        // A store that does not fit fails too, and says so.
        EXPECT_FALSE (fixture.bank->storeCurrentAsProgram ("Too big"));
        EXPECT_FALSE (fixture.bank->setProgramAttribute (0, "Description", juce::String::repeatedString ("x", 5000)));
    }

    EXPECT_EQ (fixture.bankText(), before);
    ASSERT_TRUE (large.deleteFile());
    EXPECT_EQ (fixture.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 3) << "bank, copy and lock file, no leftovers";

    // A directory in the bank file's place: nothing can be written.
    ScratchFolder blockedFolder;
    blockedFolder.getFolder().getChildFile ("MRVII.programs").createDirectory();
    TestParameterHost host;
    ProgramBank blocked (blockedFolder.getPath(), "MRV-II", host.getParameters());
    EXPECT_TRUE (blocked.getPrograms().isEmpty());
    EXPECT_FALSE (blocked.storeCurrentAsProgram ("X"));
    EXPECT_FALSE (blocked.applyProgram (0));
    EXPECT_EQ (blocked.getProgramName (0), "PROGRAMS NOT LOADED!");
}

TEST (ProgramBank, ForeignDocumentsEndTheLoadAndAreKept)
{
    const juce::String foreign = "<?xml version=\"1.0\"?>\n<Playlist><Program ID=\"0\" Name=\"Song\"/></Playlist>";
    BankFixture fixture (foreign);

    // The constructor's load stops (false, no endless store and load) and the
    // factory bank takes over; the foreign file is kept beside it.
    EXPECT_EQ (fixture.bank->getPrograms().size(), 100);
    EXPECT_EQ (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable").loadFileAsString(), foreign);

    // Without a ".bak" copy to fall back on, a foreign document is left alone.
    ASSERT_TRUE (fixture.bank->getBackupFile().deleteFile());
    writeTextFile (fixture.bankFile(), foreign);
    EXPECT_FALSE (fixture.bank->loadBank());
    EXPECT_TRUE (fixture.bank->getPrograms().isEmpty());
    EXPECT_FALSE (fixture.bank->storeCurrentAsProgram ("Mine"));
    EXPECT_EQ (fixture.bankText(), foreign) << "nothing is added to a document of another kind";

    // Text that is not XML is replaced by the live values as "DEFAULT PROGRAM", after being kept.
    writeTextFile (fixture.bankFile(), "<MRVII><Program");
    EXPECT_FALSE (fixture.bank->loadBank());
    ASSERT_EQ (fixture.bank->getPrograms().size(), 1);
    EXPECT_EQ (fixture.bank->getProgramName (0), "DEFAULT PROGRAM");
    EXPECT_EQ (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable").loadFileAsString(), foreign);
    EXPECT_EQ (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable-2").loadFileAsString(), "<MRVII><Program");
}

// A bank damaged at the next start (a power cut during a write elsewhere, a
// disk error): the user's programs come back from the ".bak" copy, which is
// never overwritten, and the damaged file is kept.
TEST (ProgramBank, AnUnusableBankGivesWayToItsBackup)
{
    const auto users = bank (programsWithIds ({ 3, 5, 8 }));

    juce::MemoryBlock garbage (2048);
    juce::Random (7).fillBitsRandomly (garbage.getData(), garbage.getSize());
    const auto half = users.substring (0, users.length() / 2);

    // Damage the parser does not see: a text cut inside a closing tag parses
    // as a complete document holding the programs before the cut, and the
    // parser stops reading where the root closes.
    const auto cutInClosingTag = users.substring (0, users.indexOf ("</Program>") + 6);
    const auto olderTail = users + "<Program ID=\"9\" Name=\"P9\"/></MRVII>";
    const auto blockOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };

    struct Case { const char* what; juce::MemoryBlock bytes; bool missing; const char* problem; };
    const Case cases[] = {
        { "0 bytes", {}, false, "empty (0 bytes)" },
        { "cut off halfway", blockOf (half), false, "not well-formed XML" },
        { "garbage", garbage, false, "not well-formed XML" },
        { "another program's document", { "<Playlist/>", 11 }, false, "not a program bank" },
        { "missing", {}, true, "missing" },
        { "only its root", blockOf ("<MRVII/>"), false, "holds no program" },
        { "a root without a program", blockOf ("<?xml version=\"1.0\"?>\n<MRVII>\n  <Other/>\n</MRVII>\n"), false,
          "holds no program" },
        { "cut inside a closing tag", blockOf (cutInClosingTag), false, "cut short" },
        { "an older file's tail after its root", blockOf (olderTail), false, "after the end" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::MemoryBlock backup, stored;
        ScratchFolder scratch;
        const auto folder = scratch.getFolder();
        const auto bankFile = folder.getChildFile ("MRVII.programs");
        {
            // The user's bank, stored once: the load leaves its ".bak" copy.
            writeTextFile (bankFile, users);
            TestParameterHost host;
            ProgramBank first (scratch.getPath(), "MRV-II", host.getParameters());
            ASSERT_TRUE (folder.getChildFile ("MRVII.programs.bak").loadFileAsData (backup));
            ASSERT_TRUE (bankFile.loadFileAsData (stored));
        }

        if (c.missing)
            ASSERT_TRUE (bankFile.deleteFile());
        else
            ASSERT_TRUE (StoredFiles::replaceWithData (bankFile, c.bytes.getData(), c.bytes.getSize()));

        TestParameterHost host;
        ProgramBank restarted (scratch.getPath(), "MRV-II", host.getParameters());

        juce::Array<int> ids;
        for (const auto& entry : restarted.getPrograms())
            ids.add (entry.programID);
        EXPECT_EQ (ids, juce::Array<int> ({ 3, 5, 8 }));

        juce::MemoryBlock bankNow, backupNow;
        bankFile.loadFileAsData (bankNow);
        folder.getChildFile ("MRVII.programs.bak").loadFileAsData (backupNow);
        EXPECT_EQ (bankNow, stored);
        EXPECT_EQ (backupNow, backup);

        const auto kept = folder.getChildFile ("MRVII.programs.unreadable");
        if (c.bytes.isEmpty())
        {
            EXPECT_FALSE (kept.exists());
        }
        else
        {
            juce::MemoryBlock keptBytes;
            kept.loadFileAsData (keptBytes);
            EXPECT_EQ (keptBytes, c.bytes);
        }

        const auto lines = restarted.fileReports.getLines();
        ASSERT_EQ (lines.size(), 1);
        EXPECT_TRUE (lines[0].startsWith ("MRVII.programs: ")) << lines[0];
        EXPECT_TRUE (lines[0].contains (c.problem)) << lines[0];
        EXPECT_TRUE (lines[0].contains ("loaded from MRVII.programs.bak")) << lines[0];
    }
}

TEST (ProgramBank, WithBothFilesDamagedEachIsKeptBeforeTheFactoryBankTakesOver)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    writeTextFile (folder.getChildFile ("MRVII.programs"), "<MRVII><Program ID=\"1\"");
    writeTextFile (folder.getChildFile ("MRVII.programs.bak"), "<MRVII><Prog");

    TestParameterHost host;
    ProgramBank bank (scratch.getPath(), "MRV-II", host.getParameters());
    EXPECT_EQ (bank.getPrograms().size(), 100);
    EXPECT_EQ (folder.getChildFile ("MRVII.programs.unreadable").loadFileAsString(), "<MRVII><Program ID=\"1\"");
    EXPECT_EQ (folder.getChildFile ("MRVII.programs.bak.unreadable").loadFileAsString(), "<MRVII><Prog");
    EXPECT_EQ (bank.fileReports.getLines().size(), 2);
}

// A bank the user's permissions keep us from reading: neither it nor its
// copy is touched, and no factory bank takes its place; the copy's programs
// are shown read-only.
TEST (ProgramBank, ABankThatCannotBeOpenedIsLeftAlone)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
    const auto stored = fixture.bankText();
    const auto backup = fixture.backupText();
    fixture.bank.reset();

    {
        UnreadableFile locked (fixture.bankFile());
        if (! locked.isUnreadable())
            GTEST_SKIP() << "this process reads files whatever their permissions";

        TestParameterHost host;
        ProgramBank blocked (fixture.scratch.getPath(), "MRV-II", host.getParameters());
        EXPECT_EQ (blocked.getNumPrograms(), 2);
        EXPECT_TRUE (blocked.isReadOnly());
        EXPECT_FALSE (blocked.storeCurrentAsProgram ("Mine"));
        EXPECT_FALSE (blocked.restoreFactoryBank());
        EXPECT_FALSE (blocked.loadBank());

        const auto lines = blocked.fileReports.getLines();
        ASSERT_EQ (lines.size(), 1);
        EXPECT_TRUE (lines[0].contains ("could not be opened")) << lines[0];
    }

    EXPECT_EQ (fixture.bankText(), stored);
    EXPECT_EQ (fixture.backupText(), backup);
    EXPECT_EQ (fixture.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles), 3) << "bank, copy and lock file";
}

// A bank damaged after it was read (by another program, a disk error) meets
// a store: the damaged file is kept and its ".bak" copy comes back before the
// program is stored into it; the damage never becomes the copy.
TEST (ProgramBank, AStoreIntoABankDamagedSinceItWasReadKeepsEveryProgram)
{
    BankFixture fixture (bank (programsWithIds ({ 3, 5, 8 })));
    const auto stored = fixture.bankText();

    const auto cut = stored.substring (0, stored.indexOf ("</Program>") + 6);
    ASSERT_TRUE (writeTextFile (fixture.bankFile(), cut));

    ASSERT_EQ (fixture.bank->storeCurrentAsProgram ("New").index, 3);
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 3, 5, 8, 9 }));
    EXPECT_EQ (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable").loadFileAsString(), cut);
    EXPECT_EQ (fixture.backupText(), fixture.bankText()) << "the copy is the bank as the store's load found it";

    // An empty bank in the file is no bank either: the copy stays.
    ASSERT_TRUE (writeTextFile (fixture.bankFile(), "<MRVII/>"));
    EXPECT_TRUE (fixture.bank->loadBank());
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 3, 5, 8, 9 }));
    EXPECT_TRUE (StoredFiles::parseXml (fixture.backupText())->getNumChildElements() == 4);
}

// Deleting the last program writes the default program in the same write:
// at no moment does the file hold a bank without programs.
TEST (ProgramBank, DeletingTheLastProgramNeverLeavesAnEmptyBankBehind)
{
    BankFixture fixture (bank (program (3, "Only", parameter ("sld_Volume", "0.9"))));
    ASSERT_TRUE (fixture.bank->deleteProgram (0));

    EXPECT_TRUE (fixture.bank->fileReports.getLines().isEmpty()) << fixture.bank->fileReports.getLines().joinIntoString ("\n");
    EXPECT_FALSE (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable").exists());
    EXPECT_EQ (fixture.bank->getProgramName (0), "DEFAULT PROGRAM");
}

// After a kill during a write, its hidden temporary files stay beside the
// bank; the next start removes ours and leaves everything else.
TEST (ProgramBank, RemovesTemporaryFilesLeftByAnInterruptedWriteAtStart)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
    fixture.bank.reset();
    const auto folder = fixture.scratch.getFolder();

    const char* const leftovers[] = { ".MRVII_temp3f2a91c0.programs", ".MRVII.programs_temp77e1.bak",
                                      ".MRVII.programs_temp12ab.unreadable" };
    const char* const others[] = { ".MRV-II_temp3f2a91c0.globals", "MRVII_temp3f2a91c0.programs", "notes.txt" };

    for (const auto* name : leftovers)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText (fixture.bankText()));

    for (const auto* name : others)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("not ours to remove"));

    fixture.bank = std::make_unique<ProgramBank> (fixture.scratch.getPath(), "MRV-II", fixture.host.getParameters());
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1 }));

    for (const auto* name : leftovers)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;

    for (const auto* name : others)
        EXPECT_TRUE (folder.getChildFile (name).exists()) << name;
}

// A ".bak" copy whose permissions the user took away is the user's: it is
// never replaced, and that is reported once; the bank itself still changes.
// So with a named pipe in its place, which is never opened either.
TEST (ProgramBank, ABackupTheUserMadeUnreadableIsNeverReplaced)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
    const auto backupFile = fixture.bank->getBackupFile();
    juce::MemoryBlock backupBefore;
    ASSERT_TRUE (backupFile.loadFileAsData (backupBefore));

    {
        UnreadableFile locked (backupFile);
        ASSERT_TRUE (fixture.bank->storeCurrentAsProgram ("New"));
        ASSERT_TRUE (fixture.bank->storeCurrentAsProgram ("Newer"));
        ASSERT_TRUE (fixture.bank->setProgramAttribute (0, "Name", "Renamed"));

        struct stat status {};
        ASSERT_EQ (::stat (backupFile.getFullPathName().toRawUTF8(), &status), 0);
        EXPECT_EQ (status.st_mode & 07777, 0u) << "still the user's mode";
    }

    juce::MemoryBlock backupAfter;
    ASSERT_TRUE (backupFile.loadFileAsData (backupAfter));
    EXPECT_EQ (backupAfter, backupBefore);
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1, 2, 3 }));
    EXPECT_EQ (fixture.bank->getProgramName (0), "Renamed");

    const auto lines = fixture.bank->fileReports.getLines();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].startsWith ("MRVII.programs.bak: ")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("not written over")) << lines[0];

    fixture.bank.reset();
    ASSERT_TRUE (backupFile.deleteFile());
    const storedFileCases::NamedPipe pipe (backupFile);
    ASSERT_TRUE (pipe.wasMade());

    ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
    {
        TestParameterHost host;
        ProgramBank restarted (fixture.scratch.getPath(), "MRV-II", host.getParameters());
        EXPECT_EQ (restarted.getNumPrograms(), 4);
        EXPECT_TRUE (restarted.storeCurrentAsProgram ("Beside a pipe"));
        EXPECT_EQ (restarted.getNumPrograms(), 5);

        const auto reported = restarted.fileReports.getLines();
        ASSERT_EQ (reported.size(), 1) << reported.joinIntoString ("\n");
        EXPECT_TRUE (reported[0].startsWith ("MRVII.programs.bak: not a regular file (a named pipe); left as it is and not written over"))
            << reported[0];
    }, [&] { pipe.release(); }));

    EXPECT_TRUE (pipe.isStillThere());
}

TEST (ProgramBank, ImportReplacesTheBankOnlyWithABank)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1, 2 })));
    const auto source = fixture.scratch.getFolder().getChildFile ("import.xml");

    const juce::String notABank[] = {
        "<?xml version=\"1.0\"?><Other><Program ID=\"0\" Name=\"X\"/></Other>",
        "<MRVII><Something/><Program ID=\"0\" Name=\"X\"/></MRVII>",
        "<MRVII/>",
        "plain text",
    };

    const auto bankBefore = fixture.bankText();
    const auto backupBefore = fixture.backupText();

    for (const auto& text : notABank)
    {
        writeTextFile (source, text);
        const auto refused = fixture.bank->importBankFile (source);
        EXPECT_EQ (refused.refusal, ProgramBank::EditOutcome::Refusal::notABank) << text;
        EXPECT_TRUE (refused.reason.isNotEmpty()) << text;
        EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1, 2 })) << text;
        EXPECT_EQ (fixture.bankText(), bankBefore) << text;
        EXPECT_EQ (fixture.backupText(), backupBefore) << text;
    }

    EXPECT_FALSE (fixture.bank->importBankFile (fixture.scratch.getFolder().getChildFile ("missing.xml")));
    EXPECT_FALSE (fixture.bank->importBankFromUrl (juce::URL ("https://example.invalid/bank.xml")));

    // A bank far larger than any real one is refused unread (a sparse file:
    // a real bank at its start, nothing but its size after it).
    {
        writeTextFile (source, bank (programsWithIds ({ 7 })));
        juce::FileOutputStream out (source);
        ASSERT_TRUE (out.openedOk());
        out.setPosition (ProgramBank::maximumImportBytes);
        out.writeByte (' ');
    }
    EXPECT_FALSE (fixture.bank->importBankFile (source));
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1, 2 }));

    writeTextFile (source, bank (programsWithIds ({ 4, 3 })));
    EXPECT_TRUE (fixture.bank->importBankFromUrl (juce::URL (source)));
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 3, 4 }));
    EXPECT_TRUE (fixture.bank->isValidBankFile());
}

TEST (ProgramBank, EditsGoThroughTheFile)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1, 2, 3, 4, 5 })));
    auto& bank = *fixture.bank;

    ASSERT_TRUE (bank.swapPrograms (0, 2));
    EXPECT_EQ (bank.getProgramName (0), "P2");
    EXPECT_EQ (bank.getProgramName (2), "P0");

    ASSERT_TRUE (bank.deleteProgram (3));
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1, 2, 4, 5 }));
    EXPECT_EQ (bank.getNextFreeProgramId(), 6);

    ASSERT_TRUE (bank.setProgramAttribute (1, "Name", "Renamed"));
    ASSERT_TRUE (bank.setProgramAttribute (1, "Favorite", "1"));
    EXPECT_EQ (bank.getProgramName (1), "Renamed");
    EXPECT_TRUE (bank.getPrograms()[1].favorite);

    // Indices outside the list and invalid attribute names change nothing.
    const auto before = fixture.bankText();
    EXPECT_FALSE (bank.swapPrograms (0, 5));
    EXPECT_FALSE (bank.deleteProgram (-1));
    EXPECT_FALSE (bank.setProgramAttribute (5, "Name", "X"));
    EXPECT_FALSE (bank.setProgramAttribute (0, "bad name", "X"));
    EXPECT_EQ (fixture.bankText(), before);

    // The editor's reordering: the IDs turn, the list shows the new order.
    ASSERT_TRUE (bank.moveProgram (1, 0));
    EXPECT_EQ (bank.getProgramName (0), "Renamed");
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1, 2, 4, 5 }));
}

TEST (ProgramBank, MovingAProgramTurnsTheIdsBetweenItsPlaces)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1, 2, 3, 4, 5 })));
    auto& bank = *fixture.bank;
    auto names = [&bank]
    {
        juce::StringArray result;
        for (const auto& entry : bank.getPrograms())
            result.add (entry.name);
        return result.joinIntoString (" ");
    };

    ASSERT_TRUE (bank.moveProgram (5, 2));
    EXPECT_EQ (names(), "P0 P1 P5 P2 P3 P4");
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1, 2, 3, 4, 5 }));
    EXPECT_TRUE (fixture.bankText().contains ("ID=\"2\" Name=\"P5\""));

    ASSERT_TRUE (bank.moveProgram (2, 5));
    EXPECT_EQ (names(), "P0 P1 P2 P3 P4 P5");

    EXPECT_FALSE (bank.moveProgram (3, 3));
    EXPECT_FALSE (bank.moveProgram (0, 6));
    EXPECT_FALSE (bank.moveProgram (-1, 2));
    EXPECT_EQ (names(), "P0 P1 P2 P3 P4 P5");
}

// After a reorder or a deletion, the current index names the program that
// sounds (the one applied last), or -1 when that one was deleted. A host is
// shown a program of the list all the same: the one in its place then.
TEST (ProgramBank, TheCurrentIndexFollowsTheProgramThatSounds)
{
    struct Case
    {
        const char* what;
        int current;
        std::function<bool (ProgramBank&)> edit;
        juce::String currentNameAfter;   // empty: no current program
        int hostIndexAfter;
    };

    // clang-format off
    const Case cases[] = {
        { "the current one moved up",            2, [] (ProgramBank& b) { return b.swapPrograms (2, 1); }, "P2", 1 },
        { "the current one moved down",          2, [] (ProgramBank& b) { return b.swapPrograms (2, 3); }, "P2", 3 },
        { "its neighbour moved onto it",         1, [] (ProgramBank& b) { return b.swapPrograms (2, 1); }, "P1", 2 },
        { "others swapped",                      1, [] (ProgramBank& b) { return b.swapPrograms (4, 5); }, "P1", 1 },
        { "the current one dragged up",          5, [] (ProgramBank& b) { return b.moveProgram (5, 1); },  "P5", 1 },
        { "the current one dragged down",        1, [] (ProgramBank& b) { return b.moveProgram (1, 4); },  "P1", 4 },
        { "pushed down by a drag",               3, [] (ProgramBank& b) { return b.moveProgram (5, 1); },  "P3", 4 },
        { "pushed up by a drag",                 3, [] (ProgramBank& b) { return b.moveProgram (1, 4); },  "P3", 2 },
        { "outside the dragged stretch",         0, [] (ProgramBank& b) { return b.moveProgram (5, 1); },  "P0", 0 },
        { "one before it deleted",               4, [] (ProgramBank& b) { return b.deleteProgram (2); },   "P4", 3 },
        { "one after it deleted",                2, [] (ProgramBank& b) { return b.deleteProgram (4); },   "P2", 2 },
        { "the current one deleted",             2, [] (ProgramBank& b) { return b.deleteProgram (2); },   "",   2 },
        { "the current last one deleted",        5, [] (ProgramBank& b) { return b.deleteProgram (5); },   "",   4 },
        { "nothing applied yet",                -1, [] (ProgramBank& b) { return b.swapPrograms (0, 1); }, "",   0 },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BankFixture fixture (bank (programsWithIds ({ 0, 1, 2, 3, 4, 5 })));
        auto& bank = *fixture.bank;

        if (c.current >= 0)
        {
            ASSERT_TRUE (bank.applyProgram (c.current));
        }

        ASSERT_TRUE (c.edit (bank));

        if (c.currentNameAfter.isEmpty())
        {
            EXPECT_EQ (bank.getCurrentProgramIndex(), -1);
            EXPECT_EQ (bank.getCurrentProgramName(), "");
        }
        else
        {
            EXPECT_EQ (bank.getCurrentProgramName(), c.currentNameAfter);
        }

        EXPECT_EQ (bank.getProgramIndexForHost(), c.hostIndexAfter);
    }

    // Deleting the only program leaves "DEFAULT PROGRAM" sounding and current.
    BankFixture single (bank (programsWithIds ({ 7 })));
    single.bank->holdProgramName ("Imported");
    ASSERT_TRUE (single.bank->applyProgram (0));
    ASSERT_TRUE (single.bank->deleteProgram (0));
    EXPECT_EQ (single.bank->getCurrentProgramIndex(), 0);
    EXPECT_EQ (single.bank->getCurrentProgramName(), "DEFAULT PROGRAM");
    EXPECT_EQ (single.bank->getHeldProgramName(), "") << "the defaults sound now";
}

// The name of a sound that is no stored program lasts until a program is
// applied, whichever way; editing the bank does not end it.
TEST (ProgramBank, AHeldNameLastsUntilAProgramIsApplied)
{
    // clang-format off
    struct Case { const char* what; std::function<void (ProgramBank&)> then; bool stillHeld; };
    const Case cases[] = {
        { "programs swapped",             [] (ProgramBank& b) { b.swapPrograms (0, 1); },                    true },
        { "a program renamed",            [] (ProgramBank& b) { b.setProgramAttribute (3, "Name", "X"); },   true },
        { "another program deleted",      [] (ProgramBank& b) { b.deleteProgram (4); },                      true },
        { "a stored program applied",     [] (ProgramBank& b) { b.applyProgram (1); },                       false },
        { "the loaded copy applied",      [] (ProgramBank& b) { b.applyLoadedProgram (1); },                 false },
        { "its own host state restored",  [] (ProgramBank& b) { b.applyStateXml (b.getStateAsXml()); },      true },
        { "a program's host state restored", [] (ProgramBank& b) { b.applyStateXml ("<MRVII><Program Name=\"P1\" ProgramIndex=\"1\"/></MRVII>"); }, false },
        { "a program document applied",   [] (ProgramBank& b) { b.applyProgramXml (b.getProgramAsXml (2)); }, false },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BankFixture fixture (bank (programsWithIds ({ 0, 1, 2, 3, 4, 5 })));
        auto& bank = *fixture.bank;
        ASSERT_TRUE (bank.applyProgram (2));
        EXPECT_EQ (bank.getHeldProgramName(), "");

        bank.holdProgramName ("From the cloud");
        bank.lastStateLoadTime = 0;   // no program change refused here
        c.then (bank);
        EXPECT_EQ (bank.getHeldProgramName(), c.stillHeld ? "From the cloud" : "");
    }

    // Deleting the current program holds its name, unless one is held already.
    BankFixture fixture (bank (programsWithIds ({ 0, 1, 2, 3 })));
    ASSERT_TRUE (fixture.bank->applyProgram (1));
    ASSERT_TRUE (fixture.bank->deleteProgram (1));
    EXPECT_EQ (fixture.bank->getHeldProgramName(), "P1");
    ASSERT_TRUE (fixture.bank->applyProgram (0));
    fixture.bank->holdProgramName ("Imported");
    ASSERT_TRUE (fixture.bank->deleteProgram (0));
    EXPECT_EQ (fixture.bank->getHeldProgramName(), "Imported");
}

TEST (ProgramBank, DeletingTheLastProgramLeavesTheDefaults)
{
    BankFixture fixture (bank (program (3, "Only", parameter ("sld_Volume", "0.9"))));
    fixture.host.set ("sld_Volume", 0.9f);
    fixture.host.set ("cmb_SplitNote", 1.0f);

    ASSERT_TRUE (fixture.bank->deleteProgram (0));
    ASSERT_EQ (fixture.bank->getPrograms().size(), 1);
    EXPECT_EQ (fixture.bank->getProgramName (0), "DEFAULT PROGRAM");
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0 }));
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.5f);
    EXPECT_FLOAT_EQ (fixture.host.value ("cmb_SplitNote"), 12.0f / 36.0f);
    EXPECT_EQ (fixture.bank->getPrograms()[0].parameters.size(), numParameters);

    // What it stores is what sounds.
    for (const auto& stored : fixture.bank->getPrograms()[0].parameters)
        EXPECT_EQ (stored.defaultValue, fixture.host.value (stored.parameterID)) << stored.parameterID;
}

// A delete refused, however it was refused, leaves the sound as it was: the
// live values change only once the defaults are written, and no change
// reaches the host before.
TEST (ProgramBank, ARefusedDeleteLeavesTheSoundAsItWas)
{
    using Refusal = ProgramBank::EditOutcome::Refusal;
    const auto deleteTheOnlyProgram = [] (BankFixture& fixture)
    { return fixture.bank->deleteProgram (fixture.bank->keyAt (0)); };

    struct Case
    {
        const char* what;
        Refusal refusal;
        std::function<ProgramBank::EditOutcome (BankFixture&)> refusedDelete;
    };

    const Case cases[] = {
        { "the write fails", Refusal::writeFailed, [&] (BankFixture& fixture)
          {
              const FileSizeLimit limit ((rlim_t) fixture.bankText().getNumBytesAsUTF8() + 64);
              return deleteTheOnlyProgram (fixture);
          } },
        { "another program holds the lock", Refusal::busy, [&] (BankFixture& fixture)
          {
              const bankWorker::LockHolder holder (fixture.scratch.getFolder());
              EXPECT_TRUE (holder.isHolding());
              return deleteTheOnlyProgram (fixture);
          } },
        { "another instance deleted it first", Refusal::changedElsewhere, [] (BankFixture& fixture)
          {
              const auto shown = fixture.bank->keyAt (0);
              TestParameterHost otherHost;
              ProgramBank other (fixture.scratch.getPath(), "MRV-II", otherHost.getParameters());
              EXPECT_TRUE (other.deleteProgram (0));
              return fixture.bank->deleteProgram (shown);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BankFixture fixture (bank (program (3, "Only", parameter ("sld_Volume", "0.9"))));
        ASSERT_TRUE (fixture.bank->applyProgram (0));
        fixture.host.set ("cmb_SplitNote", 1.0f);

        const auto liveValues = [&fixture]
        {
            std::vector<float> values;
            for (auto* parameter : fixture.host.getParameters())
                values.push_back (parameter->getValue());
            return values;
        };

        const auto before = liveValues();
        fixture.host.clearNotifications();

        const auto refused = c.refusedDelete (fixture);
        EXPECT_EQ (refused.refusal, c.refusal) << refused.reason;
        EXPECT_TRUE (refused.reason.isNotEmpty());
        EXPECT_EQ (liveValues(), before);
        EXPECT_EQ (fixture.host.totalNotifications(), 0);
    }
}

TEST (ProgramBank, NumbersProgramsForProgramChange)
{
    juce::String programs;
    for (int id = 0; id < 200; ++id)
        programs += program (id, "P" + juce::String (id));

    BankFixture fixture (bank (programs));
    ASSERT_TRUE (fixture.bank->setProgramChangeNumbers (true));

    const auto& entries = fixture.bank->getPrograms();
    for (int i = 0; i < entries.size(); ++i)
        ASSERT_EQ (entries[i].programChange, juce::jmin (i, 127)) << i;

    ASSERT_TRUE (fixture.bank->setProgramChangeNumbers (false));
    for (const auto& entry : fixture.bank->getPrograms())
        ASSERT_EQ (entry.programChange, -1);
}

TEST (ProgramBank, NamesForHostAndEditor)
{
    // A bank file without programs is damaged and gives way to others; the
    // list is emptied here as a bank that cannot be read leaves it.
    BankFixture empty (bank (programsWithIds ({ 0 })));
    emptyTheList (empty);
    EXPECT_TRUE (empty.bank->getPrograms().isEmpty());
    for (int index : { -1, 0, 5 })
        EXPECT_EQ (empty.bank->getProgramName (index), "PROGRAMS NOT LOADED!");
    EXPECT_EQ (empty.bank->getCurrentProgramName(), "PROGRAMS NOT LOADED!");
    EXPECT_EQ (empty.bank->getNextFreeProgramId(), 0);

    BankFixture three (bank (programsWithIds ({ 0, 1, 2 })));
    EXPECT_EQ (three.bank->getProgramName (-1), "");
    EXPECT_EQ (three.bank->getProgramName (2), "P2");
    EXPECT_EQ (three.bank->getProgramName (3), "Empty Program");
    EXPECT_EQ (three.bank->getCurrentProgramName(), "");
}

//==============================================================================
TEST (ProgramBank, AppliesProgramsFromTheFileWithFileValuesMadeSafe)
{
    BankFixture fixture (bank (programsWithIds ({ 0 })
                               + program (1, "Odd values",
                                          parameter ("sld_Volume", "0.25") + parameter ("sld_Bass", "1.5")
                                          + parameter ("sld_Mid", "-1") + parameter ("sld_Treble", "nan")
                                          + parameter ("sld_KeyClick", "inf") + parameter ("sld_Drive", "junk")
                                          + parameter ("cmb_SplitNote", "0.5"))
                               + program (2, "Empty")));
    auto& host = fixture.host;
    const float mid = host.value ("sld_Mid"), treble = host.value ("sld_Treble"), click = host.value ("sld_KeyClick");

    ASSERT_TRUE (fixture.bank->applyProgram (1));
    EXPECT_EQ (fixture.bank->getCurrentProgramIndex(), 1);
    EXPECT_FLOAT_EQ (host.value ("sld_Volume"), 0.25f);
    EXPECT_FLOAT_EQ (host.value ("sld_Bass"), 1.0f);
    EXPECT_FLOAT_EQ (host.value ("sld_Mid"), mid);
    EXPECT_FLOAT_EQ (host.value ("sld_Treble"), treble);
    EXPECT_FLOAT_EQ (host.value ("sld_KeyClick"), click);
    EXPECT_FLOAT_EQ (host.value ("sld_Drive"), 0.0f);
    EXPECT_FLOAT_EQ (host.value ("cmb_SplitNote"), 0.5f);
    EXPECT_EQ (host.totalNotifications(), 4);

    // A program without parameters applies nothing but becomes current.
    host.clearNotifications();
    ASSERT_TRUE (fixture.bank->applyProgram (2));
    EXPECT_EQ (host.totalNotifications(), 0);
    EXPECT_EQ (fixture.bank->getCurrentProgramIndex(), 2);

    EXPECT_FALSE (fixture.bank->applyProgram (3));
    EXPECT_EQ (fixture.bank->getCurrentProgramIndex(), 2);
}

TEST (ProgramBank, RefusesProgramChangesJustAfterAStateRestore)
{
    BankFixture fixture (bank (program (0, "A", parameter ("sld_Volume", "0.9"))));
    auto& bank = *fixture.bank;
    fixture.host.set ("sld_Volume", 0.1f);

    // 50 ms after the restore: refused, nothing read, the window moves on.
    const auto restoredAt = juce::Time::currentTimeMillis() - 50;
    bank.lastStateLoadTime = restoredAt;
    EXPECT_FALSE (bank.applyProgram (0));
    EXPECT_FALSE (bank.applyLoadedProgram (0));
    EXPECT_GE (bank.lastStateLoadTime.load(), restoredAt + 50);
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.1f);

    bank.lastStateLoadTime = juce::Time::currentTimeMillis() - 150;
    EXPECT_TRUE (bank.applyProgram (0));
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.9f);

    // applyStateXml stamps the time itself.
    EXPECT_TRUE (bank.applyStateXml (bank.getStateAsXml()));
    EXPECT_FALSE (bank.applyProgram (0));
}

TEST (ProgramBank, LockedParametersKeepTheirValueExceptOnStateRestore)
{
    BankFixture fixture (bank (program (0, "A", parameter ("sld_Volume", "0.9") + parameter ("sld_Bass", "0.8"))));
    fixture.bank->isParameterLocked = [] (const juce::String& id) { return id == "sld_Volume"; };
    fixture.host.set ("sld_Volume", 0.1f);

    ASSERT_TRUE (fixture.bank->applyProgram (0));
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.1f);
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Bass"), 0.8f);

    fixture.host.set ("sld_Bass", 0.2f);
    ASSERT_TRUE (fixture.bank->applyLoadedProgram (0));
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.1f);
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Bass"), 0.8f);

    EXPECT_EQ (fixture.bank->applyProgramXml (fixture.bank->getProgramAsXml (0)), "A");
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.9f);
}

TEST (ProgramBank, AppliesProgramXmlAndSelectsByProgramIndex)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1, 2 })));
    auto& bank = *fixture.bank;
    auto programXml = [] (const juce::String& indexAttribute)
    {
        return "<MRVII><Program Name=\"Imported\"" + indexAttribute + ">" + parameter ("sld_Volume", "0.2")
             + parameter ("sld_Volume", "0.3") + "</Program></MRVII>";
    };

    ASSERT_TRUE (bank.applyProgram (1));
    EXPECT_EQ (bank.applyProgramXml (programXml (" ProgramIndex=\"-1\"")), "Imported");
    EXPECT_EQ (bank.getCurrentProgramIndex(), 1);
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.3f) << "the later of two values stays";

    EXPECT_EQ (bank.applyProgramXml (programXml (" ProgramIndex=\"3\"")), "Imported");
    EXPECT_EQ (bank.getCurrentProgramIndex(), 1);
    EXPECT_EQ (bank.applyProgramXml (programXml (" ProgramIndex=\"2\"")), "Imported");
    EXPECT_EQ (bank.getCurrentProgramIndex(), 2);
    EXPECT_EQ (bank.applyProgramXml (programXml ({})), "Imported");
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);

    // Texts that are not programs change nothing.
    fixture.host.set ("sld_Volume", 0.6f);
    for (const juce::String text : { "", "junk", "<Other><Program/></Other>", "<MRVII><Parameter ID=\"sld_Volume\" Value=\"0\"/></MRVII>" })
    {
        EXPECT_EQ (bank.applyProgramXml (text), "") << text;
        EXPECT_FALSE (bank.applyStateXml (text)) << text;
    }
    EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.6f);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 0);
}

// A state names the program that sounded by its place and name. It is current
// again only where the bank still holds that name there; any other sound
// comes back as one the bank does not hold, under the state's name (a
// nameless one as "Restored Program"), and a host is still shown a program.
TEST (ProgramBank, AStateBringsBackItsProgramOnlyWhereTheBankStillHoldsIt)
{
    auto state = [] (const juce::String& attributes)
    {
        return "<MRVII><Program ID=\"0\"" + attributes + ">" + parameter ("sld_Volume", "0.25") + "</Program></MRVII>";
    };

    // clang-format off
    struct Case { const char* what; juce::String attributes; int currentAfter; juce::String heldAfter; };
    const Case cases[] = {
        { "its place and name",                 " Name=\"P2\" ProgramIndex=\"2\"",  2, {} },
        { "another program in its place",       " Name=\"P3\" ProgramIndex=\"2\"", -1, "P3" },
        { "past the end",                       " Name=\"P2\" ProgramIndex=\"6\"", -1, "P2" },
        { "a held sound",                       " Name=\"Temp Sound\" ProgramIndex=\"-1\"", -1, "Temp Sound" },
        { "an earlier version's held sound",    " Name=\"\" ProgramIndex=\"-1\"", -1, "Restored Program" },
        { "no name at all",                     " ProgramIndex=\"-1\"", -1, "Restored Program" },
        { "no place, program 0's name",         " Name=\"P0\"", 0, {} },
        { "no place, another name",             " Name=\"Other\"", -1, "Other" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BankFixture fixture (bank (programsWithIds ({ 0, 1, 2, 3, 4, 5 })));
        auto& bank = *fixture.bank;
        ASSERT_TRUE (bank.applyProgram (4));

        ASSERT_TRUE (bank.applyStateXml (state (c.attributes)));
        EXPECT_FLOAT_EQ (fixture.host.value ("sld_Volume"), 0.25f);
        EXPECT_EQ (bank.getCurrentProgramIndex(), c.currentAfter);
        EXPECT_EQ (bank.getHeldProgramName(), c.heldAfter);
        EXPECT_EQ (bank.getProgramIndexForHost(), c.currentAfter >= 0 ? c.currentAfter : 4) << "the program that sounded before";

        // Kept again as it came back.
        const auto again = StoredFiles::parseXml (bank.getStateAsXml());
        ASSERT_NE (again, nullptr);
        const auto* program = again->getChildElement (0);
        EXPECT_EQ (program->getStringAttribute ("Name"), c.heldAfter.isNotEmpty() ? c.heldAfter : bank.getCurrentProgramName());
        EXPECT_EQ (program->getIntAttribute ("ProgramIndex"), c.currentAfter);
    }
}

TEST (ProgramBank, StateRoundTripRestoresEveryParameter)
{
    BankFixture source (bank (programsWithIds ({ 0, 1 })));
    for (int row = 0; row < numParameters; ++row)
        source.host.getParameters()[row]->setValue ((float) ((row * 37) % 101) / 100.0f);

    // Before any program was applied.
    const auto fresh = StoredFiles::parseXml (source.bank->getStateAsXml());
    ASSERT_NE (fresh, nullptr);
    EXPECT_EQ (fresh->getChildElement (0)->getStringAttribute ("ProgramIndex"), "-1");
    EXPECT_EQ (fresh->getChildElement (0)->getStringAttribute ("Name"), "");
    EXPECT_EQ (fresh->getChildElement (0)->getNumChildElements(), numParameters);

    ASSERT_TRUE (source.bank->setProgramAttribute (1, "Name", "Second"));
    source.bank->applyProgramXml ("<MRVII><Program Name=\"x\" ProgramIndex=\"1\"/></MRVII>");
    const auto state = source.bank->getStateAsXml();

    BankFixture target (bank (programsWithIds ({ 0, 1 })));
    ASSERT_TRUE (target.bank->setProgramAttribute (1, "Name", "Second"));
    ASSERT_TRUE (target.bank->applyStateXml (state));
    EXPECT_EQ (target.bank->getCurrentProgramIndex(), 1);

    for (int row = 0; row < numParameters; ++row)
        ASSERT_EQ (target.host.getParameters()[row]->getValue(), source.host.getParameters()[row]->getValue())
            << parameterDefinitions[row].parameterID;

    BankFixture empty (bank (programsWithIds ({ 0 })));
    emptyTheList (empty);
    EXPECT_TRUE (empty.bank->getStateAsXml().contains ("Name=\"PROGRAMS NOT LOADED!\""));
}

TEST (ProgramBank, StoresLiveValuesAsNewOrExistingPrograms)
{
    juce::String programs;
    for (int id = 0; id < 100; ++id)
        programs += program (id, "P" + juce::String (id), {},
                             " Favorite=\"1\" ProgramChange=\"" + juce::String (id % 128) + "\"");
    BankFixture fixture (bank (programs));
    auto& bank = *fixture.bank;

    fixture.host.set ("sld_Volume", 0.3f);
    ASSERT_EQ (bank.storeCurrentAsProgram ("Brand New").index, 100);
    const auto stored = bank.getPrograms()[100];
    EXPECT_EQ (stored.programID, 100);
    EXPECT_EQ (stored.name, "Brand New");
    EXPECT_FALSE (stored.favorite);
    EXPECT_EQ (stored.programChange, -1);
    EXPECT_EQ (stored.parameters.size(), numParameters);
    EXPECT_FLOAT_EQ (stored.parameters[findParameterIndex ("sld_Volume")].defaultValue, 0.3f);

    // Under the current program's name: overwritten in place, current index returned.
    ASSERT_TRUE (bank.applyProgram (4));
    fixture.host.set ("sld_Volume", 0.7f);
    ASSERT_EQ (bank.storeCurrentAsProgram ("P4").index, 4);
    const auto overwritten = bank.getPrograms()[4];
    EXPECT_EQ (overwritten.programID, 4);
    EXPECT_TRUE (overwritten.favorite);
    EXPECT_EQ (overwritten.programChange, 4);
    EXPECT_FLOAT_EQ (overwritten.parameters[findParameterIndex ("sld_Volume")].defaultValue, 0.7f);
    EXPECT_EQ (bank.getPrograms().size(), 101);

    // Under another program's name: that program is overwritten, and the
    // current one's index is returned (it stays current).
    fixture.host.set ("sld_Volume", 0.2f);
    ASSERT_EQ (bank.storeCurrentAsProgram ("P17").index, 4);
    EXPECT_EQ (bank.getCurrentProgramIndex(), 4);
    EXPECT_FLOAT_EQ (bank.getPrograms()[17].parameters[findParameterIndex ("sld_Volume")].defaultValue, 0.2f);
    EXPECT_EQ (bank.getPrograms().size(), 101);

    // A missing file: a new bank of just this program, ID after the largest
    // in memory. The ".bak" copy, maybe the only one left of the user's
    // programs, stays as it was.
    const auto backup = fixture.backupText();
    ASSERT_EQ (StoredFiles::parseXml (backup)->getNumChildElements(), 101);
    fixture.bankFile().deleteFile();
    ASSERT_EQ (bank.storeCurrentAsProgram ("Alone").index, 0);
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 101 }));
    EXPECT_EQ (fixture.backupText(), backup);

    // The next write makes the one-program bank the ".bak" copy: the user's
    // programs were kept beside it first, and that copy stays.
    const auto kept = fixture.bankFile().getSiblingFile ("MRVII.programs.bak.kept");
    EXPECT_EQ (kept.loadFileAsString(), backup);
    ASSERT_EQ (bank.storeCurrentAsProgram ("Alone again").index, 1);
    EXPECT_EQ (kept.loadFileAsString(), backup);
    EXPECT_TRUE (bank.fileReports.getLines().joinIntoString ("\n").contains ("kept as MRVII.programs.bak.kept"));

    // A settings folder removed while the bank is open is made again.
    ASSERT_TRUE (fixture.scratch.getFolder().deleteRecursively());
    EXPECT_EQ (bank.storeCurrentAsProgram ("Again").index, 0);
    EXPECT_TRUE (fixture.bankFile().existsAsFile());
}

TEST (ProgramBank, AppliesTheLoadedCopyExactlyAsTheFile)
{
    BankFixture fromFile;
    BankFixture fromMemory;

    for (int index : { 0, 17, 42, 99 })
    {
        ASSERT_TRUE (fromFile.bank->applyProgram (index));
        ASSERT_TRUE (fromMemory.bank->applyLoadedProgram (index));
        EXPECT_EQ (fromMemory.bank->getCurrentProgramIndex(), index);

        for (int row = 0; row < numParameters; ++row)
            ASSERT_EQ (fromFile.host.getParameters()[row]->getValue(), fromMemory.host.getParameters()[row]->getValue())
                << index << " " << parameterDefinitions[row].parameterID;
    }

    EXPECT_EQ (fromFile.host.totalNotifications(), fromMemory.host.totalNotifications());
    EXPECT_FALSE (fromMemory.bank->applyLoadedProgram (100));
}

// Instances in one process share what was read from a bank file's bytes; a
// file changed behind their backs (by another process) is read anew, down to
// a change that keeps its size.
TEST (ProgramBank, ReadsAChangedFileAgainThoughOthersReadItsOldBytes)
{
    BankFixture first;
    ProgramBank second (first.scratch.getPath(), "MRV-II", first.host.getParameters());
    ASSERT_EQ (second.getProgramName (0), "Classic Tonewheel");

    auto text = first.bankText();
    const juce::String volume ("<Parameter ID=\"sld_Volume\" Value=\"0.7570000290870667\"/>");
    ASSERT_EQ (text.indexOf (volume), text.indexOf ("<Parameter ID=\"sld_Volume\""));

    text = text.replaceFirstOccurrenceOf ("Name=\"Classic Tonewheel\"", "Name=\"Classic Tonewhee1\"");
    ASSERT_TRUE (writeTextFile (first.bankFile(), text));
    ASSERT_TRUE (first.bank->loadBank());
    EXPECT_EQ (first.bank->getProgramName (0), "Classic Tonewhee1");

    text = text.replaceFirstOccurrenceOf (volume, "<Parameter ID=\"sld_Volume\" Value=\"0.75\"/>");
    ASSERT_TRUE (writeTextFile (first.bankFile(), text));
    ASSERT_TRUE (second.applyProgram (0));
    EXPECT_NEAR (first.host.value ("sld_Volume"), 0.75f, 1.0e-6f);
    ASSERT_TRUE (second.loadBank());
    EXPECT_EQ (second.getProgramName (0), "Classic Tonewhee1");
    EXPECT_EQ (first.bankText(), text) << "already in the written form: not written again";
}

//==============================================================================
// Two instances of the instrument on one bank file: two tracks of one host
// (one process), or the plug-in beside the standalone (two processes).

namespace
{
    // A second instance on the fixture's bank, with its own live parameters.
    struct SecondInstance
    {
        explicit SecondInstance (const BankFixture& first)
            : bank (first.scratch.getPath(), "MRV-II", host.getParameters()) {}

        TestParameterHost host;
        ProgramBank bank;
    };

    juce::StringArray namesIn (const ProgramBank& bank)
    {
        juce::StringArray names;
        for (const auto& entry : bank.getPrograms())
            names.add (entry.name);
        return names;
    }

    // Program IDs in the bank file as it stands, with the count of each.
    std::map<int, int> idCountsInFile (const juce::File& bankFile)
    {
        std::map<int, int> counts;
        const auto document = StoredFiles::parseXmlFile (bankFile);

        if (document != nullptr)
            for (auto* program : document->getChildWithTagNameIterator ("Program"))
                ++counts[program->getIntAttribute ("ID")];

        return counts;
    }

    int indexOfName (const ProgramBank& bank, const juce::String& name)
    {
        return namesIn (bank).indexOf (name);
    }
}

// Each instance stores while its list is older than the file: every program
// gets its own ID, is found by what the user saw, and a change never lands on
// another instance's program.
TEST (ProgramBank, TwoInstancesStoringOneAfterTheOtherEachKeepTheirOwnProgram)
{
    BankFixture first (bank (programsWithIds ({ 0, 1, 2 })));
    SecondInstance second (first);

    first.host.set ("sld_Volume", 0.1f);
    ASSERT_EQ (first.bank->storeCurrentAsProgram ("USER A").index, 3);
    second.host.set ("sld_Volume", 0.9f);
    ASSERT_EQ (second.bank.storeCurrentAsProgram ("USER B").index, 4) << "stored into the file as it is, after USER A";

    EXPECT_EQ (idCountsInFile (first.bankFile()), (std::map<int, int> { { 0, 1 }, { 1, 1 }, { 2, 1 }, { 3, 1 }, { 4, 1 } }));
    EXPECT_EQ (namesIn (second.bank), juce::StringArray ({ "P0", "P1", "P2", "USER A", "USER B" }));

    // The first instance notices the change and reads its list again; once only.
    EXPECT_TRUE (first.bank->reloadIfChangedElsewhere());
    EXPECT_EQ (namesIn (*first.bank), namesIn (second.bank));
    EXPECT_FALSE (first.bank->reloadIfChangedElsewhere()) << "nothing changed since";

    // A list older than the file: choosing USER A plays USER A, read from
    // the file as it is.
    ASSERT_TRUE (second.bank.storeCurrentAsProgram ("USER B2"));
    first.host.set ("sld_Volume", 0.5f);
    ASSERT_TRUE (first.bank->applyProgram (indexOfName (*first.bank, "USER A")));
    EXPECT_NEAR (first.host.value ("sld_Volume"), 0.1f, 1.0e-6f);
    EXPECT_EQ (first.bank->getCurrentProgramName(), "USER A");
    ASSERT_TRUE (second.bank.deleteProgram (indexOfName (second.bank, "USER B2")));
    first.bank->reloadIfChangedElsewhere();

    // An ID given again after a deletion: the second instance's USER B
    // (ID 4, from before) is not the first instance's new USER C (ID 4 now).
    ASSERT_TRUE (first.bank->deleteProgram (indexOfName (*first.bank, "USER B")));
    ASSERT_EQ (first.bank->storeCurrentAsProgram ("USER C").index, 4);
    ASSERT_EQ (first.bank->getPrograms()[4].programID, 4);
    ASSERT_EQ (indexOfName (second.bank, "USER B"), 4);
    EXPECT_FALSE (second.bank.deleteProgram (4));
    EXPECT_EQ (namesIn (second.bank), juce::StringArray ({ "P0", "P1", "P2", "USER A", "USER C" })) << "read again after the refusal";

    // Deleting USER A deletes USER A, not what another instance stored.
    ASSERT_TRUE (second.bank.deleteProgram (indexOfName (second.bank, "USER A")));
    EXPECT_TRUE (first.bank->reloadIfChangedElsewhere());
    EXPECT_EQ (namesIn (*first.bank), juce::StringArray ({ "P0", "P1", "P2", "USER C" }));

    // A move from a list older than another instance's change is made in
    // the bank as it is now: the change stays.
    ASSERT_TRUE (first.bank->setProgramAttribute (0, "Description", "edited in the first"));
    ASSERT_TRUE (second.bank.moveProgram (1, 0));
    EXPECT_EQ (namesIn (second.bank), juce::StringArray ({ "P1", "P0", "P2", "USER C" }));
    EXPECT_EQ (second.bank.getPrograms()[1].description, "edited in the first");
}

// Programs 0 … count-1, each named "P<id>".
static juce::String programsNamedByTheirIds (int count)
{
    juce::String programs;
    for (int id = 0; id < count; ++id)
        programs += program (id, "P" + juce::String (id), parameter ("sld_Volume", "0.5"));
    return programs;
}

// Both instances change the bank at the same moment, from two threads.
TEST (ProgramBank, TwoInstancesChangingTheBankAtOnceLoseNothing)
{
    constexpr int numPrograms = 40, storesEach = 20;
    const auto programs = programsNamedByTheirIds (numPrograms);

    BankFixture first (bank (programs));
    SecondInstance second (first);

    const auto runTogether = [] (std::function<void()> a, std::function<void()> b)
    {
        std::thread other (std::move (b));
        a();
        other.join();
    };

    // Renames: each instance renames its own half, all at once.
    std::atomic<int> failedRenames { 0 };
    runTogether ([&] { for (int i = 0; i < numPrograms / 2; ++i)
                           failedRenames += first.bank->setProgramAttribute (i, "Name", "A" + juce::String (i)) ? 0 : 1; },
                 [&] { for (int i = numPrograms / 2; i < numPrograms; ++i)
                           failedRenames += second.bank.setProgramAttribute (i, "Name", "B" + juce::String (i)) ? 0 : 1; });
    EXPECT_EQ (failedRenames.load(), 0);

    ASSERT_TRUE (first.bank->loadBank());
    for (int i = 0; i < numPrograms; ++i)
        EXPECT_EQ (first.bank->getProgramName (i), (i < numPrograms / 2 ? "A" : "B") + juce::String (i));

    // Stores: every new program arrives, each with an ID of its own.
    std::atomic<int> failedStores { 0 };
    runTogether ([&] { for (int i = 0; i < storesEach; ++i)
                           failedStores += first.bank->storeCurrentAsProgram ("first " + juce::String (i)) ? 0 : 1; },
                 [&] { for (int i = 0; i < storesEach; ++i)
                           failedStores += second.bank.storeCurrentAsProgram ("second " + juce::String (i)) ? 0 : 1; });
    EXPECT_EQ (failedStores.load(), 0);

    const auto counts = idCountsInFile (first.bankFile());
    EXPECT_EQ ((int) counts.size(), numPrograms + 2 * storesEach);
    for (const auto& [id, count] : counts)
        EXPECT_EQ (count, 1) << "ID " << id;

    ASSERT_TRUE (second.bank.loadBank());
    const auto names = namesIn (second.bank);
    for (int i = 0; i < storesEach; ++i)
    {
        EXPECT_TRUE (names.contains ("first " + juce::String (i))) << i;
        EXPECT_TRUE (names.contains ("second " + juce::String (i))) << i;
    }
}

// Two workers on the folder's bank, started together; each must end well.
static void runWorkersTogether (const juce::File& folder, const juce::StringArray& a, const juce::StringArray& b,
                                int timeoutMs = 60000)
{
    const auto go = folder.getChildFile ("go");
    bankWorker::Worker workerA (folder, a), workerB (folder, b);
    EXPECT_TRUE (workerA.hasStarted());
    EXPECT_TRUE (workerB.hasStarted());
    go.create();

    const auto endA = workerA.finish (timeoutMs);
    const auto endB = workerB.finish (timeoutMs);
    EXPECT_TRUE (endA.finished) << endA.output;
    EXPECT_TRUE (endB.finished) << endB.output;
    EXPECT_EQ (endA.exitCode, 0u) << endA.output;
    EXPECT_EQ (endB.exitCode, 0u) << endB.output;
    std::printf ("%s%s", endA.output.toRawUTF8(), endB.output.toRawUTF8());
    go.deleteFile();
}

// An edit that met the lock held longer than an edit waits (a hung
// program, a loaded machine) is refused as busy; the worker makes it again,
// as the user would, and it is made once the lock is free.
TEST (ProgramBank, AWorkerMakesAnEditRefusedAsBusyAgain)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
    const auto folder = fixture.scratch.getFolder();
    bankWorker::LockHolder holder (folder);
    ASSERT_TRUE (holder.isHolding());

    bankWorker::Worker worker (folder, { "store", "late", "2" });
    ASSERT_TRUE (folder.getChildFile ("go").create().wasOk());
    EXPECT_TRUE (worker.waitForOutput (bankWorker::busyWords, 60000));
    holder.letGo();

    const auto end = worker.finish (120000);
    EXPECT_TRUE (end.finished) << end.output;
    EXPECT_EQ (end.exitCode, 0u) << end.output;
    fixture.bank->reloadIfChangedElsewhere();
    EXPECT_EQ (namesIn (*fixture.bank), juce::StringArray ({ "P0", "P1", "late 0", "late 1" }));
}

// A worker that hangs holds a test up only until its deadline: it is
// killed, and never counts as ended, though the framework reports a killed
// process's exit code as 0.
TEST (ProgramBank, AWorkerThatHangsIsKilledAtItsDeadline)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    bankWorker::Worker hung (folder, { "hold-lock" });
    ASSERT_TRUE (hung.waitForOutput (bankWorker::holdingWords, 60000));

    const auto end = hung.finish (200);
    EXPECT_FALSE (end.finished);
    EXPECT_FALSE (end.output.contains (WorkerProcess::lastWords)) << end.output;

    // Gone: its lock is free.
    const StoredFileLock lock (folder.getChildFile ("MRVII.programs"), 10000);
    EXPECT_TRUE (lock.isLocked());
}

// Meanwhile, a clean-up or sync tool may delete the bank's lock file every
// few milliseconds (LockFileRemover).
enum class LockFiles
{
    leftAlone,
    removedMeanwhile
};

static std::unique_ptr<LockFileRemover> cleanUpOf (const juce::File& folder, LockFiles lockFiles)
{
    return lockFiles == LockFiles::removedMeanwhile ? std::make_unique<LockFileRemover> (folder) : nullptr;
}

// The plug-in beside the standalone: two processes, each with the real bank,
// renaming their own programs and storing new ones at the same moment.
static void expectTwoProcessesRenamingAndStoringLoseNothing (LockFiles lockFiles)
{
    constexpr int numPrograms = 40, storesEach = 20;
    const auto programs = programsNamedByTheirIds (numPrograms);

    BankFixture fixture (bank (programs));

    const auto folder = fixture.scratch.getFolder();
    const auto cleanUp = cleanUpOf (folder, lockFiles);

    runWorkersTogether (folder, { "rename", "A", "0", juce::String (numPrograms / 2) },
                        { "rename", "B", juce::String (numPrograms / 2), juce::String (numPrograms / 2) });

    ASSERT_TRUE (fixture.bank->reloadIfChangedElsewhere());
    for (int i = 0; i < numPrograms; ++i)
        EXPECT_EQ (fixture.bank->getProgramName (i), (i < numPrograms / 2 ? "A " : "B ") + juce::String (i));

    runWorkersTogether (folder, { "store", "first", juce::String (storesEach) }, { "store", "second", juce::String (storesEach) });

    const auto counts = idCountsInFile (fixture.bankFile());
    EXPECT_EQ ((int) counts.size(), numPrograms + 2 * storesEach);
    for (const auto& [id, count] : counts)
        EXPECT_EQ (count, 1) << "ID " << id;

    ASSERT_TRUE (fixture.bank->reloadIfChangedElsewhere());
    const auto names = namesIn (*fixture.bank);
    for (int i = 0; i < storesEach; ++i)
    {
        EXPECT_TRUE (names.contains ("first " + juce::String (i))) << i;
        EXPECT_TRUE (names.contains ("second " + juce::String (i))) << i;
    }
}

TEST (ProgramBank, TwoProcessesChangingTheBankAtOnceLoseNothing)
{
    expectTwoProcessesRenamingAndStoringLoseNothing (LockFiles::leftAlone);
}

// The rounds of the stress tests: 12 in make test, MRV_BANK_STRESS_ROUNDS
// (300 in make bank-stress) otherwise.
static int bankStressRounds()
{
    const char* roundsSetting = std::getenv ("MRV_BANK_STRESS_ROUNDS");
    return roundsSetting != nullptr ? juce::jmax (1, std::atoi (roundsSetting)) : 12;
}

// Two processes renaming their programs as their hosts do (a VST2 host
// hears no refusal) while a clean-up removes the bank's lock file every few
// milliseconds: each rename is read back by its host at once, none is
// refused for its program (no other instance touches it), and every one is
// made, so the bank ends with each program's last name.
TEST (ProgramBank, TwoProcessesKeepEveryHostRenameWhileACleanUpRemovesTheLockFile)
{
    const int rounds = bankStressRounds();
    constexpr int numPrograms = 40, each = numPrograms / 2;
    BankFixture fixture (bank (programsNamedByTheirIds (numPrograms)));
    const auto folder = fixture.scratch.getFolder();

    {
        const LockFileRemover cleanUp (folder);
        runWorkersTogether (folder, { "host-rename", "A", "0", juce::String (each), juce::String (rounds) },
                            { "host-rename", "B", juce::String (each), juce::String (each), juce::String (rounds) },
                            60000 + rounds * 1000);
        EXPECT_GT (cleanUp.getRemovals(), 0);
    }

    fixture.bank->reloadIfChangedElsewhere();

    for (int index = 0; index < numPrograms; ++index)
    {
        const int place = index % each;
        const int lastRound = place < rounds ? place + ((rounds - 1 - place) / each) * each : -1;
        const auto expected = lastRound < 0 ? "P" + juce::String (index)
                                            : (index < each ? "A " : "B ") + juce::String (lastRound);
        EXPECT_EQ (fixture.bank->getProgramName (index), expected) << index;
    }
}

// Two processes, each doing every kind of bank edit at once (store, play,
// rename, move, swap, import, delete), round after round; each checks its
// own programs after every round (tests/workers/ProgramBankWorker.cpp).
// Then the bank holds everything once: the programs it began with, what
// each kept, nothing either deleted, no ID twice. MRV_BANK_STRESS_ROUNDS
// sets the rounds (make bank-stress runs 300).
static void expectTwoProcessesDoingEveryKindOfEditLoseNothing (LockFiles lockFiles)
{
    const int rounds = bankStressRounds();
    constexpr int numPrograms = 40;

    // Each with a volume of its own, in thousandths.
    juce::String programs;
    for (int id = 0; id < numPrograms; ++id)
        programs += program (id, "P" + juce::String (id), parameter ("sld_Volume", juce::String ((700 + id) / 1000.0).toRawUTF8()));

    BankFixture fixture (bank (programs));
    const auto folder = fixture.scratch.getFolder();
    const auto cleanUp = cleanUpOf (folder, lockFiles);
    runWorkersTogether (folder, { "stress", "A", juce::String (rounds), "1" }, { "stress", "B", juce::String (rounds), "2" },
                        60000 + rounds * 2000);

    // Names in the bank, with the count of each and their values in thousandths.
    using Values = std::pair<int, int>;
    std::map<juce::String, std::vector<Values>> inBank;
    const auto document = StoredFiles::parseXmlFile (fixture.bankFile());
    ASSERT_NE (document, nullptr);

    for (auto* entry : document->getChildWithTagNameIterator ("Program"))
    {
        Values values;
        for (auto* stored : entry->getChildWithTagNameIterator ("Parameter"))
        {
            const auto value = juce::roundToInt (stored->getDoubleAttribute ("Value") * 1000.0);
            if (stored->getStringAttribute ("ID") == "sld_Volume")
                values.first = value;
            else if (stored->getStringAttribute ("ID") == "sld_KeyClick")
                values.second = value;
        }
        inBank[entry->getStringAttribute ("Name")].push_back (values);
    }

    for (const auto& [id, count] : idCountsInFile (fixture.bankFile()))
        EXPECT_EQ (count, 1) << "ID " << id;

    size_t expected = 0;

    for (int id = 0; id < numPrograms; ++id, ++expected)
        EXPECT_EQ (inBank["P" + juce::String (id)], std::vector<Values> ({ { 700 + id, 0 } })) << id;

    for (const auto* instance : { "A", "B" })
    {
        juce::StringArray kept, deleted;
        kept.addLines (folder.getChildFile (juce::String (instance) + ".kept").loadFileAsString());
        deleted.addLines (folder.getChildFile (juce::String (instance) + ".deleted").loadFileAsString());
        kept.removeEmptyStrings();
        deleted.removeEmptyStrings();

        for (const auto& line : kept)
        {
            const auto fields = juce::StringArray::fromTokens (line, "\t", {});
            ASSERT_EQ (fields.size(), 3) << line;
            EXPECT_EQ (inBank[fields[0]], std::vector<Values> ({ { fields[1].getIntValue(), fields[2].getIntValue() } })) << fields[0];
            ++expected;
        }

        EXPECT_GT (deleted.size(), 0) << instance;

        for (const auto& name : deleted)
            EXPECT_EQ (inBank.count (name), 0u) << name << " is back";
    }

    EXPECT_EQ (inBank.size(), expected) << "nothing in the bank but these";

    if (cleanUp != nullptr)
    {
        EXPECT_GT (cleanUp->getRemovals(), 0);
    }
}

TEST (ProgramBank, TwoProcessesDoingEveryKindOfEditAtOnceLoseNothing)
{
    expectTwoProcessesDoingEveryKindOfEditLoseNothing (LockFiles::leftAlone);
}

// The same while a clean-up removes the bank's lock file every few
// milliseconds: the next taker then locks a new file while the holder still
// holds the old one, so a change is made only while its hold is still the
// lock file at the path, and made again under a new lock when it is not.
// Renames at the same moment, stores, and every kind of edit (the rounds as
// above: make bank-stress runs 300).
TEST (ProgramBank, TwoProcessesLoseNothingWhileACleanUpRemovesTheLockFile)
{
    expectTwoProcessesRenamingAndStoringLoseNothing (LockFiles::removedMeanwhile);
    expectTwoProcessesDoingEveryKindOfEditLoseNothing (LockFiles::removedMeanwhile);
}

// A bank file that cannot be used and no ".bak" copy to fall back on: one
// line says what was wrong, where it is kept and what takes its place (at a
// start the factory bank, which does; later nothing, for a document of
// another kind), and nothing is said twice.
TEST (ProgramBank, WhatTakesTheUnusableBanksPlaceIsToldOnce)
{
    const struct
    {
        const char* what;
        const char* text;
        const char* problem;
    } cases[] = {
        { "not XML", "<MRVII><Program ID=\"0\" Name=\"X\"", "not well-formed XML" },
        { "of another kind", "<?xml version=\"1.0\"?>\n<Playlist/>", "not a program bank (its document is <Playlist>)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        const auto bankFile = scratch.getFolder().getChildFile ("MRVII.programs");
        ASSERT_TRUE (writeTextFile (bankFile, c.text));
        TestParameterHost host;
        ProgramBank started (scratch.getPath(), "MRV-II", host.getParameters());

        EXPECT_EQ (started.getNumPrograms(), 100);
        const auto lines = started.fileReports.getLines();
        ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines[0].startsWith (juce::String ("MRVII.programs: ") + c.problem)) << lines[0];
        EXPECT_TRUE (lines[0].endsWith ("kept as MRVII.programs.unreadable; no usable backup, so the factory bank takes its place"))
            << lines[0];
        EXPECT_EQ (scratch.getFolder().getChildFile ("MRVII.programs.unreadable").loadFileAsString(), c.text);
    }

    BankFixture fixture (bank (programsWithIds ({ 0 })));
    emptyTheList (fixture);
    const auto lines = fixture.bank->fileReports.getLines();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].endsWith ("no usable backup, so no programs are loaded until it is replaced")) << lines[0];
}

// A move from a list older than the bank (another instance stored and
// deleted meanwhile) lands on the programs the list showed, in the bank as
// it is now; one whose target is gone is refused, saying why, and the next
// move is made as usual. One ID per program throughout.
TEST (ProgramBank, AMoveAfterAnotherInstancesChangesLandsOnTheProgramsShown)
{
    BankFixture first (bank (programsNamedByTheirIds (10)));
    SecondInstance second (first);

    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE (first.bank->storeCurrentAsProgram ("N" + juce::String (i)));

    ASSERT_TRUE (first.bank->deleteProgram (indexOfName (*first.bank, "P2")));
    ASSERT_TRUE (first.bank->deleteProgram (indexOfName (*first.bank, "P7")));

    // The second instance still shows P0 … P9.
    const auto refused = second.bank.moveProgram (second.bank.keyAt (9), second.bank.keyAt (7));
    EXPECT_EQ (refused.refusal, ProgramBank::EditOutcome::Refusal::changedElsewhere);
    EXPECT_TRUE (refused.reason.contains ("<P7>")) << refused.reason;
    EXPECT_EQ (namesIn (second.bank), namesIn (*first.bank)) << "read again";

    const auto moved = second.bank.moveProgram (second.bank.keyAt (indexOfName (second.bank, "P9")),
                                                second.bank.keyAt (indexOfName (second.bank, "P1")));
    ASSERT_TRUE (moved) << moved.reason;
    EXPECT_EQ (moved.index, 1);
    EXPECT_EQ (namesIn (second.bank).joinIntoString (" "), "P0 P9 P1 P3 P4 P5 P6 P8 N0 N1 N2 N3 N4");

    // Once more from an old list: P3 goes meanwhile, P8 still lands before P4.
    ASSERT_TRUE (first.bank->deleteProgram (indexOfName (*first.bank, "P3")));
    ASSERT_TRUE (second.bank.moveProgram (indexOfName (second.bank, "P8"), indexOfName (second.bank, "P4")));
    EXPECT_EQ (namesIn (second.bank).joinIntoString (" "), "P0 P9 P1 P8 P4 P5 P6 N0 N1 N2 N3 N4");

    const auto counts = idCountsInFile (first.bankFile());
    EXPECT_EQ ((int) counts.size(), 12);
    for (const auto& [id, count] : counts)
        EXPECT_EQ (count, 1) << "ID " << id;
}

// A key from a list this instance has read again since (the editor's table
// before its refresh, a question left open, an edit tried again after the
// lock was busy) still finds its program by what that list showed: moved
// by another instance meanwhile (so that its old ID is another program's
// now), it is edited where it is; deleted there, the edit is refused as
// changed elsewhere. Only what another instance really changed is refused.
TEST (ProgramBank, AKeyFromAListReadAgainSinceFindsItsProgramWhereverItWent)
{
    using Refusal = ProgramBank::EditOutcome::Refusal;
    using Key = ProgramBank::ProgramKey;

    struct Case
    {
        const char* what;
        std::function<ProgramBank::EditOutcome (ProgramBank&, const Key&)> edit;
        const char* namesAfter;
    };

    // Each with a sound of its own, as programs mostly are.
    juce::String programs;
    for (int id = 0; id < 5; ++id)
        programs += program (id, "P" + juce::String (id), parameter ("sld_Volume", juce::String ((700 + id) / 1000.0).toRawUTF8()));

    const Case cases[] = {
        { "rename", [] (ProgramBank& bank, const Key& key)
          { return bank.setProgramAttribute (key, "Name", "Renamed"); },
          "Renamed P0 P1 P2 P4" },
        { "favourite", [] (ProgramBank& bank, const Key& key)
          { return bank.setProgramAttribute (key, "Favorite", "1"); },
          "P3 P0 P1 P2 P4" },
        { "delete", [] (ProgramBank& bank, const Key& key)
          { return bank.deleteProgram (key); },
          "P0 P1 P2 P4" },
        { "move", [] (ProgramBank& bank, const Key& key)
          { return bank.moveProgram (key, bank.keyAt (4)); },
          "P0 P1 P2 P4 P3" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BankFixture first (bank (programs));
        SecondInstance second (first);

        const auto key = *first.bank->keyAt (3);
        ASSERT_TRUE (second.bank.moveProgram (3, 0));
        ASSERT_TRUE (first.bank->reloadIfChangedElsewhere());
        ASSERT_EQ (first.bank->getProgramName (3), "P2") << "its old ID is another program's now";

        const auto outcome = c.edit (*first.bank, key);
        ASSERT_TRUE (outcome) << outcome.reason;
        EXPECT_EQ (namesIn (*first.bank).joinIntoString (" "), c.namesAfter);
        second.bank.reloadIfChangedElsewhere();
        EXPECT_EQ (namesIn (second.bank), namesIn (*first.bank));

        if (juce::String (c.what) == "favourite")
        {
            EXPECT_TRUE (first.bank->getPrograms()[0].favorite);
        }
    }

    // Deleted elsewhere: refused, and the bank as it is shown.
    BankFixture first (bank (programs));
    SecondInstance second (first);
    const auto key = *first.bank->keyAt (3);
    ASSERT_TRUE (second.bank.moveProgram (3, 0));
    ASSERT_TRUE (first.bank->reloadIfChangedElsewhere());
    ASSERT_TRUE (second.bank.deleteProgram (second.bank.keyAt (0)));
    ASSERT_TRUE (first.bank->reloadIfChangedElsewhere());

    const auto refused = first.bank->setProgramAttribute (key, "Name", "Renamed");
    EXPECT_EQ (refused.refusal, Refusal::changedElsewhere);
    EXPECT_TRUE (refused.reason.contains ("<P3>")) << refused.reason;
    EXPECT_EQ (namesIn (*first.bank).joinIntoString (" "), "P0 P1 P2 P4");
}

// A host's rename (VST2 changeProgramName) is never lost for the bank
// file's sake: refused because another program holds the lock, it is kept,
// the host reads the new name at once (also as the current program's), and
// it is made once the lock is free; a later rename of the program replaces
// a kept one. A kept rename whose program another instance renamed or
// deleted meanwhile is dropped, saying so; what is still kept when the bank
// goes is made then.
TEST (ProgramBank, AHostsRenameRefusedForTheLockIsKeptAndMadeOnceTheLockIsFree)
{
    BankFixture fixture (bank (programsNamedByTheirIds (4)));
    ASSERT_TRUE (fixture.bank->applyProgram (1));
    auto& shown = *fixture.bank;

    {
        bankWorker::LockHolder holder (fixture.scratch.getFolder());
        ASSERT_TRUE (holder.isHolding());

        EXPECT_EQ (shown.renameForHost (1, "First").refusal, ProgramBank::EditOutcome::Refusal::busy);
        EXPECT_EQ (shown.renameForHost (1, "Second").refusal, ProgramBank::EditOutcome::Refusal::busy);
        EXPECT_EQ (shown.renameForHost (2, "Other").refusal, ProgramBank::EditOutcome::Refusal::busy);
        EXPECT_EQ (shown.getNumKeptRenames(), 2) << "the later rename of program 1 replaced the first";

        EXPECT_EQ (shown.getProgramName (1), "Second");
        EXPECT_EQ (shown.getCurrentProgramName(), "Second");
        EXPECT_EQ (shown.getProgramName (2), "Other");
        EXPECT_TRUE (shown.getStateAsXml().contains ("Name=\"Second\""));
        EXPECT_FALSE (fixture.bankText().contains ("Second"));
    }

    // Made once the lock is free, as the processor's timer tries them.
    for (int attempt = 0; attempt < 6000 && shown.getNumKeptRenames() > 0; ++attempt)
    {
        shown.makeKeptRenames();
        juce::Thread::sleep (10);
    }

    EXPECT_EQ (shown.getNumKeptRenames(), 0);
    EXPECT_EQ (namesIn (shown).joinIntoString (" "), "P0 Second Other P3");
    EXPECT_TRUE (fixture.bankText().contains ("Name=\"Second\""));
    EXPECT_FALSE (fixture.bankText().contains ("First"));

    // Renamed elsewhere while kept: the later name stays, the kept one goes.
    SecondInstance second (fixture);
    {
        bankWorker::LockHolder holder (fixture.scratch.getFolder());
        ASSERT_TRUE (holder.isHolding());
        EXPECT_FALSE (shown.renameForHost (3, "Host's"));
    }
    ASSERT_TRUE (second.bank.setProgramAttribute (second.bank.keyAt (3), "Name", "Elsewhere"));

    for (int attempt = 0; attempt < 6000 && shown.getNumKeptRenames() > 0; ++attempt)
    {
        shown.makeKeptRenames();
        juce::Thread::sleep (10);
    }

    EXPECT_EQ (shown.getNumKeptRenames(), 0);
    EXPECT_EQ (shown.getProgramName (3), "Elsewhere");
    EXPECT_TRUE (shown.fileReports.getLines().joinIntoString ("\n").contains ("the host's rename of <P3> to <Host's> was not made"))
        << shown.fileReports.getLines().joinIntoString ("\n");

    // Still kept when the bank goes: made then.
    {
        bankWorker::LockHolder holder (fixture.scratch.getFolder());
        ASSERT_TRUE (holder.isHolding());
        EXPECT_FALSE (shown.renameForHost (0, "At the end"));
        holder.letGo();
        fixture.bank.reset();
    }

    EXPECT_TRUE (fixture.bankText().contains ("Name=\"At the end\""));
}

// The ".bak" copy is ours, in our folder: a symbolic link in its place
// (to a file of the user's elsewhere, to nothing, or round in a loop) is
// never written through, by a load, an edit in the editor or a host's
// rename. It is left as it is, reported once, and the bank changes without
// a new copy.
TEST (ProgramBank, ABackupThatIsALinkIsNeverWrittenThroughAndIsReportedOnce)
{
    ScratchFolder usersFolder;
    const auto notes = usersFolder.getFolder().getChildFile ("notes.txt");
    const auto nothing = usersFolder.getFolder().getChildFile ("nothing.txt");
    const juce::String notesText ("Shopping: milk, bread.");

    struct Case
    {
        const char* what;
        juce::String target;
    };

    const Case cases[] = {
        { "a link to the user's notes", notes.getFullPathName() },
        { "a link to a file that does not exist", nothing.getFullPathName() },
        { "a link to itself", "MRVII.programs.bak" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (notes.replaceWithText (notesText));
        BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
        fixture.bank.reset();
        const auto backup = fixture.scratch.getFolder().getChildFile ("MRVII.programs.bak");
        ASSERT_TRUE (backup.deleteFile());
        ASSERT_EQ (::symlink (c.target.toRawUTF8(), backup.getFullPathName().toRawUTF8()), 0);

        {
            TestParameterHost host;
            ProgramBank shown (fixture.scratch.getPath(), "MRV-II", host.getParameters());
            ASSERT_TRUE (shown.setProgramAttribute (shown.keyAt (0), "Name", "Edited"));
            ASSERT_TRUE (shown.renameForHost (1, "Renamed by the host"));
            ASSERT_TRUE (shown.storeCurrentAsProgram ("Stored"));

            EXPECT_EQ (namesIn (shown), juce::StringArray ({ "Edited", "Renamed by the host", "Stored" }));
            EXPECT_EQ (shown.fileReports.getLines(),
                       juce::StringArray ("MRVII.programs.bak: it is a symbolic link (to " + c.target
                                          + "); left as it is and not written over; the bank changes without a new copy"));
        }

        EXPECT_TRUE (backup.isSymbolicLink());
        EXPECT_EQ (backup.getNativeLinkedTarget(), c.target);
        EXPECT_EQ (notes.loadFileAsString(), notesText);
        EXPECT_FALSE (nothing.exists());
        EXPECT_TRUE (fixture.bankText().contains ("Renamed by the host"));
    }
}

// A ".bak" copy that cannot be written (a folder in its place, a full disk)
// is reported with the reason, once while it lasts. After an edit the bank
// is changed without a new copy; a load that would rewrite the file leaves
// it as it was, since without the copy nothing is rewritten.
TEST (ProgramBank, ABackupThatCannotBeWrittenIsReportedOnce)
{
    {
        SCOPED_TRACE ("a folder in its place");
        BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
        const auto backup = fixture.bank->getBackupFile();
        ASSERT_TRUE (backup.deleteFile());
        ASSERT_TRUE (backup.createDirectory());

        ASSERT_TRUE (fixture.bank->setProgramAttribute (0, "Name", "Once"));
        ASSERT_TRUE (fixture.bank->setProgramAttribute (0, "Name", "Twice"));
        EXPECT_TRUE (fixture.bankText().contains ("Twice"));
        EXPECT_EQ (fixture.bank->fileReports.getLines(),
                   juce::StringArray ("MRVII.programs.bak: could not be written (it is a folder, not a file); the change was "
                                      "stored without a new copy"));
    }

    {
        SCOPED_TRACE ("a full disk");
        BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
        fixture.bank.reset();
        const auto unsorted = bank (programsWithIds ({ 1, 0 }));
        ASSERT_TRUE (writeTextFile (fixture.bankFile(), unsorted));
        ASSERT_TRUE (fixture.scratch.getFolder().getChildFile ("MRVII.programs.bak").deleteFile());

        const FileSizeLimit fullDisk (16);
        TestParameterHost host;
        ProgramBank loaded (fixture.scratch.getPath(), "MRV-II", host.getParameters());
        EXPECT_EQ (namesIn (loaded), juce::StringArray ({ "P0", "P1" }));
        EXPECT_EQ (fixture.bankText(), unsorted) << "not rewritten without its copy";
        EXPECT_EQ (loaded.fileReports.getLines(),
                   juce::StringArray ("MRVII.programs.bak: could not be written (the file would be larger than this system "
                                      "lets it grow); the bank file is left as it was"));
    }
}

// A store while the bank file is missing begins a new bank, the programs
// of the ".bak" copy kept beside it first; the report says a new bank was
// begun only once it was written, and says so when it could not be (the
// bank then comes back from its copy).
TEST (ProgramBank, ANewBankIsReportedBegunOnlyWhenItWasWritten)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
    const auto backupBytes = fixture.bank->getBackupFile().getSize();
    const auto begun = "MRVII.programs: missing; a new bank was begun; the programs in MRVII.programs.bak are kept as ";
    ASSERT_TRUE (fixture.bankFile().deleteFile());

    {
        // Room for the kept copy, none for the new bank of every parameter.
        const FileSizeLimit fullDisk ((rlim_t) backupBytes);
        const auto refused = fixture.bank->storeCurrentAsProgram ("Alone");
        ASSERT_EQ (refused.refusal, ProgramBank::EditOutcome::Refusal::writeFailed) << refused.reason;
        EXPECT_TRUE (refused.reason.endsWith ("the file would be larger than this system lets it grow.")) << refused.reason;
    }

    auto lines = fixture.bank->fileReports.getLines();
    EXPECT_TRUE (lines.contains ("MRVII.programs: missing; no new bank was begun (it could not be written); the programs in "
                                 "MRVII.programs.bak are kept as MRVII.programs.bak.kept"))
        << lines.joinIntoString ("\n");
    EXPECT_FALSE (lines.joinIntoString ("\n").contains (begun)) << lines.joinIntoString ("\n");
    EXPECT_EQ (namesIn (*fixture.bank), juce::StringArray ({ "P0", "P1" }));

    ASSERT_TRUE (fixture.bankFile().deleteFile());
    ASSERT_TRUE (fixture.bank->storeCurrentAsProgram ("Alone"));
    EXPECT_EQ (namesIn (*fixture.bank), juce::StringArray ({ "Alone" }));
    lines = fixture.bank->fileReports.getLines();
    EXPECT_TRUE (lines[lines.size() - 1].startsWith (begun)) << lines.joinIntoString ("\n");
}

// A full disk: a refused write says so (the disk is full), in the
// instance that met it, a worker on a small disk of its own.
TEST (ProgramBank, AWriteOnAFullDiskSaysTheDiskIsFull)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder().getChildFile ("small-disk");
    ASSERT_TRUE (folder.createDirectory());
    SmallDisk disk (folder.getFullPathName().toStdString(), 1);

    if (! disk.isReady())
        GTEST_SKIP() << "no mount namespace for a small file system here";

    // A small bank made beside the disk and copied onto it.
    BankFixture made (bank (programsWithIds ({ 0, 1 })));
    for (const auto* name : { "MRVII.programs", "MRVII.programs.bak" })
        ASSERT_EQ (disk.run ({ "/bin/cp", made.scratch.getFolder().getChildFile (name).getFullPathName().toStdString(),
                               folder.getChildFile (name).getFullPathName().toStdString() }),
                   0);

    disk.fillUp();

    juce::StringArray command;
    for (const auto& argument : disk.launcher())
        command.add (argument);
    command.addArray (bankWorker::commandFor (folder, { "edit", "rename", "0", "Renamed" }));

    const auto edit = WorkerProcess::run (command, 60000);
    EXPECT_TRUE (edit.finished) << edit.output;
    EXPECT_EQ (edit.exitCode, 1u) << edit.output;
    EXPECT_TRUE (edit.output.contains ("There was an error trying to save the Program Bank file. MRVII.programs could not be "
                                       "written: the disk is full."))
        << edit.output;
}

// Older banks, imports (or the fault of an older version) may hold two
// programs of one ID: the later ones get IDs of their own, so each plays its
// own sound and a delete removes only itself; the mended bank is stored, the
// file as it was kept as the ".bak" copy, and both are reported.
TEST (ProgramBank, ProgramsSharingAnIdGetIdsOfTheirOwnOnLoadAndImport)
{
    const auto sharing = bank (program (3, "A", parameter ("sld_Volume", "0.1")) + program (5, "B", parameter ("sld_Volume", "0.2"))
                               + program (3, "C", parameter ("sld_Volume", "0.3")) + program (5, "D", parameter ("sld_Volume", "0.4"))
                               + program (7, "E", parameter ("sld_Volume", "0.5")));
    BankFixture fixture (sharing);
    auto& shared = *fixture.bank;

    EXPECT_EQ (namesIn (shared).joinIntoString (" "), "A B E C D");
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 3, 5, 7, 8, 9 }));
    EXPECT_EQ (idCountsInFile (fixture.bankFile()).size(), 5u) << "stored so";
    EXPECT_EQ (fixture.backupText(), sharing);
    ASSERT_EQ (shared.fileReports.getLines().size(), 1);
    EXPECT_TRUE (shared.fileReports.getLines()[0].contains ("2 programs had an ID that another program has too"))
        << shared.fileReports.getLines()[0];

    // The file as it was is kept where the report says, under a name that
    // no later change replaces (the ".bak" copy follows every change).
    const auto kept = fixture.scratch.getFolder().getChildFile ("MRVII.programs.duplicate-ids");
    EXPECT_TRUE (shared.fileReports.getLines()[0].endsWith ("the file as it was is kept as MRVII.programs.duplicate-ids"))
        << shared.fileReports.getLines()[0];
    EXPECT_EQ (kept.loadFileAsString(), sharing);

    ASSERT_TRUE (shared.applyProgram (indexOfName (shared, "C")));
    EXPECT_NEAR (fixture.host.value ("sld_Volume"), 0.3f, 1.0e-6f);
    ASSERT_TRUE (shared.deleteProgram (indexOfName (shared, "C")));
    EXPECT_EQ (namesIn (shared).joinIntoString (" "), "A B E D");
    EXPECT_NE (fixture.backupText(), sharing);
    EXPECT_EQ (kept.loadFileAsString(), sharing) << "still there after a change";

    // An import: the same, and the imported file is left as it is.
    const auto source = fixture.scratch.getFolder().getChildFile ("shared ids.xml");
    const auto imported = juce::String (bank (program (1, "X") + program (1, "Y") + program (0, "Z")));
    ASSERT_TRUE (writeTextFile (source, imported));
    ASSERT_TRUE (shared.importBankFile (source));
    EXPECT_EQ (namesIn (shared).joinIntoString (" "), "Z X Y");
    EXPECT_EQ (fixture.ids(), juce::Array<int> ({ 0, 1, 2 }));
    EXPECT_EQ (source.loadFileAsString(), imported);
    EXPECT_TRUE (shared.fileReports.getLines().joinIntoString ("\n").contains ("shared ids.xml: 1 program had an ID"));

    // Another bank sharing IDs, at a later start: kept beside the first.
    const auto sharingAgain = bank (program (1, "F") + program (1, "G"));
    fixture.bank.reset();
    ASSERT_TRUE (writeTextFile (fixture.bankFile(), sharingAgain));
    ProgramBank restarted (fixture.scratch.getPath(), "MRV-II", fixture.host.getParameters());
    EXPECT_EQ (namesIn (restarted).joinIntoString (" "), "F G");
    EXPECT_EQ (kept.loadFileAsString(), sharing);
    EXPECT_EQ (kept.getSiblingFile ("MRVII.programs.duplicate-ids-2").loadFileAsString(), sharingAgain);
    EXPECT_TRUE (restarted.fileReports.getLines().joinIntoString ("\n").contains ("kept as MRVII.programs.duplicate-ids-2"));
}

// A bank sharing IDs met on a full disk: the mended bank cannot be stored,
// and the report says so (the list shows the new IDs, the file as it was
// is kept aside first). The next change, with room again, stores it.
TEST (ProgramBank, ProgramsSharingAnIdOnAFullDiskAreReported)
{
    // Compact: the copy kept aside fits on the disk full at its size, the
    // mended bank in the written form does not.
    const auto sharing = bank (program (9, "A") + program (9, "B"));
    ScratchFolder scratch;
    const auto bankFile = scratch.getFolder().getChildFile ("MRVII.programs");
    ASSERT_TRUE (writeTextFile (bankFile, sharing));
    TestParameterHost host;
    std::unique_ptr<ProgramBank> loaded;

    {
        const FileSizeLimit fullDisk ((rlim_t) bankFile.getSize());
        loaded = std::make_unique<ProgramBank> (scratch.getPath(), "MRV-II", host.getParameters());
    }

    EXPECT_EQ (bankFile.loadFileAsString(), sharing) << "left as it was";
    EXPECT_EQ (scratch.getFolder().getChildFile ("MRVII.programs.duplicate-ids").loadFileAsString(), sharing);
    const auto lines = loaded->fileReports.getLines();
    ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines[0].contains ("1 program had an ID that another program has too")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("the bank could not be stored so")) << lines[0];

    juce::Array<int> ids;
    for (const auto& entry : loaded->getPrograms())
        ids.add (entry.programID);
    EXPECT_EQ (ids, juce::Array<int> ({ 9, 10 }));

    ASSERT_TRUE (loaded->setProgramAttribute (loaded->keyAt (1), "Name", "B2"));
    EXPECT_EQ (idCountsInFile (bankFile).size(), 2u);
}

// Another program holds the bank's lock and hangs: an instance started
// meanwhile shows the bank read-only as the file holds it, and says so;
// every edit is refused at once, saying why; reading and playing go on.
// Once the lock is free, edits work again.
TEST (ProgramBank, WhileAnotherProgramHoldsTheLockTheBankIsReadOnlyAndEditsSayWhy)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1, 2 })));
    fixture.bank.reset();
    const auto before = fixture.bankText();

    bankWorker::LockHolder holder (fixture.scratch.getFolder());
    ASSERT_TRUE (holder.isHolding());

    TestParameterHost host;
    ProgramBank held (fixture.scratch.getPath(), "MRV-II", host.getParameters());
    EXPECT_EQ (namesIn (held), juce::StringArray ({ "P0", "P1", "P2" }));
    EXPECT_TRUE (held.isReadOnly());
    EXPECT_TRUE (held.getReadOnlyReason().contains ("holding its lock file MRVII.programs.lock")) << held.getReadOnlyReason();
    ASSERT_EQ (held.fileReports.getLines().size(), 1);
    EXPECT_TRUE (held.fileReports.getLines()[0].contains ("shown read-only")) << held.fileReports.getLines()[0];

    EXPECT_TRUE (held.applyProgram (1));
    EXPECT_EQ (held.getCurrentProgramName(), "P1");
    EXPECT_FALSE (held.reloadIfChangedElsewhere());

    const auto source = fixture.scratch.getFolder().getChildFile ("import.xml");
    ASSERT_TRUE (writeTextFile (source, bank (programsWithIds ({ 5 }))));

    const std::function<ProgramBank::EditOutcome()> edits[] = {
        [&] { return held.setProgramAttribute (held.keyAt (0), "Name", "X"); },
        [&] { return held.moveProgram (held.keyAt (2), held.keyAt (0)); },
        [&] { return held.swapPrograms (held.keyAt (0), held.keyAt (1)); },
        [&] { return held.deleteProgram (held.keyAt (0)); },
        [&] { return held.setProgramChangeNumbers (true); },
        [&] { return held.storeCurrentAsProgram ("New"); },
        [&] { return held.importBankFile (source); },
        [&] { return held.restoreFactoryBank(); },
    };

    for (const auto& edit : edits)
    {
        const auto refused = edit();
        EXPECT_EQ (refused.refusal, ProgramBank::EditOutcome::Refusal::busy);
        EXPECT_TRUE (refused.reason.startsWith ("The Program Bank was not changed: ")) << refused.reason;
        EXPECT_TRUE (refused.reason.contains ("MRVII.programs.lock")) << refused.reason;
    }

    EXPECT_EQ (fixture.bankText(), before);

    holder.letGo();
    ASSERT_TRUE (held.setProgramAttribute (0, "Name", "Free again"));
    EXPECT_FALSE (held.isReadOnly());
    EXPECT_EQ (held.getCurrentProgramName(), "P1");
}

// A lock that cannot be had: a lock file that cannot be opened at all, a
// folder that cannot be locked (never passed over: nothing would keep
// another taker out), or a folder another program keeps locked. The bank
// says what is wrong, naming the lock file or the folder, and shows the bank
// read-only; edits are refused with that reason ("Try again" only where
// waiting may help).
TEST (ProgramBank, ALockThatCannotBeHadSaysWhatIsWrongAndTheBankIsReadOnly)
{
    struct Case
    {
        const char* what;
        std::function<std::shared_ptr<void> (const juce::File& folder)> block;
        std::function<juce::String (const juce::File& folder)> problem;
        bool worthTryingAgain;
    };

    const Case cases[] = {
        { "a folder in the lock file's place",
          [] (const juce::File& folder)
          {
              const auto lockFile = folder.getChildFile ("MRVII.programs.lock");
              lockFile.deleteFile();
              lockFile.createDirectory();
              return std::shared_ptr<void>();
          },
          [] (const juce::File&)
          { return juce::String ("its lock file MRVII.programs.lock cannot be opened: it is a folder, not a file"); },
          false },
        { "a folder that cannot be opened to be locked",
          [] (const juce::File& folder)
          { return std::make_shared<UnreadableFile> (folder, 0300); },
          [] (const juce::File& folder)
          { return "its folder " + folder.getFullPathName() + " cannot be locked (its permissions do not let it be opened)"; },
          false },
        { "a folder another program keeps locked",
          [] (const juce::File& folder)
          { return std::make_shared<platform::FolderLock> (folder, 0); },
          [] (const juce::File& folder)
          { return "another program kept its folder " + folder.getFullPathName() + " locked (waited 500 ms)"; },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
        fixture.bank.reset();
        const auto folder = fixture.scratch.getFolder();
        const auto before = fixture.bankText();
        const auto problem = c.problem (folder);

        {
            const auto blocked = c.block (folder);
            TestParameterHost host;
            ProgramBank shown (fixture.scratch.getPath(), "MRV-II", host.getParameters());
            EXPECT_EQ (namesIn (shown), juce::StringArray ({ "P0", "P1" }));
            EXPECT_TRUE (shown.isReadOnly());
            EXPECT_EQ (shown.getReadOnlyReason(), problem);

            const auto lines = shown.fileReports.getLines();
            ASSERT_EQ (lines.size(), 1);
            EXPECT_TRUE (lines[0].startsWith ("MRVII.programs: " + problem + "; ")) << lines[0];

            const auto refused = shown.setProgramAttribute (shown.keyAt (0), "Name", "X");
            EXPECT_EQ (refused.refusal, ProgramBank::EditOutcome::Refusal::busy);
            EXPECT_EQ (refused.reason, "The Program Bank was not changed: " + problem + "."
                                           + (c.worthTryingAgain ? " Try again in a moment." : ""));
        }

        EXPECT_EQ (fixture.bankText(), before);
    }
}

// Something the bank cannot read in its file's place: a named pipe, a link
// to a device, or may not replace: a link to a damaged file (the user's
// notes). Nothing waits on it, opens it, sets it aside or writes over it; the
// programs of the ".bak" copy are shown read-only,
// the report names what stands there, and every edit is refused, saying
// why. Without a copy no programs are shown. Once a bank is back, edits work.
TEST (ProgramBank, ABankFileThatCannotBeReadIsLeftAloneAndItsCopyShownReadOnly)
{
    struct Case
    {
        const char* what;
        std::function<bool (const juce::File&)> putInPlace;
        std::function<bool (const juce::File&)> isStillThere;
        const char* problem;
    };

    const auto path = [] (const juce::File& file) { return file.getFullPathName().toRawUTF8(); };

    // A damaged file reached through a link may be the user's own file
    // elsewhere: it is not ours to set aside or replace either.
    ScratchFolder usersFolder;
    const auto notes = usersFolder.getFolder().getChildFile ("notes.txt");
    const juce::String notesText ("Shopping: milk, bread.");

    const Case cases[] = {
        { "a link to the user's notes",
          [&] (const juce::File& f) { return notes.replaceWithText (notesText) && notes.createSymbolicLink (f, false); },
          [&] (const juce::File& f) { return f.isSymbolicLink() && notes.loadFileAsString() == notesText; },
          "not well-formed XML" },
        { "a named pipe",
          [&] (const juce::File& f) { return ::mkfifo (path (f), 0644) == 0; },
          [&] (const juce::File& f) { struct stat info {}; return ::lstat (path (f), &info) == 0 && S_ISFIFO (info.st_mode); },
          "not a regular file (a named pipe)" },
        { "a link to /dev/zero",
          [&] (const juce::File& f) { return ::symlink ("/dev/zero", path (f)) == 0; },
          [] (const juce::File& f) { return f.getLinkedTarget() == juce::File ("/dev/zero"); },
          "not a regular file (a character device)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        BankFixture fixture (bank (programsWithIds ({ 0, 1, 2 })));
        fixture.bank.reset();
        const auto folder = fixture.scratch.getFolder();
        const auto backup = fixture.backupText();
        const auto source = folder.getChildFile ("import.xml");
        ASSERT_TRUE (writeTextFile (source, bank (programsWithIds ({ 5 }))));

        ASSERT_TRUE (fixture.bankFile().deleteFile());
        ASSERT_TRUE (c.putInPlace (fixture.bankFile()));

        const auto letAnyWaitGo = [&]
        {
            const auto writer = ::open (path (fixture.bankFile()), O_WRONLY | O_NONBLOCK | O_CLOEXEC);

            if (writer >= 0)
                ::close (writer);
        };

        ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
        {
            TestParameterHost host;
            ProgramBank shown (fixture.scratch.getPath(), "MRV-II", host.getParameters());
            EXPECT_EQ (namesIn (shown), juce::StringArray ({ "P0", "P1", "P2" }));
            EXPECT_TRUE (shown.isReadOnly());
            EXPECT_TRUE (shown.getReadOnlyReason().contains (juce::String ("MRVII.programs cannot be read: ") + c.problem))
                << shown.getReadOnlyReason();
            EXPECT_TRUE (shown.applyProgram (1));
            EXPECT_EQ (shown.getCurrentProgramName(), "P1");
            EXPECT_FALSE (shown.reloadIfChangedElsewhere());

            const std::function<ProgramBank::EditOutcome()> edits[] = {
                [&] { return shown.setProgramAttribute (shown.keyAt (0), "Name", "X"); },
                [&] { return shown.moveProgram (shown.keyAt (2), shown.keyAt (0)); },
                [&] { return shown.deleteProgram (shown.keyAt (0)); },
                [&] { return shown.storeCurrentAsProgram ("New"); },
                [&] { return shown.importBankFile (source); },
                [&] { return shown.restoreFactoryBank(); },
            };

            for (const auto& edit : edits)
            {
                const auto refused = edit();
                EXPECT_EQ (refused.refusal, ProgramBank::EditOutcome::Refusal::bankUnusable);
                EXPECT_TRUE (refused.reason.contains (c.problem)) << refused.reason;
            }

            EXPECT_FALSE (shown.loadBank());

            const auto lines = shown.fileReports.getLines();
            ASSERT_EQ (lines.size(), 1) << lines.joinIntoString ("\n");
            EXPECT_TRUE (lines[0].startsWith (juce::String ("MRVII.programs: ") + c.problem)) << lines[0];
            EXPECT_TRUE (lines[0].contains ("left as it is; the programs are shown read-only as MRVII.programs.bak holds them"))
                << lines[0];
        }, letAnyWaitGo));

        EXPECT_TRUE (c.isStillThere (fixture.bankFile()));
        EXPECT_EQ (fixture.backupText(), backup);
        EXPECT_FALSE (folder.getChildFile ("MRVII.programs.unreadable").exists());
        EXPECT_EQ (usersFolder.getFolder().getNumberOfChildFiles (juce::File::findFiles), 1);

        // No copy to show: no programs, and still nothing written.
        const auto backupFile = folder.getChildFile ("MRVII.programs.bak");
        ASSERT_TRUE (backupFile.deleteFile());

        ASSERT_TRUE (storedFileCases::finishesWithin (30.0, [&]
        {
            TestParameterHost host;
            ProgramBank empty (fixture.scratch.getPath(), "MRV-II", host.getParameters());
            EXPECT_EQ (empty.getNumPrograms(), 0);
            EXPECT_TRUE (empty.fileReports.getLines()[0].contains ("no programs are loaded")) << empty.fileReports.getLines()[0];
            EXPECT_FALSE (empty.storeCurrentAsProgram ("New"));
        }, letAnyWaitGo));

        EXPECT_TRUE (c.isStillThere (fixture.bankFile()));
        EXPECT_FALSE (backupFile.exists());

        // The user puts a bank back: the next edit reads it and is made.
        {
            TestParameterHost host;
            ProgramBank mended (fixture.scratch.getPath(), "MRV-II", host.getParameters());
            ASSERT_TRUE (fixture.bankFile().deleteFile());
            ASSERT_TRUE (writeTextFile (fixture.bankFile(), bank (programsWithIds ({ 3, 4 }))));
            ASSERT_TRUE (mended.storeCurrentAsProgram ("Back"));
            EXPECT_EQ (namesIn (mended), juce::StringArray ({ "P3", "P4", "Back" }));
            EXPECT_FALSE (mended.isReadOnly());
        }
    }
}

// A bank file far larger than any bank (a sparse file: a real bank at its
// start, nothing but its size after it) is never read: it is moved aside
// whole and the ".bak" copy takes its place, as for a damaged bank.
TEST (ProgramBank, ABankFarLargerThanAnyRealOneIsMovedAsideUnread)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1, 2 })));
    fixture.bank.reset();
    const auto stored = fixture.bankText();
    const auto backup = fixture.backupText();
    const juce::int64 beyondTheBound = ProgramBank::maximumBankBytes + 1;
    {
        ASSERT_TRUE (writeTextFile (fixture.bankFile(), bank (programsWithIds ({ 7 }))));
        juce::FileOutputStream out (fixture.bankFile());
        ASSERT_TRUE (out.openedOk() && out.setPosition (beyondTheBound - 1) && out.writeByte (' '));
    }

    TestParameterHost host;
    ProgramBank restarted (fixture.scratch.getPath(), "MRV-II", host.getParameters());
    EXPECT_EQ (namesIn (restarted), juce::StringArray ({ "P0", "P1", "P2" }));
    EXPECT_FALSE (restarted.isReadOnly());
    EXPECT_EQ (fixture.bankText(), stored);
    EXPECT_EQ (fixture.backupText(), backup);
    EXPECT_EQ (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable").getSize(), beyondTheBound);

    const auto lines = restarted.fileReports.getLines();
    ASSERT_EQ (lines.size(), 1);
    EXPECT_TRUE (lines[0].startsWith ("MRVII.programs: larger than any file of its kind")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("kept as MRVII.programs.unreadable")) << lines[0];
    EXPECT_TRUE (lines[0].contains ("loaded from MRVII.programs.bak")) << lines[0];
}

TEST (ProgramBank, ResetsToTheTableDefaults)
{
    BankFixture fixture (bank (programsWithIds ({ 0 })));
    for (auto* parameter : fixture.host.getParameters())
        parameter->setValue (0.77f);

    fixture.bank->resetParametersToDefaults();

    for (int row = 0; row < numParameters; ++row)
        EXPECT_FLOAT_EQ (fixture.host.getParameters()[row]->getValue(),
                         normaliseParameterValue (parameterDefinitions[row].parameterID, parameterDefinitions[row].defaultValue))
            << parameterDefinitions[row].parameterID;

    const auto fresh = fixture.bank->createNewProgram();
    EXPECT_EQ (fresh.programID, 1);
    EXPECT_EQ (fresh.name, "NEW PROGRAM");
    EXPECT_EQ (fresh.description, "New empty program");
    EXPECT_EQ (fresh.programChange, -1);
    EXPECT_EQ (fresh.parameters.size(), numParameters);
}

//==============================================================================
TEST (FactoryBank, HoldsOneHundredCompletePrograms)
{
    int size = 0;
    const auto* data = getNamedResource ("MRVII_FactoryBank_xml", size);
    ASSERT_GT (size, 0);
    EXPECT_EQ (data[size - 1], 0) << "the file's last byte is a zero byte";

    const auto document = StoredFiles::parseXml (juce::String::fromUTF8 (data, size - 1));
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "MRVII");

    juce::StringArray names;
    int id = 0;

    for (auto* program : document->getChildIterator())
    {
        SCOPED_TRACE (id);
        ASSERT_EQ (program->getTagName(), "Program");
        EXPECT_EQ (program->getIntAttribute ("ID"), id++);
        EXPECT_EQ (program->getStringAttribute ("Description"), "");
        EXPECT_EQ (program->getStringAttribute ("Favorite"), "0");
        EXPECT_EQ (program->getStringAttribute ("ProgramChange"), "-1");
        names.add (program->getStringAttribute ("Name"));

        int row = 0;
        for (auto* parameter : program->getChildIterator())
        {
            if (parameterDefinitions[row].parameterID == "btn_RotaryBrake")
                ++row;

            ASSERT_EQ (parameter->getTagName(), "Parameter");
            ASSERT_EQ (parameter->getNumAttributes(), 2);
            ASSERT_EQ (parameter->getStringAttribute ("ID"), parameterDefinitions[row].parameterID);
            const auto value = parameter->getDoubleAttribute ("Value", -1.0);
            ASSERT_TRUE (value >= 0.0 && value <= 1.0) << parameterDefinitions[row].parameterID;
            ++row;
        }
        EXPECT_EQ (row, numParameters);
    }

    EXPECT_EQ (id, 100);
    names.removeEmptyStrings();
    names.removeDuplicates (false);
    EXPECT_EQ (names.size(), 100) << "every program has its own name";

    ScratchFolder scratch;
    TestParameterHost host;
    ProgramBank bank (scratch.getPath(), "MRV-II", host.getParameters());
    EXPECT_EQ (bank.getFactoryProgramNames().size(), 100);
}

TEST (BankTextWriter, WritesWhatTheFrameworksWriterWrites)
{
    ScratchFolder scratch;
    TestParameterHost host;
    writeTextFile (scratch.getFolder().getChildFile ("MRVII.programs"), bank ({}));
    ProgramBank bank (scratch.getPath(), "MRV-II", host.getParameters());

    auto entryWith = [] (int id, const juce::String& name, const juce::String& description)
    {
        ProgramEntry entry;
        entry.programID = id;
        entry.name = name;
        entry.description = description;
        entry.favorite = id % 2 == 0;
        entry.programChange = id - 1;
        return entry;
    };

    juce::Array<ProgramEntry> entries;
    entries.add (entryWith (0, "Short", {}));
    entries.add (entryWith (-7, "A name long enough to push the attributes past the wrap",
                            juce::String::fromUTF8 ("Caf\xc3\xa9 \"quotes\" & <tags>\r\nnew line\ttab 'single' \xe2\x82\xac")));
    entries.add (entryWith (2147483647, juce::String::repeatedString ("x", 70), juce::String::repeatedString ("y", 3)));

    // Characters XML forbids are left out by both, and the line wrapped as
    // if they had never been there.
    const auto forbidden = juce::String::charToString (1) + juce::String::charToString (0x1f) + juce::String::charToString (0xfffe);
    entries.add (entryWith (3, "Held" + forbidden + juce::String::repeatedString ("z", 40), "control" + forbidden));

    auto& parameters = entries.getReference (1).parameters;
    const float values[] = { 0.0f, 1.0f, 0.5f, 780 * 0.001f, 1.0e-6f, 123456.78f, -0.25f, 3.0e7f,
                             std::nanf (""), std::numeric_limits<float>::infinity() };
    for (auto value : values)
    {
        ParameterDefinition stored;
        stored.parameterID = "sld_Volume";
        stored.defaultValue = value;
        parameters.add (stored);
    }
    ParameterDefinition odd;
    odd.parameterID = "an_identifier_long_enough_to_wrap_the_value_onto_the_next_line";
    odd.defaultValue = 0.25f;
    odd.valueString = "text <&> value";
    parameters.add (odd);

    for (const auto& list : { entries, juce::Array<ProgramEntry>() })
    {
        const auto direct = BankTextWriter::write ("MRVII", list);
        const auto viaDocument = StoredFiles::toXmlText (*bank.createBankDocument (list));
        EXPECT_EQ (direct.toString(), viaDocument);
        EXPECT_EQ (direct.getSize(), viaDocument.getNumBytesAsUTF8());

        juce::String error;
        EXPECT_TRUE (strictXml::isWellFormed (direct.getData(), direct.getSize(), &error)) << error;
    }
}

TEST (BankTextReader, ReadsWrittenBanksAsTheGeneralReaderDoesAndNothingElse)
{
    auto sameEntries = [] (const juce::Array<ProgramEntry>& a, const juce::Array<ProgramEntry>& b)
    {
        if (a.size() != b.size())
            return false;

        for (int i = 0; i < a.size(); ++i)
        {
            const auto& x = a.getReference (i);
            const auto& y = b.getReference (i);
            if (x.programID != y.programID || x.name != y.name || x.description != y.description
                || x.favorite != y.favorite || x.programChange != y.programChange || x.parameters.size() != y.parameters.size())
                return false;

            for (int k = 0; k < x.parameters.size(); ++k)
            {
                const auto& p = x.parameters.getReference (k);
                const auto& q = y.parameters.getReference (k);
                if (p.parameterID != q.parameterID || std::memcmp (&p.defaultValue, &q.defaultValue, sizeof (float)) != 0
                    || p.valueString != q.valueString)
                    return false;
            }
        }

        return true;
    };

    auto generalReading = [] (const juce::String& text)
    {
        auto entries = ProgramBank::readProgramEntries (*StoredFiles::parseXml (text));
        sortProgramsById (entries);
        return entries;
    };

    // Awkward content, written the bank's way, reads back whole.
    juce::Array<ProgramEntry> tricky;
    for (int id : { -3, 0, 0, 12 })
    {
        ProgramEntry entry;
        entry.programID = id;
        entry.name = juce::String::fromUTF8 ("Caf\xc3\xa9 \"Jazz\" & <Blues> #") + juce::String (id);
        entry.description = juce::String::fromUTF8 ("two\r\nlines\t\xe2\x82\xac 'x'");
        entry.favorite = id == 0;
        entry.programChange = id * 11;
        for (float value : { 0.0f, 1.0f, 780 * 0.001f, 1.0e-7f, -0.5f, 2.5e6f, std::nanf ("") })
        {
            ParameterDefinition stored;
            stored.parameterID = parameterDefinitions[entry.parameters.size()].parameterID;
            stored.defaultValue = value;
            stored.valueString = entry.parameters.size() == 2 ? "a &amp; \"b\"" : "";
            entry.parameters.add (stored);
        }
        tricky.add (entry);
    }

    int factorySize = 0;
    const auto* factory = getNamedResource ("MRVII_FactoryBank_xml", factorySize);
    const juce::MemoryBlock written[] = { BankTextWriter::write ("MRVII", tricky),
                                          juce::MemoryBlock (factory, (size_t) factorySize - 1) };

    for (const auto& text : written)
    {
        const auto fast = BankTextReader::readNormalised (text, "MRVII");
        ASSERT_TRUE (fast.has_value());
        EXPECT_TRUE (sameEntries (*fast, generalReading (text.toString())));
    }
    EXPECT_TRUE (sameEntries (*BankTextReader::readNormalised (written[0], "MRVII"), tricky));

    // Anything the bank would write differently goes to the general reader.
    const auto normal = written[0].toString();
    const juce::String others[] = {
        normal.replace ("MRVII", "mrvii"),
        normal.replace ("\r\n", "\n"),
        normal.replace ("<Program ID=\"-3\"", "<!-- note --><Program ID=\"-3\""),
        normal.replace ("Value=\"1.0\"", "Value=\"1.00\""),
        normal.replace ("ID=\"sld_Bass\"", "ID=\"sld_Volume\""),     // a repeated parameter
        normal.replace ("ID=\"sld_Bass\"", "ID=\"no_Such\""),        // one outside the table
        normal.replace ("ID=\"12\"", "ID=\"-9\""),                   // out of order
        normal.replace ("&amp; &lt;", "&amp; &#60;"),
        normal + juce::String::charToString (' '),
    };

    for (const auto& text : others)
        EXPECT_FALSE (BankTextReader::readNormalised (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), "MRVII").has_value())
            << text.substring (0, 300);

    juce::MemoryBlock withZero (written[0]);
    withZero.append ("", 1);
    EXPECT_FALSE (BankTextReader::readNormalised (withZero, "MRVII").has_value());
    EXPECT_FALSE (BankTextReader::readNormalised (juce::MemoryBlock(), "MRVII").has_value());
    EXPECT_FALSE (BankTextReader::readNormalised (BankTextWriter::write ("MRVII", {}), "MRVII").has_value()) << "no program";
}

// Program names reach the bank from the editor, the host, imported and
// downloaded programs, older V1 records and older banks. Each keeps to one
// line of the characters XML allows (storedProgramName), each description to
// those characters, so the bank file stays readable by any XML reader.
TEST (ProgramBank, NamesFromEveryWayInKeepToWhatXmlAllows)
{
    BankFixture fixture (bank (programsWithIds ({ 0, 1 })));
    auto& programs = *fixture.bank;
    const auto control = juce::String::charToString (2);

    // An imported or downloaded program, as the editor applies it and then
    // holds its name for Write.
    const auto imported = programs.applyProgramXml (bank (program (7, "Imp&#2;orted&#10;One")));
    EXPECT_EQ (imported, "Imported One");
    programs.holdProgramName ("Held" + control);
    EXPECT_EQ (programs.getHeldProgramName(), "Held");

    // Write with a name typed or pasted with control characters, and the
    // editor's description cell.
    ASSERT_TRUE (programs.storeCurrentAsProgram ("Typed" + control + "\tName"));
    EXPECT_EQ (programs.getPrograms().getLast().name, "Typed Name");
    ASSERT_TRUE (programs.setProgramAttribute (programs.keyAt (0), "Description", "two" + control + "\r\nlines"));
    EXPECT_EQ (programs.getPrograms()[0].description, "two\r\nlines");

    juce::String error;
    EXPECT_TRUE (strictXml::isWellFormedFile (fixture.bankFile(), &error)) << error;

    // An older V1 record whose name holds a control byte.
    const auto record = writeV1Program (bank (program (0, "V1&#1;Name", parameter ("sld_Volume", "0.5"))));
    ASSERT_EQ (record.getSize(), 6696u);
    const auto converted = readV1Program (record, 0);
    ASSERT_NE (converted, nullptr);
    EXPECT_EQ (converted->getChildByName ("Program")->getStringAttribute ("Name"), "V1Name");

    // A bank an older version wrote with them: imported, it is stored clean.
    const auto older = fixture.scratch.getFolder().getChildFile ("older.xml");
    ASSERT_TRUE (writeTextFile (older, bank (program (3, "Old&#1;&#27;Bank") + program (4, "Fine"))));
    ASSERT_FALSE (strictXml::isWellFormedFile (older));
    ASSERT_TRUE (programs.importBankFile (older));
    EXPECT_EQ (namesIn (programs), juce::StringArray ({ "OldBank", "Fine" }));
    EXPECT_TRUE (strictXml::isWellFormedFile (fixture.bankFile(), &error)) << error;
}

// A bank edited by hand as the framework's reader took it: an attribute
// written twice (the first counts), names led by a digit, and far more
// attributes than a program of ours has. It is loaded, not set aside.
TEST (ProgramBank, AHandEditedBankLoadsAsTheFrameworksReaderReadIt)
{
    juce::String extra;

    for (int i = 0; i < 100; ++i)
        extra << " note" << i << "=\"" << i << "\"";

    const auto text = bank (program (3, "First", "<Parameter ID=\"sld_Volume\" 1st=\"x\" Value=\"0.25\" Value=\"0.75\"/>",
                                     " Favorite=\"0\" ProgramChange=\"-1\" Name=\"Second\" 2nd=\"y\"" + extra)
                            + program (5, "Other", parameter ("sld_Volume", "0.5")));
    BankFixture fixture (text);

    const auto& programs = fixture.bank->getPrograms();
    ASSERT_EQ (programs.size(), 2);
    EXPECT_EQ (programs[0].name, "First");
    EXPECT_EQ (programs[1].name, "Other");
    ASSERT_EQ (programs[0].parameters.size(), 1);
    EXPECT_EQ (programs[0].parameters[0].parameterID, "sld_Volume");
    EXPECT_FLOAT_EQ (programs[0].parameters[0].defaultValue, 0.25f);

    EXPECT_TRUE (fixture.bank->fileReports.getLines().isEmpty()) << fixture.bank->fileReports.getLines().joinIntoString ("\n");
    EXPECT_FALSE (fixture.scratch.getFolder().getChildFile ("MRVII.programs.unreadable").exists());
}
