#include "editor/EditorTestSupport.h"
#include "support/ProgramBankWorkerProcess.h"
#include "support/X11PointerEvents.h"
#include "support/X11WindowCapture.h"
#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>
#include <cstdlib>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
juce::StringArray programNames (PluginProjectAudioProcessor& processor)
{
    juce::StringArray names;
    for (const auto& program : processor.programBank->getPrograms())
        names.add (program.name);
    return names;
}

juce::Array<int> programIds (PluginProjectAudioProcessor& processor)
{
    juce::Array<int> ids;
    for (const auto& program : processor.programBank->getPrograms())
        ids.add (program.programID);
    return ids;
}

float storedValue (PluginProjectAudioProcessor& processor, int program, const char* parameterId)
{
    const auto entry = processor.programBank->getPrograms()[program];

    for (const auto& stored : entry.parameters)
        if (stored.parameterID == parameterId)
            return stored.defaultValue;

    return -1.0f;
}

// The program page as the layout builds it.
struct OpenProgramPage
{
    OpenProgramPage() : fixture (Layout::embeddedWhenPresent), editor (fixture.openEditor()), processor (fixture.processor())
    {
        processorTest::deliverMessages();
        fixture.ui().selectTabByName ("PROGRAMS");
    }

    TylTableList& table() { return *fixture.ui().findTableListById ("table_Programs"); }

    juce::String cell (int column, int row) { return table().onCellText (column, row); }

    juce::Button* star (int row)
    {
        return dynamic_cast<juce::Button*> (table().table.getCellComponent (4, row));
    }

    void selectRow (int row)
    {
        table().table.selectRow (row);
    }

    EditorFixture fixture;
    PluginProjectAudioProcessorEditor& editor;
    PluginProjectAudioProcessor& processor;
};
}

//==============================================================================
TEST (ProgramPage, ShowsTheBankInTheTableAndTheMainPagesList)
{
    OpenProgramPage page;
    const int count = page.processor.programBank->getPrograms().size();
    const auto first = page.processor.programBank->getPrograms()[0];

    ASSERT_EQ (page.table().getNumRows(), count);
    EXPECT_EQ (page.cell (1, 0), "0") << "the # column starts at 0";
    EXPECT_EQ (page.cell (1, count - 1), juce::String (count - 1));
    EXPECT_EQ (page.cell (2, 0), first.name);
    EXPECT_EQ (page.cell (3, 0), first.description);
    EXPECT_EQ (page.cell (5, 0), "OFF");
    EXPECT_EQ (page.cell (4, 0), "");
    EXPECT_EQ (page.cell (2, count), "") << "past the end";

    ASSERT_NE (page.editor.programPage->programCombo, nullptr);
    EXPECT_EQ (page.editor.programPage->programCombo->getNumItems(), count);
    EXPECT_EQ (page.editor.programPage->programCombo->getItemText (0), first.name);

    // After the refresh's "ProgramChanged" the current program is selected in both.
    EXPECT_EQ (page.editor.programPage->selectedProgramRow, page.processor.getCurrentProgram());
    EXPECT_TRUE (page.table().table.isRowSelected (page.processor.getCurrentProgram()));

    // A double click on the "#" cell selects that program; on another cell it does not.
    const auto doubleClick = uiTest::mouseEventAt (page.table(), {}, {}, {}, 2);
    page.table().cellDoubleClicked (7, 2, doubleClick);
    EXPECT_EQ (page.processor.getCurrentProgram(), 0);
    page.table().cellDoubleClicked (7, 1, doubleClick);
    EXPECT_EQ (page.processor.getCurrentProgram(), 7);

    // The table follows a selection by the user.
    page.selectRow (12);
    EXPECT_EQ (page.editor.programPage->selectedProgramRow, 12);
}

// What the program table's cells take: a name and a description up to
// their length, a Program Change number 0..127 or "OFF". A text past the
// limit is never cut without a word: typing stops there, and one that
// reaches the bank longer (or a number past 127, or no number) is refused
// with the reason, as the MIDI map's cells refuse theirs.
TEST (ProgramPage, CellEditsStopAtTheLimitOrAreRefusedWithTheReason)
{
    OpenProgramPage page;
    auto& bank = *page.processor.programBank;
    auto& dialog = *page.editor.dialog;
    const auto name32 = juce::String::repeatedString ("N", 32);
    const auto description64 = juce::String::repeatedString ("d", 64);
    const juce::String nameReason ("A Program name holds at most 32 characters.");
    const juce::String descriptionReason ("A Program description holds at most 64 characters.");
    const juce::String numberReason ("The Program Change number goes from 0 to 127 (OFF for none).");

    // clang-format off
    struct Case { int column; juce::String text; juce::String shownAfter; juce::String reason; };
    const Case cases[] = {
        { 2, name32, name32, {} },
        { 2, name32 + "X", name32, nameReason },
        { 2, "", name32, {} },                          // a cleared name changes nothing
        { 3, description64, description64, {} },
        { 3, description64 + "x", description64, descriptionReason },
        { 3, "", "", {} },                                // an empty description is stored
        { 5, "7", "7", {} },
        { 5, "127", "127", {} },
        { 5, "128", "127", numberReason },
        { 5, "200", "127", numberReason },
        { 5, "12abc", "127", numberReason },
        { 5, "99999999999999999999", "127", numberReason },
        { 5, "off", "OFF", {} },
        { 5, " 12 ", "12", {} },
        { 5, "Off 3", "OFF", {} },
        { 5, "0", "0", {} },
        { 5, "", "OFF", {} },
        { 5, "-4", "OFF", {} },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("\"" + c.text + "\" in column " + juce::String (c.column));
        dialog.title = {};
        dialog.text = {};
        page.editor.programPage->programCellEdited (c.column, 3, c.text);
        EXPECT_EQ (page.cell (c.column, 3), c.shownAfter);
        EXPECT_EQ (dialog.text, c.reason);
        EXPECT_EQ (dialog.title, c.reason.isEmpty() ? juce::String() : juce::String ("NOT CHANGED"));
    }

    EXPECT_EQ (bank.getPrograms().getReference (3).programChange, -1);
    EXPECT_EQ (bank.getPrograms().getReference (3).name, name32);

    // Through the table's entry popup, as the user types it: the name stops
    // at 32 characters, the number is refused past 127.
    auto typeInto = [&page] (int column, int row, const juce::String& typed)
    {
        page.table().showCellEditor (column, row, page.cell (column, row));
        auto& field = page.table().popup->getTextField();
        field.selectAll();
        field.insertTextAtCaret (typed);
        const auto shown = field.getText();
        page.table().popup->acceptEntry();
        return shown;
    };

    EXPECT_EQ (typeInto (2, 4, juce::String::repeatedString ("a", 40)), juce::String::repeatedString ("a", 32));
    EXPECT_EQ (bank.getPrograms().getReference (4).name, juce::String::repeatedString ("a", 32));
    EXPECT_EQ (typeInto (3, 4, juce::String::repeatedString ("b", 70)).length(), 64);
    EXPECT_EQ (typeInto (5, 4, "200"), "200") << "any number can be typed";
    EXPECT_EQ (bank.getPrograms().getReference (4).programChange, -1) << "and is refused";
    EXPECT_EQ (dialog.text, numberReason);
    EXPECT_EQ (typeInto (5, 4, "9"), "9");
    EXPECT_EQ (bank.getPrograms().getReference (4).programChange, 9);
    EXPECT_EQ (page.table().popup->getParentComponent(), &page.editor) << "the entry covers the whole window";

    // A name a bank file holds longer is taken back unchanged without a word.
    const auto longName = juce::String::repeatedString ("L", 40);
    ASSERT_TRUE (bank.setProgramAttribute (5, "Name", longName));
    page.editor.programPage->refreshProgramList();
    dialog.text = {};
    page.editor.programPage->programCellEdited (2, 5, page.cell (2, 5));
    EXPECT_EQ (dialog.text, "");
    EXPECT_EQ (bank.getPrograms().getReference (5).name, longName);
}

TEST (ProgramPage, FavouriteStarsFollowTheBankAndColourTheList)
{
    OpenProgramPage page;
    page.table().table.updateContent();

    auto* star = page.star (2);
    ASSERT_NE (star, nullptr);
    EXPECT_FALSE (star->getToggleState());
    EXPECT_EQ (star->getComponentID(), "2");

    const auto plain = page.editor.programPage->programCombo->getItem (2)->findColour (juce::Label::textColourId);

    // The user clicks the star: the bank file takes it, the list colours it.
    auto click = [] (juce::Component& button)
    {
        const auto centre = button.getLocalBounds().getCentre().toFloat();
        button.mouseDown (uiTest::mouseEventAt (button, centre, centre, juce::ModifierKeys::leftButtonModifier));
        button.mouseUp (uiTest::mouseEventAt (button, centre, centre, juce::ModifierKeys::leftButtonModifier));
    };

    click (*star);
    EXPECT_TRUE (page.processor.programBank->getPrograms().getReference (2).favorite);
    EXPECT_TRUE (page.star (2)->getToggleState());
    EXPECT_EQ (plain, juce::Colour (0xFFF0F0F0));
    EXPECT_NE (page.editor.programPage->programCombo->getItem (2)->findColour (juce::Label::textColourId), plain);

    click (*page.star (2));
    EXPECT_FALSE (page.processor.programBank->getPrograms().getReference (2).favorite);
}

TEST (ProgramPage, RowButtonsAndDraggingReorderTheBank)
{
    OpenProgramPage page;
    auto& editor = page.editor;
    const auto before = programNames (page.processor);
    const int count = before.size();

    // MOVE UP / MOVE DOWN swap with the neighbour; not past either end.
    editor.programPage->selectedProgramRow = 3;
    editor.handleControlClick ("btn_Program_MoveUp", 0.0);
    EXPECT_EQ (programNames (page.processor)[2], before[3]);
    EXPECT_EQ (programNames (page.processor)[3], before[2]);
    editor.programPage->selectedProgramRow = 2;
    editor.handleControlClick ("btn_Program_MoveDown", 0.0);
    EXPECT_EQ (programNames (page.processor), before);

    editor.programPage->selectedProgramRow = 0;
    editor.handleControlClick ("btn_Program_MoveUp", 0.0);
    editor.programPage->selectedProgramRow = count - 1;
    editor.handleControlClick ("btn_Program_MoveDown", 0.0);
    EXPECT_EQ (programNames (page.processor), before);

    // Dragging row 5 onto row 2: the former row 5 is row 2, rows 2-4 move down
    // by one, and the bank uses the same IDs as before.
    const auto idsBefore = programIds (page.processor);
    page.table().onRowMoved (5, 2);
    auto after = programNames (page.processor);
    EXPECT_EQ (after[2], before[5]);
    EXPECT_EQ (after[3], before[2]);
    EXPECT_EQ (after[5], before[4]);
    EXPECT_EQ (after[6], before[6]);
    EXPECT_EQ (programIds (page.processor), idsBefore);
    EXPECT_EQ (page.cell (2, 2), before[5]);

    // And back down again; a drop outside the rows does nothing.
    page.table().onRowMoved (2, 5);
    page.table().onRowMoved (2, -1);
    EXPECT_EQ (programNames (page.processor), before);

    // DELETE asks first, naming the program: Cancel keeps it, OK deletes
    // that program, even when another row was selected meanwhile.
    editor.programPage->selectedProgramRow = 4;
    editor.handleControlClick ("btn_Program_Delete", 0.0);
    ASSERT_EQ (editor.dialog->title, "DELETE PROGRAM?");
    EXPECT_EQ (editor.dialog->text, "Are you sure you want to delete the selected Program <" + before[4] + ">?");
    editor.dialog->onClose (false);
    EXPECT_EQ (programNames (page.processor), before);

    editor.handleControlClick ("btn_Program_Delete", 0.0);
    editor.programPage->selectedProgramRow = 6;
    editor.dialog->onClose (true);
    after = before;
    after.remove (4);
    EXPECT_EQ (programNames (page.processor), after);
    EXPECT_EQ (page.table().getNumRows(), count - 1);

    // Auto PC numbers by position, All Off clears.
    editor.handleControlClick ("btn_Program_PC_Auto", 0.0);
    EXPECT_EQ (page.cell (5, 9), "9");
    editor.handleControlClick ("btn_Program_PC_AllOff", 0.0);
    EXPECT_EQ (page.cell (5, 9), "OFF");
}

// The user plays a program from the main page, then moves it on the program
// page: the selection goes with it, and the main page and Write keep naming
// it, wherever it or its neighbours go.
TEST (ProgramPage, MovedProgramsKeepTheSelectionAndTheSoundKeepsItsName)
{
    OpenProgramPage page;
    auto& editor = page.editor;
    auto& processor = page.processor;
    const auto before = programNames (processor);

    auto click = [&editor] (const char* id, double value = 0.0)
    {
        editor.handleControlClick (id, value);
        processorTest::deliverMessages();
    };

    auto writeProposes = [&editor]
    {
        editor.handleControlClick ("btn_Write", 0.0);
        return editor.entryPopup->getTextField().getText();
    };

    // The sound, the main page's name, Write's name and the table's selection.
    auto expectPlaying = [&] (const juce::String& name, int row, int selectedRow)
    {
        EXPECT_EQ (processor.getCurrentProgram(), row);
        EXPECT_EQ (processor.getProgramName (row), name);
        EXPECT_EQ (editor.programPage->programCombo->getText(), name);
        EXPECT_EQ (editor.programPage->programCombo->selectedId, row + 1);
        EXPECT_EQ (writeProposes(), name);
        EXPECT_EQ (editor.programPage->selectedProgramRow, selectedRow);
        EXPECT_TRUE (page.table().table.isRowSelected (selectedRow));
    };

    click ("cmb_SelectProgram", 6.0);
    const auto playing = before[5];
    expectPlaying (playing, 5, 5);

    {
        SCOPED_TRACE ("MOVE UP twice");
        click ("btn_Program_MoveUp");
        click ("btn_Program_MoveUp");
        expectPlaying (playing, 3, 3);
        EXPECT_EQ (processor.getProgramName (4), before[3]);
        EXPECT_EQ (processor.getProgramName (5), before[4]);
    }
    {
        SCOPED_TRACE ("MOVE DOWN");
        click ("btn_Program_MoveDown");
        expectPlaying (playing, 4, 4);
        EXPECT_EQ (processor.getProgramName (3), before[3]);
    }
    {
        SCOPED_TRACE ("a program that does not sound, moved past the one that does");
        page.selectRow (3);
        click ("btn_Program_MoveDown");
        click ("btn_Program_MoveDown");
        EXPECT_EQ (processor.getProgramName (5), before[3]);
        expectPlaying (playing, 3, 5);
    }
    {
        SCOPED_TRACE ("dragged: the sounding program itself, then another across it");
        page.table().onRowMoved (3, 0);
        processorTest::deliverMessages();
        expectPlaying (playing, 0, 0);

        page.table().onRowMoved (9, 0);
        processorTest::deliverMessages();
        EXPECT_EQ (processor.getProgramName (0), before[9]);
        expectPlaying (playing, 1, 0);
    }

    // The bank holds the same programs, the sounding one with its own values.
    auto sorted = programNames (processor);
    auto expected = before;
    sorted.sort (false);
    expected.sort (false);
    EXPECT_EQ (sorted, expected);
}

TEST (ProgramPage, DeletingTheSoundingProgramKeepsItsNameForWrite)
{
    OpenProgramPage page;
    auto& editor = page.editor;
    auto& processor = page.processor;
    const auto before = programNames (processor);
    const int count = before.size();

    editor.handleControlClick ("cmb_SelectProgram", 3.0);
    processorTest::deliverMessages();
    const auto playing = before[2];
    const float volume = page.fixture.parameterValue ("sld_Volume");

    page.selectRow (2);
    editor.handleControlClick ("btn_Program_Delete", 0.0);
    EXPECT_EQ (editor.dialog->text, "Are you sure you want to delete the selected Program <" + playing + ">?");
    editor.dialog->onClose (true);
    processorTest::deliverMessages();

    // Gone from the bank, still sounding: no stored program is current, and
    // the main page does not name the program that took its row.
    EXPECT_EQ (processor.programBank->getPrograms().size(), count - 1);
    EXPECT_FALSE (programNames (processor).contains (playing));
    EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), -1);
    EXPECT_EQ (processor.getCurrentProgram(), 2) << "a host is shown the program now in its place";
    EXPECT_EQ (editor.programPage->programCombo->getText(), playing);

    // Editing another program rebuilds the lists; the name stays.
    editor.programPage->programCellEdited (3, 4, "changed meanwhile");
    processorTest::deliverMessages();
    EXPECT_EQ (editor.programPage->programCombo->getText(), playing);

    // Write offers it and stores it again, as a new program that is then current.
    editor.handleControlClick ("btn_Write", 0.0);
    ASSERT_EQ (editor.entryPopup->getTextField().getText(), playing);
    editor.entryPopup->acceptEntry();
    processorTest::deliverMessages();
    ASSERT_EQ (processor.programBank->getPrograms().size(), count);
    EXPECT_EQ (processor.getProgramName (count - 1), playing);
    EXPECT_EQ (processor.getCurrentProgram(), count - 1);
    EXPECT_EQ (editor.programPage->programCombo->selectedId, count);
    EXPECT_FLOAT_EQ (storedValue (processor, count - 1, "sld_Volume"), volume);

    // Another program chosen: named as usual.
    editor.handleControlClick ("btn_Prev", 0.0);
    processorTest::deliverMessages();
    EXPECT_EQ (editor.programPage->programCombo->getText(), processor.getProgramName (count - 2));
}

TEST (ProgramPage, WriteStoresTheLiveSoundUnderTheNameEntered)
{
    OpenProgramPage page;
    auto& editor = page.editor;
    auto& processor = page.processor;
    const int count = processor.programBank->getPrograms().size();

    processor.setCurrentProgram (5);
    processorTest::deliverMessages();
    const auto currentName = processor.getProgramName (5);

    // As the user types it.
    auto write = [&editor] (const juce::String& name)
    {
        editor.handleControlClick ("btn_Write", 0.0);
        auto& field = editor.entryPopup->getTextField();
        field.selectAll();
        field.insertTextAtCaret (name);
        editor.entryPopup->acceptEntry();
    };

    editor.handleControlClick ("btn_Write", 0.0);
    ASSERT_NE (editor.entryPopup, nullptr);
    EXPECT_TRUE (editor.entryPopup->isVisible());
    EXPECT_EQ (editor.entryPopup->getParentComponent(), editor.pluginUI.get());
    EXPECT_EQ (editor.entryPopup->getTitleLabel().getText(), "Save Program as:");
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), currentName) << "the name the list shows";
    EXPECT_TRUE (editor.entryPopup->getNoteLabel().getText().startsWith ("Keep the same name to overwrite"));
    uiTest::dispatchFor (400);   // its fade-in
    uiTest::writeSnapshot (editor, "program_page_write_entry");

    // The same name overwrites the current program.
    processor.getParameters()[findParameterIndex ("sld_Volume")]->setValueNotifyingHost (0.25f);
    write (currentName);
    EXPECT_EQ (processor.programBank->getPrograms().size(), count);
    EXPECT_FLOAT_EQ (storedValue (processor, 5, "sld_Volume"), 0.25f);
    EXPECT_EQ (processor.getCurrentProgram(), 5);

    // A new name appends a program and selects it; at most 32 characters.
    write (juce::String::repeatedString ("x", 40));
    ASSERT_EQ (processor.programBank->getPrograms().size(), count + 1);
    EXPECT_EQ (processor.getProgramName (count), juce::String::repeatedString ("x", 32));
    EXPECT_EQ (processor.getCurrentProgram(), count);

    // Another program's name asks first: Cancel keeps it, OK replaces it; the
    // current program stays current (and is applied again).
    const auto otherName = processor.getProgramName (9);
    processor.getParameters()[findParameterIndex ("sld_Volume")]->setValueNotifyingHost (0.75f);
    write (otherName);
    ASSERT_EQ (editor.dialog->title, "OVERWRITE PROGRAM?");
    editor.dialog->onClose (false);
    EXPECT_NE (storedValue (processor, 9, "sld_Volume"), 0.75f);
    EXPECT_EQ (processor.getCurrentProgram(), count);

    write (otherName);
    editor.dialog->onClose (true);
    EXPECT_FLOAT_EQ (storedValue (processor, 9, "sld_Volume"), 0.75f);
    EXPECT_EQ (processor.getCurrentProgram(), count);
    EXPECT_FLOAT_EQ (page.fixture.parameterValue ("sld_Volume"), storedValue (processor, count, "sld_Volume"));
    EXPECT_EQ (processor.programBank->getPrograms().size(), count + 1);

    // An empty name stores nothing.
    editor.programPage->saveProgramAs ({});
    EXPECT_EQ (processor.programBank->getPrograms().size(), count + 1);
}

namespace
{
    // One start of the instrument as the standalone makes it, in the settings
    // folder the test set up: the processor, prepared, with the state kept at
    // the last quit restored, then its window, used with the mouse and keys.
    struct StartInWindow
    {
        explicit StartInWindow (const juce::MemoryBlock& keptState = {})
        {
            processorTest::keepVersion1TablesAlive();
            processor = std::make_unique<PluginProjectAudioProcessor>();
            processor->setGlobalSetting ("HideWelcome", "1");
            processor->setRateAndBufferSizeDetails (44100.0, 512);
            processor->prepareToPlay (44100.0, 512);

            if (! keptState.isEmpty())
                processor->setStateInformation (keptState.getData(), (int) keptState.getSize());

            editor.reset (dynamic_cast<PluginProjectAudioProcessorEditor*> (processor->createEditorIfNeeded()));
            window = std::make_unique<uiTest::HeadlessWindow> (*editor);
            processorTest::deliverMessages();
        }

        ~StartInWindow()
        {
            window.reset();
            editor.reset();
            processor->releaseResources();
            processor.reset();
        }

        // What a quit keeps.
        juce::MemoryBlock state()
        {
            juce::MemoryBlock block;
            processor->getStateInformation (block);
            return block;
        }

        juce::Component& control (const juce::String& id)
        {
            for (auto* panel : editor->pluginUI->getPanels())
                if (auto* found = editorTest::findControlIn (*panel, id))
                    return *found;

            ADD_FAILURE() << "no control " << id;
            return *editor;
        }

        void click (juce::Component& component)
        {
            window->click (window->centreOf (component));
            processorTest::deliverMessages();
        }

        void click (const juce::String& id) { click (control (id)); }

        // WRITE, then the name typed over the one offered (none: the offered
        // one kept) and Return.
        juce::String write (const juce::String& typed = {})
        {
            click ("btn_Write");
            EXPECT_TRUE (uiTest::dispatchUntil ([this]
                                                { return editor->entryPopup != nullptr && editor->entryPopup->getTextField().hasKeyboardFocus (true); },
                                                20000))
                << "the entry takes the keys";
            const auto offered = editor->entryPopup->getTextField().getText();

            if (typed.isNotEmpty())
                window->type (typed);

            window->pressKey (juce::KeyPress::returnKey);
            processorTest::deliverMessages();
            return offered;
        }

        juce::String mainPageName() { return editor->programPage->programCombo->getText(); }

        std::unique_ptr<PluginProjectAudioProcessor> processor;
        std::unique_ptr<PluginProjectAudioProcessorEditor> editor;
        std::unique_ptr<uiTest::HeadlessWindow> window;
    };

    juce::Array<float> storedValues (PluginProjectAudioProcessor& processor, int program)
    {
        juce::Array<float> values;
        for (const auto& stored : processor.programBank->getPrograms()[program].parameters)
            values.add (stored.defaultValue);
        return values;
    }
}

// The dice, WRITE "Temp Sound", DELETE it on the PROGRAMS page, quit, start
// again: the sound comes back under its own name, not as program 0. The
// main page names it, WRITE offers it, and WRITE under program 0's name asks
// first; program 0 stays as it was until the user says yes. A state an
// earlier version kept for such a sound (no name, no place) comes back as
// "Restored Program" in the same way.
TEST (ProgramPage, ADeletedProgramsSoundComesBackUnderItsNameAfterARestart)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    ScratchConfigHome home;
    juce::MemoryBlock kept;
    juce::Array<float> diced;

    {
        StartInWindow first;
        auto& processor = *first.processor;
        const int count = processor.programBank->getNumPrograms();

        juce::Array<float> before;
        for (auto* parameter : processor.getParameters())
            before.add (parameter->getValue());

        first.click ("btn_Randomize");
        for (auto* parameter : processor.getParameters())
            diced.add (parameter->getValue());
        ASSERT_NE (diced, before) << "the dice made a sound of its own";

        first.write ("Temp Sound");
        ASSERT_EQ (processor.getProgramName (count), "Temp Sound");
        ASSERT_EQ (processor.programBank->getCurrentProgramIndex(), count);

        // Its row, selected as the current program's, then DELETE and OK.
        first.click ("btn_ProgramFiles");
        auto& table = *first.editor->pluginUI->findTableListById ("table_Programs");
        ASSERT_TRUE (table.table.isRowSelected (count));
        const auto row = first.window->getLocalArea (&table.table, table.table.getRowPosition (count, true));
        first.window->click (row.toFloat().withWidth (30.0f).getCentre());
        first.click ("btn_Program_Delete");
        ASSERT_EQ (first.editor->dialog->title, "DELETE PROGRAM?");
        first.click (first.editor->dialog->okButton);
        ASSERT_EQ (processor.programBank->getNumPrograms(), count) << "deleted";
        EXPECT_EQ (first.mainPageName(), "Temp Sound");

        kept = first.state();
    }

    // As an earlier version kept the same sound.
    auto keptText = juce::String::fromUTF8 (static_cast<const char*> (kept.getData()) + 8, (int) kept.getSize() - 9);
    ASSERT_TRUE (keptText.contains ("Name=\"Temp Sound\"")) << "the held name is kept";
    ASSERT_TRUE (keptText.contains ("ProgramIndex=\"-1\""));
    const auto earlierText = juce::parseXML (keptText.replace ("Name=\"Temp Sound\"", "Name=\"\""));
    ASSERT_NE (earlierText, nullptr);
    juce::MemoryBlock earlier;
    juce::AudioProcessor::copyXmlToBinary (*earlierText, earlier);

    // clang-format off
    struct Case { const char* what; const juce::MemoryBlock& state; juce::String name; };
    const Case cases[] = {
        { "the state kept at the quit", kept, "Temp Sound" },
        { "an earlier version's state", earlier, "Restored Program" },
    };
    // clang-format on

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StartInWindow next (c.state);
        auto& processor = *next.processor;
        const int count = processor.programBank->getNumPrograms();
        const auto programZero = storedValues (processor, 0);
        const auto programZeroName = processor.getProgramName (0);

        for (int i = 0; i < processor.getParameters().size(); ++i)
            ASSERT_EQ (processor.getParameters()[i]->getValue(), diced[i]) << "the sound comes back";

        EXPECT_EQ (next.mainPageName(), c.name);
        EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), -1) << "no stored program sounds";
        EXPECT_TRUE (juce::isPositiveAndBelow (processor.getCurrentProgram(), count)) << "a host is shown a program";
        uiTest::writeSnapshot (*next.editor, "program_page_restored_" + c.name.replaceCharacter (' ', '_'));

        // Program 0's name: asked first; Cancel leaves it as it was.
        EXPECT_EQ (next.write (programZeroName), c.name) << "WRITE offers the held name";
        ASSERT_EQ (next.editor->dialog->title, "OVERWRITE PROGRAM?");
        next.click (next.editor->dialog->cancelButton);
        EXPECT_EQ (storedValues (processor, 0), programZero);
        EXPECT_EQ (processor.programBank->getNumPrograms(), count);
        EXPECT_EQ (next.mainPageName(), c.name);

        // Its own name: stored as a new program, which then sounds.
        EXPECT_EQ (next.write(), c.name);
        ASSERT_EQ (processor.programBank->getNumPrograms(), count + 1);
        EXPECT_EQ (processor.getProgramName (count), c.name);
        EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), count);
        EXPECT_EQ (storedValues (processor, 0), programZero);
        EXPECT_EQ (next.mainPageName(), c.name);

        // The next case starts from the bank the first start left.
        ASSERT_TRUE (processor.programBank->deleteProgram (count));
    }
}

// Another instance (another process) swaps, moves and deletes programs while
// a program sounds here: the main page and Write keep naming the program
// that sounds, wherever it went; deleted there, Write offers its name and
// stores it as a new program, never over the one that took its place.
TEST (ProgramPage, TheSoundingProgramKeepsItsNameWhileAnotherInstanceChangesTheBank)
{
    OpenProgramPage page;
    auto& editor = page.editor;
    auto& processor = page.processor;
    const auto folder = processor.programBank->getBankFile().getParentDirectory();

    editor.handleControlClick ("cmb_SelectProgram", 6.0);
    processorTest::deliverMessages();
    const auto playing = processor.getProgramName (5);
    const float volume = page.fixture.parameterValue ("sld_Volume");

    // The other instance's edit, then this one's timer notices it.
    auto elsewhere = [&] (const juce::StringArray& edit)
    {
        auto arguments = edit;
        arguments.insert (0, "edit");
        const auto done = bankWorker::run (folder, arguments);
        ASSERT_TRUE (done.finished && done.exitCode == 0) << done.output;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (200);
    };

    auto expectPlaying = [&] (int row)
    {
        EXPECT_EQ (processor.getCurrentProgram(), row);
        EXPECT_EQ (processor.getProgramName (row), playing);
        EXPECT_EQ (editor.programPage->programCombo->getText(), playing);
        EXPECT_FLOAT_EQ (page.fixture.parameterValue ("sld_Volume"), volume);
        editor.handleControlClick ("btn_Write", 0.0);
        EXPECT_EQ (editor.entryPopup->getTextField().getText(), playing);
    };

    {
        SCOPED_TRACE ("swapped with the next");
        elsewhere ({ "swap", "5", "6" });
        expectPlaying (6);
    }
    {
        SCOPED_TRACE ("moved to the top");
        elsewhere ({ "move", "6", "0" });
        expectPlaying (0);
    }
    {
        SCOPED_TRACE ("another one renamed");
        elsewhere ({ "rename", "3", "Renamed elsewhere" });
        expectPlaying (0);
    }

    const int count = processor.getNumPrograms();
    const auto successor = processor.getProgramName (1);

    elsewhere ({ "delete", "0" });
    EXPECT_EQ (processor.getNumPrograms(), count - 1);
    EXPECT_EQ (processor.programBank->getCurrentProgramIndex(), -1);
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "a host is shown the program now in its place";
    EXPECT_EQ (editor.programPage->programCombo->getText(), playing);

    editor.handleControlClick ("btn_Write", 0.0);
    ASSERT_EQ (editor.entryPopup->getTextField().getText(), playing);
    editor.dialog->title = {};
    editor.entryPopup->acceptEntry();
    processorTest::deliverMessages();
    EXPECT_EQ (editor.dialog->title, "") << "a new name: nothing to ask";
    ASSERT_EQ (processor.getNumPrograms(), count);
    EXPECT_EQ (processor.getProgramName (0), successor) << "the program in its old place is left alone";
    EXPECT_EQ (processor.getProgramName (count - 1), playing);
    EXPECT_EQ (processor.getCurrentProgram(), count - 1);
    EXPECT_FLOAT_EQ (storedValue (processor, count - 1, "sld_Volume"), volume);
}

// Another program holds the bank's lock and hangs: every edit the user makes
// is refused at once and the dialog says why; an instance opened meanwhile
// shows its programs read-only and says so. Once the lock is free, edits
// work again.
TEST (ProgramPage, EditsRefusedWhileAnotherProgramHoldsTheBankAreTold)
{
    OpenProgramPage page;
    auto& editor = page.editor;
    auto& processor = page.processor;
    const auto folder = processor.programBank->getBankFile().getParentDirectory();
    const auto before = programNames (processor);

    bankWorker::LockHolder holder (folder);
    ASSERT_TRUE (holder.isHolding());

    auto expectRefused = [&editor] (const char* title)
    {
        EXPECT_EQ (editor.dialog->title, title);
        EXPECT_TRUE (editor.dialog->text.contains ("MRVII.programs.lock")) << editor.dialog->text;
        editor.dialog->title = {};
    };

    page.selectRow (3);
    editor.handleControlClick ("btn_Program_MoveUp", 0.0);
    expectRefused ("NOT CHANGED");

    page.table().onRowMoved (5, 2);
    expectRefused ("NOT CHANGED");

    editor.programPage->programCellEdited (2, 4, "New name");
    expectRefused ("NOT CHANGED");

    page.selectRow (4);
    editor.handleControlClick ("btn_Program_Delete", 0.0);
    editor.dialog->onClose (true);
    expectRefused ("NOT CHANGED");

    editor.handleControlClick ("btn_Program_PC_Auto", 0.0);
    expectRefused ("NOT CHANGED");

    // Write too, in the same words as every other refused change.
    editor.programPage->saveProgramAs ("Stored while held");
    EXPECT_TRUE (editor.dialog->text.startsWith ("The Program Bank was not changed: another instance of MRV-II")) << editor.dialog->text;
    expectRefused ("NOT CHANGED");

    editor.programPage->restoreFactoryBank();
    expectRefused ("NOT CHANGED");

    const auto imported = folder.getChildFile ("imported.xml");
    ASSERT_TRUE (imported.replaceWithText (processor.programBank->getBankAsXmlText()));
    editor.programPage->importBankChosen ({ juce::URL (imported) });
    expectRefused ("NOT CHANGED");

    EXPECT_EQ (programNames (processor), before);

    {
        // Another instance, opened now.
        PluginProjectAudioProcessor second;
        EXPECT_EQ (second.getNumPrograms(), before.size());
        EXPECT_EQ (second.getProgramName (3), before[3]);

        const std::unique_ptr<PluginProjectAudioProcessorEditor> secondEditor (
            dynamic_cast<PluginProjectAudioProcessorEditor*> (second.createEditorIfNeeded()));
        ASSERT_NE (secondEditor, nullptr);
        EXPECT_EQ (secondEditor->dialog->title, "PROGRAMS READ-ONLY");
        EXPECT_TRUE (secondEditor->dialog->text.contains ("MRVII.programs.lock")) << secondEditor->dialog->text;
    }

    holder.letGo();
    page.selectRow (3);
    editor.handleControlClick ("btn_Program_MoveUp", 0.0);
    EXPECT_EQ (editor.dialog->title, "");
    EXPECT_EQ (programNames (processor)[2], before[3]);
}

TEST (ProgramPage, ProgramMenuEntries)
{
    OpenProgramPage page;
    auto& editor = page.editor;
    auto& processor = page.processor;
    auto& volume = *processor.getParameters()[findParameterIndex ("sld_Volume")];

    processor.setCurrentProgram (2);
    const float stored = volume.getValue();

    // Revert drops unsaved changes; Initialize sets the table defaults.
    volume.setValueNotifyingHost (stored < 0.5f ? 0.9f : 0.1f);
    editor.programPage->handleProgramMenu (3);
    EXPECT_FLOAT_EQ (volume.getValue(), stored);
    editor.programPage->handleProgramMenu (4);
    EXPECT_FLOAT_EQ (volume.getValue(), volume.getDefaultValue());

    // Exports need a selected row.
    editor.programPage->selectedProgramRow = -1;
    for (int exportItem : { 2, 10 })
    {
        editor.dialog->title = {};
        editor.programPage->handleProgramMenu (exportItem);
        EXPECT_EQ (editor.dialog->title, "ERROR");
        EXPECT_EQ (editor.dialog->text, "Please select a Program to export.");
        EXPECT_EQ (page.fixture.choosersOpened, 0);
    }

    // Bank imports ask first; OK opens the chooser.
    for (auto [item, title] : { std::pair<int, const char*> { 5, "Import Bank" }, { 13, "Import V1 Bank" } })
    {
        editor.programPage->handleProgramMenu (item);
        EXPECT_EQ (editor.dialog->title, "IMPORT BANK?");
        editor.dialog->onClose (false);
        EXPECT_NE (page.fixture.lastChooser.title, title);
        editor.programPage->handleProgramMenu (item);
        editor.dialog->onClose (true);
        EXPECT_EQ (page.fixture.lastChooser.title, title);
    }

    // Reloading the factory bank asks first and brings all of it back.
    const auto factory = programNames (processor);
    editor.programPage->selectedProgramRow = 0;
    editor.programPage->deleteSelectedProgram();
    ASSERT_EQ (programNames (processor).size(), factory.size() - 1);
    editor.programPage->handleProgramMenu (7);
    ASSERT_EQ (editor.dialog->title, "RESTORE FACTORY BANK?");
    editor.dialog->onClose (true);
    EXPECT_EQ (programNames (processor), factory);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_EQ (page.table().getNumRows(), factory.size());

    // The cloud entries press the page's cloud buttons, which open the cloud panel.
    ASSERT_EQ (editor.cloudManager, nullptr);
    editor.programPage->handleProgramMenu (20);
    EXPECT_NE (editor.cloudManager, nullptr);
    editor.cloudManager.reset();

    // An item the menu does not have does nothing.
    editor.dialog->title = {};
    editor.programPage->handleProgramMenu (8);
    EXPECT_EQ (editor.dialog->title, "");
}

TEST (ProgramPage, MenuOpensOverThePageWithTheLayoutsItems)
{
    OpenProgramPage page;

    // The welcome page of a first start would lie over everything pictured.
    if (page.editor.welcomeWindow != nullptr)
        page.editor.welcomeWindowClicked ("btn_Welcome_close", 0.0);

    page.editor.fadeAnimator.cancelAllAnimations (true);

    page.editor.programPage->programCellEdited (3, 1, "Drawbars 888000000, fast percussion");
    page.table().table.updateContent();
    page.star (2)->setToggleState (true, juce::sendNotificationSync);
    page.table().table.selectRow (4);
    uiTest::writeSnapshot (page.editor, "program_page");

    // The layout's slide menu slides in over the page ...
    auto* menu = dynamic_cast<TylSlideMenu*> (page.editor.programPage->programMenu);
    ASSERT_NE (menu, nullptr);
    page.editor.handleControlClick ("btn_OpenProgramMenu", 0.0);
    EXPECT_TRUE (menu->isVisible());
    EXPECT_EQ (menu->getState(), TylSlideMenu::openNothingChosen);
    uiTest::dispatchFor (400);
    const auto shot = juce::ImageFileFormat::loadFrom (uiTest::writeSnapshot (page.editor, "program_page_menu"));
    ASSERT_TRUE (shot.isValid());

    // The picture shows the menu: its panel slid in at the left in the
    // menu's colour, with its items in light letters, the page dimmed beside it.
    ASSERT_TRUE (page.editor.welcomeWindow == nullptr || ! page.editor.welcomeWindow->isShowing());
    EXPECT_EQ (menu->getPanel().getBounds(), menu->getPanelShownBounds());
    const auto panel = page.editor.getLocalArea (&menu->getPanel(), menu->getPanel().getLocalBounds());
    EXPECT_LE (panel.getX(), 2) << "at the left edge";
    EXPECT_GT (uiTest::shareNear (shot, panel, menu->getMenuColour(), 6), 0.5f);

    for (auto* text : { "Import Bank", "Export Program" })
    {
        juce::Label* item = nullptr;
        for (int index = 0; index < menu->getNumItems(); ++index)
            if (menu->getItem (index)->getText() == text)
                item = menu->getItem (index);

        ASSERT_NE (item, nullptr) << text;
        const auto area = page.editor.getLocalArea (item, item->getLocalBounds());
        EXPECT_TRUE (panel.contains (area)) << text << " " << area.toString() << " in " << panel.toString();
        EXPECT_GT (uiTest::lightShare (shot, area, 150), 0.02f) << text;
    }

    // ... and a chosen item reaches the menu's handler once it has slid out.
    juce::Label* importBank = nullptr;
    for (int index = 0; index < menu->getNumItems(); ++index)
        if (menu->getItem (index)->getText() == "Import Bank")
            importBank = menu->getItem (index);

    ASSERT_NE (importBank, nullptr);
    const auto centre = importBank->getLocalBounds().getCentre().toFloat();
    menu->mouseUp (uiTest::mouseEventAt (*importBank, centre, centre, juce::ModifierKeys::leftButtonModifier));
    uiTest::dispatchFor (400);
    EXPECT_FALSE (menu->isVisible());
    EXPECT_EQ (page.editor.dialog->title, "IMPORT BANK?");
}

// A row held and dragged on the X display, as the user does it: the page
// shows the bank's new order at once, every cell of it, without waiting for
// the table to be scrolled.
TEST (ProgramPage, ADraggedRowIsDrawnInItsNewPlaceAtOnce)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "no X display";

    OpenProgramPage page;
    if (page.editor.welcomeWindow != nullptr)
        page.editor.welcomeWindow->setVisible (false);

    uiTest::DesktopWindow window (PluginProjectAudioProcessorEditor::baseWidth, PluginProjectAudioProcessorEditor::baseHeight);
    window.addAndMakeVisible (page.editor);
    page.editor.setTopLeftPosition (0, 0);
    ASSERT_TRUE (uiTest::dispatchUntil ([&window] { return window.isShowing(); }, 5000));

    auto& table = page.table();
    const auto handle = (unsigned long) (juce::pointer_sized_uint) window.getPeer()->getNativeHandle();
    const auto tableArea = window.getLocalArea (&table, table.getLocalBounds());
    const int rowHeight = table.table.getRowHeight();
    const int headerHeight = table.table.getHeaderHeight();
    const auto before = programNames (page.processor);

    // What the window shows of the table once it has settled, as the X server
    // has it: the drag image's fade and the redraws it causes run on timers
    // that a busy machine delays, so the screen is read until two reads half a
    // second apart agree. Stale pixels are settled pixels too.
    auto shown = [&]
    {
        auto capture = [&]
        {
            return x11Test::captureWindow (handle, tableArea.getX(), tableArea.getY(), tableArea.getWidth(), tableArea.getHeight());
        };

        uiTest::dispatchFor (500);
        auto previous = capture();

        for (int read = 0; read < 40; ++read)
        {
            uiTest::dispatchFor (500);
            auto current = capture();

            if (current.argb == previous.argb)
                return current;

            previous = std::move (current);
        }

        return previous;
    };

    // Press on row 5's "#" cell, hold past the drag delay, drop on row 2.
    const int fromRow = 5, toRow = 2;
    const int x = tableArea.getX() + 30;
    const int y = tableArea.getY() + headerHeight + fromRow * rowHeight + rowHeight / 2;
    int events = 0;

    ASSERT_TRUE (x11Test::dragWithLeftButton (handle, x, y, 0, (toRow - fromRow) * rowHeight, 6, [&]
    {
        if (events++ == 0)
            uiTest::dispatchUntil ([&table] { return table.isDragAndDropActive(); }, 5000);
        else
            uiTest::dispatchFor (30);
    }));

    ASSERT_EQ (programNames (page.processor)[toRow], before[fromRow]) << "the drop moved the program";
    const auto afterDrop = shown();
    EXPECT_TRUE (table.table.isRowSelected (toRow)) << "the dragged program stays selected";
    ASSERT_GT (afterDrop.width, 0);

    // The same table drawn whole again: nothing on screen may differ.
    table.table.repaint();
    const auto redrawn = shown();
    ASSERT_EQ (redrawn.argb.size(), afterDrop.argb.size());

    int differing = 0;
    juce::Rectangle<int> differingArea;

    // Edges drawn through a different clip may round a level apart (the
    // stars' outlines do); a stale cell differs by far more.
    auto sameColour = [] (std::uint32_t a, std::uint32_t b)
    {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs ((int) ((a >> shift) & 0xFF) - (int) ((b >> shift) & 0xFF)) > 8)
                return false;

        return true;
    };

    for (size_t i = 0; i < redrawn.argb.size(); ++i)
    {
        if (sameColour (redrawn.argb[i], afterDrop.argb[i]))
            continue;

        ++differing;
        const juce::Rectangle<int> pixel ((int) i % redrawn.width, (int) i / redrawn.width, 1, 1);
        differingArea = differingArea.isEmpty() ? pixel : differingArea.getUnion (pixel);
    }

    // Both screens beside the test program, to see what was stale.
    if (differing > 0)
    {
        auto write = [] (const x11Test::CapturedPixels& pixels, const juce::String& name)
        {
            juce::Image image (juce::Image::ARGB, pixels.width, pixels.height, false);
            for (int py = 0; py < pixels.height; ++py)
                for (int px = 0; px < pixels.width; ++px)
                    image.setPixelAt (px, py, juce::Colour (pixels.argb[(size_t) (py * pixels.width + px)]));

            auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getChildFile ("snapshots");
            folder.createDirectory();
            juce::FileOutputStream stream (folder.getChildFile (name + ".png"));
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (image, stream);
        };

        write (afterDrop, "program-table-after-drop");
        write (redrawn, "program-table-redrawn");
    }

    EXPECT_EQ (differing, 0) << "pixels of the table that were stale after the drop, within "
                             << differingArea.toString() << " (rows of " << rowHeight << " px under a "
                             << headerHeight << " px header)";
}
