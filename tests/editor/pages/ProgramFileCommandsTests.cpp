/*
 * Tests the program page's file commands from menu item to file and back. FileCommands opens the
 * editor and points its remembered folder at a scratch folder. Its run method calls
 * handleProgramMenu, accepts the question that items 5 and 13 ask first, blanks the dialog, then
 * completes the chooser with the given file. Snapshots of the live parameter values, of the whole
 * bank and of the bank file's bytes are taken before a command and compared after it. This shows
 * what an import or export changed and what it left alone.
 */
#include "editor/EditorTestSupport.h"
#include "parameters/V1ProgramFormat.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

using editorTest::EditorFixture;

namespace
{
// Reads the whole file, so two calls can be compared byte for byte.
juce::MemoryBlock contentOf (const juce::File& file)
{
    juce::MemoryBlock content;
    file.loadFileAsData (content);
    return content;
}

// The normalised value of every processor parameter, in the processor's order; comparing two of
// these shows whether the live sound changed at all.
std::vector<float> liveValues (PluginProjectAudioProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

// One program as the bank holds it: its ID, its name and its stored values in their stored order.
// The comparison covers all three, and it compares the values as vectors, so reordering the same
// values also counts as a difference.
struct ProgramSummary
{
    int id;
    juce::String name;
    std::vector<std::pair<juce::String, float>> values;

    bool operator== (const ProgramSummary& other) const
    {
        return id == other.id && name == other.name && values == other.values;
    }
};

// One summary per program, in bank order, so a bank import can be checked against the bank as it
// was before any change.
std::vector<ProgramSummary> bankSummary (PluginProjectAudioProcessor& processor)
{
    std::vector<ProgramSummary> summary;

    for (const auto& program : processor.programBank->getPrograms())
    {
        ProgramSummary entry { program.programID, program.name, {} };
        for (const auto& stored : program.parameters)
            entry.values.emplace_back (stored.parameterID, stored.defaultValue);
        summary.push_back (std::move (entry));
    }

    return summary;
}

// Returns -1 when the program stores no such parameter. That is outside the 0 to 1 range that
// getValue gives, so a missing value fails the comparison.
float storedValue (const ProgramEntry& program, const juce::String& parameterId)
{
    for (const auto& stored : program.parameters)
        if (stored.parameterID == parameterId)
            return stored.defaultValue;

    return -1.0f;
}

// The editor with its remembered folder in a scratch folder of the test's own.
struct FileCommands
{
    // The editor and processor references are bound from fixture, which is declared before them
    // and so is constructed first. Reordering the members would bind them to an unconstructed
    // fixture. Pending messages are delivered before the remembered folder is set.
    FileCommands() : editor (fixture.openEditor()), processor (fixture.processor())
    {
        processorTest::deliverMessages();
        editor.files->lastUserDirectory = scratch.getFolder().getFullPathName();
    }

    // Only a path: nothing is created in the scratch folder.
    juce::File file (const juce::String& name) const { return scratch.getFolder().getChildFile (name); }

    // A menu item, confirmed when it asks first, then the file chosen.
    void run (int menuItem, const juce::File& chosen)
    {
        // The completion is reset before the menu item runs, so whatever completion exists when
        // choose runs was set by this item.
        fixture.chooserCompletion = nullptr;
        editor.programPage->handleProgramMenu (menuItem);

        // Import Bank and Import V1 Bank ask before they open a chooser; accepting the question is
        // what opens it.
        if (menuItem == 5 || menuItem == 13)
            editor.dialog->onClose (true);

        // Blanked, so that after the chooser completes the dialog holds only what this command
        // reported. A command that reports nothing leaves the title empty.
        editor.dialog->title = {};
        editor.dialog->text = {};
        fixture.choose (chosen);
    }

    juce::File bankFile() { return processor.programBank->getBankFile(); }

    EditorFixture fixture;
    PluginProjectAudioProcessorEditor& editor;
    PluginProjectAudioProcessor& processor;
    ScratchFolder scratch;
};
}

//==============================================================================
TEST (ProgramFileCommands, ChoosersOpenWithTheirTitlesPatternsAndTheRememberedFolder)
{
    FileCommands commands;
    auto& editor = commands.editor;

    // Names are made fit for a file name.
    editor.programPage->programCellEdited (2, 3, "Slash/Colon:Name");
    editor.programPage->selectedProgramRow = 3;

    // One row per menu item: the expected chooser title, pattern and save mode, and the start of
    // the suggested file name. The start is nullptr for imports, which open at the remembered
    // folder itself.
    struct Row { int item; const char* title; const char* pattern; bool saving; const char* fileStart; };
    const Row rows[] = {
        { 1, "Import Program", "*.xml", false, nullptr },
        { 2, "Export Program", "*.xml", true, "SlashColonName.xml" },
        { 5, "Import Bank", "*.xml", false, nullptr },
        { 6, "Export Bank", "*.xml", true, "MRV-II Bank " },
        { 10, "Export V1 Program", "*.MRVProgram", true, "SlashColonName.MRVProgram" },
        { 11, "Import V1 Program", "*.MRVProgram", false, nullptr },
        { 12, "Export V1 Bank", "*.MRVBank", true, "MRV-II Bank " },
        { 13, "Import V1 Bank", "*.MRVBank", false, nullptr },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.title);
        commands.fixture.lastChooser = {};
        editor.programPage->handleProgramMenu (row.item);

        if (row.item == 5 || row.item == 13)
            editor.dialog->onClose (true);

        const auto& chooser = commands.fixture.lastChooser;
        EXPECT_EQ (chooser.title, row.title);
        EXPECT_EQ (chooser.pattern, row.pattern);
        EXPECT_EQ (chooser.saving, row.saving);

        // Imports open at the folder. Exports suggest a file inside it, named after program row 3
        // or starting with the bank prefix.
        if (row.fileStart == nullptr)
        {
            EXPECT_EQ (chooser.initialLocation, commands.scratch.getFolder());
        }
        else
        {
            EXPECT_EQ (chooser.initialLocation.getParentDirectory(), commands.scratch.getFolder());
            EXPECT_TRUE (chooser.initialLocation.getFileName().startsWith (row.fileStart)) << chooser.initialLocation.getFileName();
            EXPECT_FALSE (chooser.initialLocation.getFileName().containsChar (':'));
        }
    }

    // Cancelling changes nothing, not even the remembered folder.
    const auto folder = editor.files->lastUserDirectory;
    editor.dialog->title = {};
    commands.fixture.cancelChooser();
    EXPECT_EQ (editor.files->lastUserDirectory, folder);
    EXPECT_EQ (commands.processor.getGlobalSetting ("lastUserDirectory", "<none>"), "<none>");
    EXPECT_EQ (editor.dialog->title, "") << "nothing said";
}

TEST (ProgramFileCommands, ExportThenImportGivesTheSamePrograms)
{
    FileCommands commands;
    auto& editor = commands.editor;
    auto& processor = commands.processor;
    auto& volume = *processor.getParameters()[findParameterIndex ("sld_Volume")];
    // Taken before anything changes, so that the later bank import can be checked against the
    // original bank.
    const auto original = bankSummary (processor);
    const auto program3 = processor.programBank->getPrograms().getReference (3);

    // One program as XML: UTF-8 and one zero byte; the folder is remembered.
    const auto xmlProgram = commands.file ("program.xml");
    editor.programPage->selectedProgramRow = 3;
    commands.run (2, xmlProgram);
    const auto written = contentOf (xmlProgram);
    ASSERT_GT (written.getSize(), 1000u);
    // An exported XML file ends with one zero byte.
    EXPECT_EQ (written[written.getSize() - 1], 0);
    // Unlike a cancel, a completed export stores the folder as a global setting.
    EXPECT_EQ (processor.getGlobalSetting ("lastUserDirectory", {}), commands.scratch.getFolder().getFullPathName());

    // Importing it gives the live sound its values, and its name to the next
    // Write; neither the bank file nor the current program index changes.
    const int current = processor.getCurrentProgram();
    const auto bankBytes = contentOf (commands.bankFile());
    // Moved away from the program's value, so that the import has to visibly set it back.
    volume.setValueNotifyingHost (0.01f);
    commands.run (1, xmlProgram);
    EXPECT_EQ (editor.dialog->title, "PROGRAM IMPORTED SUCCESSFULLY");
    EXPECT_TRUE (editor.dialog->text.contains ("<" + program3.name + ">"));
    EXPECT_EQ (editor.programPage->programCombo->getText(), program3.name);
    EXPECT_EQ (processor.getCurrentProgram(), current);
    EXPECT_EQ (contentOf (commands.bankFile()), bankBytes);

    // The lists rebuilt (another program edited) keep naming the imported sound.
    editor.programPage->programCellEdited (3, 5, "edited meanwhile");
    processorTest::deliverMessages();
    EXPECT_EQ (editor.programPage->programCombo->getText(), program3.name);

    for (const auto& stored : program3.parameters)
    {
        // Stored parameters that the processor does not know (index below 0) are skipped.
        if (const int index = findParameterIndex (stored.parameterID); index >= 0)
        {
            EXPECT_NEAR (processor.getParameters()[index]->getValue(), stored.defaultValue, 1.0e-6f) << stored.parameterID;
        }
    }

    // One program as a V1 record: the aliased values come back, and bank
    // program 0 becomes the current program.
    const auto v1Program = commands.file ("program.MRVProgram");
    commands.run (10, v1Program);
    // A V1 program file is exactly one record long.
    EXPECT_EQ (v1Program.getSize(), v1ProgramRecordBytes);
    volume.setValueNotifyingHost (0.01f);
    commands.run (11, v1Program);
    EXPECT_EQ (editor.dialog->title, "PROGRAM IMPORTED SUCCESSFULLY");
    EXPECT_EQ (processor.getCurrentProgram(), 0);

    // A sample of parameters, drawbars and a tab among them, is enough to show that the aliased
    // values map back.
    for (const char* id : { "sld_Volume", "sld_db_up_b1", "sld_db_lo_a3", "sld_Reverb", "btn_TabPercussion" })
        EXPECT_NEAR (processor.getParameters()[findParameterIndex (id)]->getValue(), storedValue (program3, id), 1.0e-6f) << id;

    // The whole bank as XML, over a bank that lost programs meanwhile.
    const auto xmlBank = commands.file ("bank.xml");
    commands.run (6, xmlBank);
    EXPECT_EQ (contentOf (xmlBank)[contentOf (xmlBank).getSize() - 1], 0);
    const auto v1Bank = commands.file ("bank.MRVBank");
    commands.run (12, v1Bank);
    EXPECT_EQ (v1Bank.getSize(), v1BankBytes);

    // Deleting row 0 three times shrinks the bank, so the import has to bring back the programs
    // that are missing, not just overwrite the ones left.
    for (int deletions = 0; deletions < 3; ++deletions)
    {
        editor.programPage->selectedProgramRow = 0;
        editor.programPage->deleteSelectedProgram();
    }

    commands.run (5, xmlBank);
    EXPECT_EQ (editor.dialog->title, "BANK IMPORTED!");
    // Equal summaries mean the same IDs, names and stored values in the same order.
    EXPECT_TRUE (bankSummary (processor) == original);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (commands.fixture.ui().findTableListById ("table_Programs")->getNumRows(), (int) original.size());

    // The whole bank as V1 records: names, IDs and the aliased values.
    for (int deletions = 0; deletions < 3; ++deletions)
    {
        editor.programPage->selectedProgramRow = 0;
        editor.programPage->deleteSelectedProgram();
    }

    commands.run (13, v1Bank);
    EXPECT_EQ (editor.dialog->title, "BANK IMPORTED!");
    const auto& imported = processor.programBank->getPrograms();
    ASSERT_EQ (imported.size(), (int) original.size());

    // After a V1 bank import, each program's ID equals its index in the bank.
    for (int index = 0; index < imported.size(); ++index)
    {
        const auto before = processor.programBank->getPrograms()[index];
        EXPECT_EQ (before.name, original[(size_t) index].name);
        EXPECT_EQ (before.programID, index);
    }

    EXPECT_FLOAT_EQ (storedValue (imported.getReference (3), "sld_Volume"), storedValue (program3, "sld_Volume"));
    EXPECT_FLOAT_EQ (storedValue (imported.getReference (3), "sld_db_up_b4"), storedValue (program3, "sld_db_up_b4"));

    // No file of the conversion stays behind.
    EXPECT_EQ (juce::File (processor.settingsFolder).getNumberOfChildFiles (juce::File::findFilesAndDirectories
                                                                          | juce::File::ignoreHiddenFiles, "*import*"), 0);
    EXPECT_EQ (juce::File (processor.settingsFolder).getNumberOfChildFiles (juce::File::findFiles, ".*"), 0);
}

TEST (ProgramFileCommands, DamagedAndWrongKindFilesAreRefusedAndChangeNothing)
{
    FileCommands commands;
    auto& editor = commands.editor;
    auto& processor = commands.processor;

    // Builds a block of the text's bytes without its terminating zero.
    auto bytes = [] (const char* text) { return juce::MemoryBlock (text, std::strlen (text)); };

    // A record that is right but one byte short, and a bank whose every
    // record is an unused "Init Program" (it converts to an empty bank).
    juce::MemoryBlock shortRecord = writeV1Program ("<MRVII><Program Name=\"Short\"/></MRVII>");
    // Cut one byte short of a full record, so the record's length alone makes it invalid.
    shortRecord.setSize (v1ProgramRecordBytes - 1);

    // A zero-filled bank. Each record at record × v1ProgramRecordBytes starts with an "Init
    // Program N" record, and the rest of that record stays zero.
    juce::MemoryBlock unusedBank (v1BankBytes, true);
    for (int record = 0; record < v1BankProgramCount; ++record)
    {
        const auto initRecord = writeV1Program ("<MRVII><Program Name=\"Init Program " + juce::String (record) + "\"/></MRVII>");
        unusedBank.copyFrom (initRecord.getData(), record * v1ProgramRecordBytes, initRecord.getSize());
    }

    // Each case gives a menu item, the file content, the expected error title and start of text,
    // and a label for the trace.
    struct Case { int item; juce::MemoryBlock content; const char* title; const char* text; const char* what; };
    const Case cases[] = {
        { 1, bytes ("plain text"), "LOAD ERROR", "The file you've selected doesn't contain a valid Program.", "not XML" },
        { 1, bytes ("<Other><Program Name=\"X\"/></Other>"), "LOAD ERROR", "The file you've selected doesn't contain a valid Program.", "another kind of XML" },
        { 1, bytes ("<MRVII><Program><Parameter ID=\"sld_Volume\" Value=\"0.123\"/></Program></MRVII>"),
          "LOAD ERROR", "The file you've selected doesn't contain a valid Program.", "a program without a name: nothing applied" },
        { 1, bytes ("<MRVII><Program Name=\"Cut\"><Parameter ID=\"sld_Vol"), "LOAD ERROR", "The file you've selected doesn't contain a valid Program.", "cut off" },
        { 11, shortRecord, "LOAD ERROR", "The file you've selected doesn't contain a valid Program.", "a truncated V1 record" },
        { 11, juce::MemoryBlock (v1ProgramRecordBytes, true), "LOAD ERROR", "The file you've selected doesn't contain a valid Program.", "a V1 record without its mark" },
        { 11, {}, "LOAD ERROR", "The file you've selected doesn't contain a valid Program.", "an empty file" },
        { 5, bytes ("<Other><Program ID=\"0\" Name=\"X\"/></Other>"), "FILE ERROR", "The file you've selected doesn't contain a valid Program Bank.", "another kind of XML" },
        { 5, bytes ("<MRVII/>"), "FILE ERROR", "The file you've selected doesn't contain a valid Program Bank.", "an empty bank" },
        { 5, bytes ("<MRVII><Program ID=\"0\" Name=\"X\">"), "FILE ERROR", "The file you've selected doesn't contain a valid Program Bank.", "unreadable XML" },
        { 13, juce::MemoryBlock (v1BankBytes - 1, true), "FILE ERROR", "There was an error while converting the Bank file.", "a V1 bank one byte short" },
        { 13, juce::MemoryBlock (v1BankBytes + 1, true), "FILE ERROR", "There was an error while converting the Bank file.", "a V1 bank one byte long" },
        { 13, juce::MemoryBlock (v1BankBytes, true), "FILE ERROR", "There was an error while converting the Bank file.", "a V1 bank without its mark" },
        { 13, unusedBank, "FILE ERROR", "The file you've selected doesn't contain a valid Program Bank.", "a V1 bank of unused records" },
    };

    const auto settings = juce::File (processor.settingsFolder);
    // The names are sorted so that the comparison does not depend on the directory iterator's
    // order.
    auto settingsFiles = [&settings]
    {
        juce::StringArray names;
        for (const auto& entry : juce::RangedDirectoryIterator (settings, false, "*", juce::File::findFilesAndDirectories))
            names.add (entry.getFile().getFileName());
        names.sort (false);
        return names;
    };

    const auto file = commands.file ("chosen.bin");
    const auto bankBytes = contentOf (commands.bankFile());
    const auto filesBefore = settingsFiles();
    const auto soundBefore = liveValues (processor);
    const int current = processor.getCurrentProgram();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same chosen file is overwritten with each case's content before the command runs.
        ASSERT_TRUE (file.replaceWithData (c.content.getData(), c.content.getSize()));
        commands.run (c.item, file);

        // Every refusal must show an error and leave the bank file, the live sound, the current
        // program and the settings folder as they were.
        EXPECT_EQ (editor.dialog->type, TylDialogWindow::error);
        EXPECT_EQ (editor.dialog->title, c.title);
        EXPECT_TRUE (editor.dialog->text.startsWith (c.text)) << editor.dialog->text;
        EXPECT_EQ (contentOf (commands.bankFile()), bankBytes) << "the bank file, byte for byte";
        EXPECT_EQ (liveValues (processor), soundBefore);
        EXPECT_EQ (processor.getCurrentProgram(), current);
        EXPECT_EQ (settingsFiles(), filesBefore) << "no file of the conversion stays behind";
    }

    // Files far larger than any bank are refused unread (sparse files).
    for (int item : { 1, 5, 11, 13 })
    {
        SCOPED_TRACE (item);
        {
            // The stream jumps past maximumImportBytes and writes one byte, so the file's size
            // exceeds the limit while almost nothing is written.
            juce::FileOutputStream out (file);
            out.setPosition (ProgramBank::maximumImportBytes + 1);
            out.writeByte (1);
        }

        commands.run (item, file);
        EXPECT_EQ (editor.dialog->type, TylDialogWindow::error);
        EXPECT_TRUE (editor.dialog->text.contains ("is too large")) << editor.dialog->text;
        EXPECT_EQ (contentOf (commands.bankFile()), bankBytes);
        // Deleted, so that the next item's stream starts from a new file.
        file.deleteFile();
    }
}

TEST (ProgramFileCommands, AFailedExportKeepsTheOldFileAndSaysWhy)
{
    FileCommands commands;
    auto& editor = commands.editor;
    editor.programPage->selectedProgramRow = 2;

    // Writes that stop after a few bytes, as on a full disk (also for root,
    // whom folder permissions do not stop).
    for (auto [item, extension] : { std::pair<int, const char*> { 2, ".xml" }, { 6, ".xml" },
                                    { 10, ".MRVProgram" }, { 12, ".MRVBank" } })
    {
        SCOPED_TRACE (item);
        const auto old = commands.file (juce::String ("old") + extension);
        ASSERT_TRUE (old.replaceWithText ("the user's older export"));
        const auto oldBytes = contentOf (old);

        {
            // The limit lasts only for this block, so the checks below and later writes run
            // without it.
            const FileSizeLimit fullDisk (100);
            commands.run (item, old);
        }

        EXPECT_EQ (editor.dialog->type, TylDialogWindow::error);
        EXPECT_EQ (editor.dialog->title, "ERROR!");
        EXPECT_TRUE (editor.dialog->text.startsWith ("There was an error while exporting the file.\n")) << editor.dialog->text;
        EXPECT_TRUE (editor.dialog->text.contains ("could not be written completely")) << editor.dialog->text;
        EXPECT_EQ (contentOf (old), oldBytes);
        // Equal counts with and without hidden files mean that no hidden temporary file stayed in
        // the folder.
        EXPECT_EQ (commands.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles, "*"),
                   commands.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"))
            << "no temporary file left";
    }

    // A folder that is not there: its "parent" is a file.
    commands.run (6, commands.file ("old.xml").getChildFile ("bank.xml"));
    EXPECT_TRUE (editor.dialog->text.contains ("does not exist")) << editor.dialog->text;

    // A folder the user may not write to; root writes anyway, so only
    // another user can see this refusal.
    if (geteuid() != 0)
    {
        const auto locked = commands.file ("locked");
        ASSERT_TRUE (locked.createDirectory());
        const auto target = locked.getChildFile ("bank.xml");
        ASSERT_TRUE (target.replaceWithText ("older"));
        ASSERT_TRUE (locked.setReadOnly (true));
        commands.run (6, target);
        EXPECT_TRUE (editor.dialog->text.contains ("cannot be written to")) << editor.dialog->text;
        EXPECT_EQ (target.loadFileAsString(), "older");
        // Write permission is given back to the folder after the check.
        locked.setReadOnly (false);
    }
}

TEST (ProgramFileCommands, AnExportNamedWithoutItsExtensionGetsItAndAsksBeforeReplacing)
{
    FileCommands commands;
    auto& editor = commands.editor;
    const auto typed = commands.file ("my bank");
    const auto written = commands.file ("my bank.xml");

    // The typed name has no extension. The export adds .xml and creates no file under the typed
    // name.
    commands.run (6, typed);
    ASSERT_TRUE (written.existsAsFile());
    EXPECT_FALSE (typed.exists());

    // The chooser warned about "my bank", not about "my bank.xml".
    ASSERT_TRUE (written.replaceWithText ("keep me"));
    // Now "my bank.xml" exists, so the export asks first; declining leaves its text as it was.
    commands.run (6, typed);
    ASSERT_EQ (editor.dialog->title, "REPLACE FILE?");
    editor.dialog->onClose (false);
    EXPECT_EQ (written.loadFileAsString(), "keep me");

    commands.run (6, typed);
    // Accepting replaces the file with a new XML export.
    editor.dialog->onClose (true);
    EXPECT_NE (written.loadFileAsString(), "keep me");
    EXPECT_TRUE (written.loadFileAsString().startsWith ("<?xml"));
}
