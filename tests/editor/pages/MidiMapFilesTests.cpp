#include "editor/EditorTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The map page's file commands driven through their choosers, with files in
// a scratch folder.
struct MapFiles
{
    MapFiles() : editor (fixture.openEditor()) {}

    TylMidiMapManager& map() { return *fixture.processor().midiMapManager; }
    juce::File file (const juce::String& name) { return scratch.getFolder().getChildFile (name); }

    void exportTo (const juce::File& target)
    {
        editor.midiMapPage->chooseMidiMapToExport();
        fixture.choose (target);
    }

    void importFrom (const juce::File& source)
    {
        editor.midiMapPage->chooseMidiMapToImport();
        fixture.choose (source);
    }

    void changeEntry (const char* parameterId, int controller, int channel)
    {
        const int index = map().indexOfEntry (parameterId);
        auto entry = map().getEntry (index);
        entry.defaultCC = controller;
        entry.channel = channel;
        map().setEntryMapping (index, entry);
    }

    ScratchFolder scratch;
    EditorFixture fixture;
    PluginProjectAudioProcessorEditor& editor;
};
}

TEST (MidiMapFiles, ChoosersHaveTheirTitlesPatternsAndStartInTheRememberedFolder)
{
    MapFiles files;
    auto& editor = files.editor;
    editor.files->lastUserDirectory = files.scratch.getFolder().getFullPathName();

    editor.handleControlClick ("btn_MidiMap_Import", 0.0);
    EXPECT_EQ (files.fixture.lastChooser.title, "Import Map File");
    EXPECT_EQ (files.fixture.lastChooser.pattern, "*.xml");
    EXPECT_FALSE (files.fixture.lastChooser.saving);
    EXPECT_EQ (files.fixture.lastChooser.initialLocation, files.scratch.getFolder());

    editor.handleControlClick ("btn_MidiMap_Export", 0.0);
    const auto& request = files.fixture.lastChooser;
    EXPECT_EQ (request.title, "Export Map File");
    EXPECT_EQ (request.pattern, "*.xml");
    EXPECT_TRUE (request.saving);
    EXPECT_EQ (request.initialLocation.getParentDirectory(), files.scratch.getFolder());
    EXPECT_TRUE (request.initialLocation.getFileName().startsWith ("MRV-II Midi Map ")) << request.initialLocation.getFileName();
    EXPECT_FALSE (request.initialLocation.getFileName().containsChar (':')) << "a name every system can store";

    // Cancelled: nothing changes, not even the folder.
    const auto folderBefore = editor.files->lastUserDirectory;
    files.fixture.cancelChooser();
    EXPECT_EQ (editor.files->lastUserDirectory, folderBefore);
    EXPECT_FALSE (files.editor.dialog->isVisible());

    // A chosen file's folder is remembered and stored at once.
    const auto sub = files.file ("maps");
    ASSERT_TRUE (sub.createDirectory());
    files.exportTo (sub.getChildFile ("my map.xml"));
    EXPECT_EQ (editor.files->lastUserDirectory, sub.getFullPathName());
    EXPECT_EQ (files.fixture.processor().getGlobalSetting ("lastUserDirectory", ""), sub.getFullPathName());
}

TEST (MidiMapFiles, ExportThenImportGivesTheSameMap)
{
    MapFiles files;
    const auto exported = files.file ("map.xml");

    files.changeEntry ("sld_Volume", 11, 3);
    files.changeEntry ("sld_Reverb", -1, 0);
    const auto mapText = files.map().createXmlText();
    files.exportTo (exported);

    EXPECT_FALSE (files.editor.dialog->isVisible()) << files.editor.dialog->text;

    // The exchange form: the map's text and one zero byte.
    const auto bytes = bytesOf (exported);
    ASSERT_GT (bytes.getSize(), 1u);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[bytes.getSize() - 1], 0);
    EXPECT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize() - 1), mapText);

    // The map changes; importing the export brings it back, in the table too.
    files.map().resetToDefaults();
    files.editor.midiMapPage->selectedMapRow = 4;
    files.importFrom (exported);

    EXPECT_FALSE (files.editor.dialog->isVisible()) << files.editor.dialog->text;
    EXPECT_EQ (files.map().createXmlText(), mapText);
    EXPECT_EQ (files.editor.midiMapPage->selectedMapRow, -1) << "the table was refreshed";

    // Exporting over an older, longer file replaces it whole.
    ASSERT_TRUE (exported.replaceWithText (mapText + mapText + "tail"));
    files.exportTo (exported);
    EXPECT_EQ (bytesOf (exported).getSize(), (size_t) mapText.getNumBytesAsUTF8() + 1);
}

TEST (MidiMapFiles, ImportsThatAreNoMapAreRefusedAndLeaveTheMapAndItsFile)
{
    MapFiles files;
    auto& editor = files.editor;

    files.changeEntry ("sld_Volume", 11, 3);
    files.map().saveDefaultFile();
    const auto mapFile = files.map().getDefaultFile();
    const auto fileBefore = bytesOf (mapFile);
    const auto mapBefore = files.map().createXmlText();

    // A valid map to cut and damage.
    const auto good = files.file ("good.xml");
    files.exportTo (good);
    const auto goodText = bytesOf (good).toString();

    struct Case
    {
        const char* name;
        std::function<void (const juce::File&)> write;
        const char* reason;
    };

    const Case cases[] = {
        { "bank.xml", [] (const juce::File& f) { f.replaceWithText ("<?xml version=\"1.0\"?>\n<MRVII><Program ID=\"0\" Name=\"x\"/></MRVII>"); },
          "not a MIDI Map" },
        { "cut.xml", [&] (const juce::File& f) { f.replaceWithText (goodText.substring (0, goodText.length() / 2)); }, "not readable XML" },
        { "text.xml", [] (const juce::File& f) { f.replaceWithText ("CC=7 Channel=1"); }, "not readable XML" },
        { "empty.xml", [] (const juce::File& f) { f.create(); }, "not readable XML" },
        { "binary.xml", [] (const juce::File& f) { const char bytes[] = { '\xff', '\xfe', 0, 0, '<', 1, 2 }; f.replaceWithData (bytes, sizeof (bytes)); },
          "not readable XML" },
        { "entities.xml", [] (const juce::File& f) { f.replaceWithText ("<!DOCTYPE MIDIMAP [<!ENTITY a \"aaaa\">]><MIDIMAP><PARAM ID=\"sld_Volume\" CC=\"&a;\"/></MIDIMAP>"); },
          "not readable XML" },
        { "huge.xml", [] (const juce::File& f)
          {
              juce::FileOutputStream out (f);
              out.writeString ("<MIDIMAP>");
              juce::MemoryBlock spaces (1024 * 1024, false);
              spaces.fillWith (' ');
              for (int i = 0; i < 5; ++i)
                  out.write (spaces.getData(), spaces.getSize());
              out.writeString ("</MIDIMAP>");
          },
          "too large" },
        { "missing.xml", [] (const juce::File&) {}, "does not exist" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto source = files.file (c.name);
        c.write (source);

        editor.dialog->close();
        files.importFrom (source);

        EXPECT_EQ (editor.dialog->type, TylDialogWindow::error);
        EXPECT_EQ (editor.dialog->title, "LOAD ERROR");
        EXPECT_TRUE (editor.dialog->text.startsWith ("There was an error while loading the file you've provided.\n")) << editor.dialog->text;
        EXPECT_TRUE (editor.dialog->text.contains (c.reason)) << editor.dialog->text;

        EXPECT_EQ (files.map().createXmlText(), mapBefore);
        EXPECT_EQ (bytesOf (mapFile), fileBefore);
    }
}

TEST (MidiMapFiles, AFailedExportKeepsTheOldFileAndSaysWhy)
{
    MapFiles files;
    auto& editor = files.editor;
    const auto old = files.file ("old.xml");
    ASSERT_TRUE (old.replaceWithText ("the user's older map"));
    const auto oldBytes = bytesOf (old);

    {
        // Writes stop after a few bytes, as on a full disk.
        const FileSizeLimit fullDisk (100);
        files.exportTo (old);
    }

    EXPECT_EQ (editor.dialog->type, TylDialogWindow::error);
    EXPECT_EQ (editor.dialog->title, "ERROR!");
    EXPECT_TRUE (editor.dialog->text.startsWith ("There was an error while exporting the file.\n")) << editor.dialog->text;
    EXPECT_TRUE (editor.dialog->text.contains ("could not be written completely")) << editor.dialog->text;
    EXPECT_EQ (bytesOf (old), oldBytes);
    EXPECT_EQ (files.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles, "*"),
               files.scratch.getFolder().getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*"))
        << "no temporary file left";

    // A folder that is not there.
    files.exportTo (old.getChildFile ("map.xml"));
    EXPECT_TRUE (editor.dialog->text.contains ("does not exist")) << editor.dialog->text;
}
