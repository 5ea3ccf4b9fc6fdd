#include "editor/EditorTestSupport.h"
#include "editor/pages/MidiMapCells.h"
#include "support/DesktopWindowSupport.h"
#include "support/HeadlessWindow.h"
#include "ui/controls/ControlTestHelpers.h"
#include "ui/controls/ImgToggleButton.h"
#include "ui/controls/TylLongPressSlider.h"

#include <gtest/gtest.h>

using editorTest::EditorFixture;
using editorTest::Layout;
using namespace MidiMapCells;

namespace
{
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}

// The editor on the embedded layout (which holds the map table), with an
// engine, so that controllers sent through the processor reach the map.
struct MapPageFixture
{
    MapPageFixture() : fixture (Layout::embeddedWhenPresent)
    {
        fixture.processorSide().prepare (44100.0, 512);
        fixture.openEditor();
    }

    PluginProjectAudioProcessorEditor& editor() { return fixture.get(); }
    TylMidiMapManager& map() { return *fixture.processor().midiMapManager; }
    TylTableList& table() { return *editor().midiMapPage->midiMapTable; }
    juce::File mapFile() { return map().getDefaultFile(); }

    int row (const char* parameterId) { return map().indexOfEntry (parameterId); }

    // A controller from a MIDI device, through the processor's block.
    void sendController (int channel, int controller, int value)
    {
        fixture.processorSide().play (juce::MidiMessage::controllerEvent (channel, controller, value));
    }

    EditorFixture fixture;
};
}

TEST (MidiMapPage, TableShowsTheLiveMapWithItsColumns)
{
    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    ASSERT_NE (page.editor().midiMapPage->midiMapTable, nullptr);
    auto& table = page.table();
    EXPECT_EQ (table.getNumRows(), 139);
    EXPECT_EQ (page.editor().midiMapPage->selectedMapRow, -1);

    auto& header = table.table.getHeader();
    const char* titles[] = { "Parameter", "Channel", "CC", "Min", "Max", "Rev", "Latch", "Lock" };
    const int widths[] = { 350, 60, 60, 60, 60, 30, 30, 30 };

    for (int column = 1; column <= 8; ++column)
    {
        EXPECT_EQ (header.getColumnName (column), titles[column - 1]);
        EXPECT_EQ (header.getColumnWidth (column), widths[column - 1]);
    }

    // Row 0 is the volume on controller 7, omni.
    EXPECT_EQ (table.onCellText (parameterColumn, 0), "Volume");
    EXPECT_EQ (table.onCellText (channelColumn, 0), "OMNI");
    EXPECT_EQ (table.onCellText (controllerColumn, 0), "7");
    EXPECT_EQ (table.onCellText (minimumColumn, 0), "0");
    EXPECT_EQ (table.onCellText (maximumColumn, 0), "127");

    // The table reads the manager's entries as they are now.
    auto entry = page.map().getEntry (0);
    entry.defaultCC = -1;
    entry.channel = 4;
    page.map().setEntryMapping (0, entry);
    EXPECT_EQ (table.onCellText (controllerColumn, 0), "OFF");
    EXPECT_EQ (table.onCellText (channelColumn, 0), "4");

    // A selection is remembered for RESET SELECTED.
    table.table.selectRow (5);
    EXPECT_EQ (page.editor().midiMapPage->selectedMapRow, 5);

    // The cell entry covers the window.
    ASSERT_NE (table.popup, nullptr);
    EXPECT_EQ (table.popup->getParentComponent(), &page.editor());
    EXPECT_EQ (table.popup->getBounds(), page.editor().getLocalBounds());
}

TEST (MidiMapPage, TypedCellsChangeTheEntryAndTheMapFile)
{
    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& table = page.table();
    const int volume = page.row ("sld_Volume");

    // As a double tap opens the cell's entry and the user types.
    auto typeIntoCell = [&] (int column, const juce::String& typed)
    {
        table.table.selectRow (volume);
        table.showCellEditor (column, volume, table.onCellText (column, volume));
        auto& field = table.popup->getTextField();
        field.selectAll();
        field.insertTextAtCaret (typed);
        table.popup->acceptEntry();
    };

    typeIntoCell (controllerColumn, "11");
    EXPECT_EQ (page.map().getEntry (volume).defaultCC, 11);
    EXPECT_EQ (page.editor().midiMapPage->selectedMapRow, -1) << "an edit clears the selection";

    typeIntoCell (channelColumn, "16");
    typeIntoCell (minimumColumn, "20");
    typeIntoCell (maximumColumn, "5");
    typeIntoCell (channelColumn, "abc");   // left as it was
    typeIntoCell (channelColumn, "17");    // refused, with the range
    EXPECT_TRUE (page.editor().dialog->isVisible());
    EXPECT_EQ (page.editor().dialog->text, "The MIDI channel goes from 1 to 16 (OFF for OMNI).");
    page.editor().dialog->close();

    const auto entry = page.map().getEntry (volume);
    EXPECT_EQ (entry.channel, 16);
    EXPECT_EQ (entry.ccMin, 20);
    EXPECT_EQ (entry.ccMax, 20);

    // Saved at once: the file holds what the table shows.
    const auto stored = StoredFiles::parseXmlFile (page.mapFile());
    ASSERT_NE (stored, nullptr);
    const auto* param = stored->getChildByAttribute ("ID", "sld_Volume");
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->getStringAttribute ("CC"), "11");
    EXPECT_EQ (param->getStringAttribute ("Channel"), "16");
    EXPECT_EQ (param->getStringAttribute ("Min"), "20");
    EXPECT_EQ (param->getStringAttribute ("Max"), "20");

    typeIntoCell (controllerColumn, "off");
    EXPECT_EQ (table.onCellText (controllerColumn, volume), "OFF");
}

TEST (MidiMapPage, CheckBoxesChangeTheMapAtOnceAndTheFileAtTheNextSave)
{
    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& table = page.table();
    page.map().saveDefaultFile();
    const auto fileBefore = bytesOf (page.mapFile());

    for (int column : { reversedColumn, latchedColumn, lockedColumn })
    {
        auto* box = dynamic_cast<juce::Button*> (table.table.getCellComponent (column, 2));
        ASSERT_NE (box, nullptr) << column;
        EXPECT_EQ (box->getComponentID(), "2");
        EXPECT_FALSE (box->getToggleState());

        table.table.selectRow (2);
        static_cast<juce::Component*> (box)->mouseDown (uiTest::mouseEventFor (*box));
        uiTest::releaseMouse (*box);
        EXPECT_TRUE (box->getToggleState());
        EXPECT_EQ (page.editor().midiMapPage->selectedMapRow, -1);
    }

    const auto entry = page.map().getEntry (2);
    EXPECT_TRUE (entry.reversed && entry.latched && entry.locked);
    EXPECT_EQ (bytesOf (page.mapFile()), fileBefore) << "not written by a check box";

    // Scrolled into another row, a reused box shows that row's flag.
    auto* box = table.table.getCellComponent (lockedColumn, 2);
    table.onCellComponentRefresh (box, lockedColumn, 3, false);
    EXPECT_EQ (box->getComponentID(), "3");
    EXPECT_FALSE (dynamic_cast<juce::Button*> (box)->getToggleState());

    // The next save takes the flags along.
    page.editor().midiMapPage->midiMapCellEdited (controllerColumn, 0, "7");
    const auto stored = StoredFiles::parseXmlFile (page.mapFile());
    const auto* param = stored->getChildByAttribute ("ID", entry.parameterID);
    ASSERT_NE (param, nullptr);
    EXPECT_EQ (param->getStringAttribute ("Reversed"), "1");
    EXPECT_EQ (param->getStringAttribute ("Locked"), "1");
}

TEST (MidiMapPage, DoubleClickOnANameTakesTheLastControllerReceived)
{
    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& table = page.table();
    const int row = page.row ("sld_Reverb");
    ASSERT_GE (row, 0);
    const auto before = page.map().getEntry (row);
    auto doubleClick = [&] { table.cellDoubleClicked (row, parameterColumn, uiTest::mouseEventFor (table)); };

    // Nothing received yet: nothing changes, the selection goes.
    table.table.selectRow (row);
    doubleClick();
    EXPECT_EQ (page.map().getEntry (row).defaultCC, before.defaultCC);
    EXPECT_EQ (page.editor().midiMapPage->selectedMapRow, -1);

    page.sendController (3, 21, 64);
    doubleClick();
    EXPECT_EQ (page.map().getEntry (row).defaultCC, 21);
    EXPECT_EQ (page.map().getEntry (row).channel, 3);
    EXPECT_EQ (table.onCellText (controllerColumn, row), "21");
    EXPECT_TRUE (bytesOf (page.mapFile()).toString().contains ("CC=\"21\"")) << "saved";

    // The controller was taken: a second double click elsewhere takes nothing.
    const int other = page.row ("sld_Volume");
    table.cellDoubleClicked (other, parameterColumn, uiTest::mouseEventFor (table));
    EXPECT_EQ (page.map().getEntry (other).defaultCC, 7);
}

TEST (MidiMapPage, ResetSelectedAndResetAllWhichAsksFirst)
{
    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& editor = page.editor();
    auto& table = page.table();

    auto changed = page.map().getEntry (0);
    changed.defaultCC = 30;
    changed.reversed = true;
    page.map().setEntryMapping (0, changed);
    page.map().setEntryMapping (1, changed);
    page.map().saveDefaultFile();

    // Without a selection RESET SELECTED does nothing.
    editor.handleControlClick ("btn_MidiMap_ResetSelected", 0.0);
    EXPECT_EQ (page.map().getEntry (0).defaultCC, 30);

    table.table.selectRow (0);
    editor.handleControlClick ("btn_MidiMap_ResetSelected", 0.0);
    EXPECT_EQ (page.map().getEntry (0).defaultCC, 7);
    EXPECT_FALSE (page.map().getEntry (0).reversed);
    EXPECT_EQ (page.map().getEntry (1).defaultCC, 30) << "only the selected row";

    processorTest::deliverMessages();   // "RefreshMidiMap"
    EXPECT_EQ (editor.midiMapPage->selectedMapRow, -1);

    // RESET ALL asks; Cancel keeps the map and its file.
    const auto fileBefore = bytesOf (page.mapFile());
    editor.handleControlClick ("btn_MidiMap_ResetAll", 0.0);
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::question);
    EXPECT_EQ (editor.dialog->title, "RESET MAP?");
    EXPECT_EQ (editor.dialog->text, "Are you sure you want to reset the whole MIDI MAP to factory defaults?");
    editor.dialog->onClose (false);
    EXPECT_EQ (page.map().getEntry (1).defaultCC, 30);
    EXPECT_EQ (bytesOf (page.mapFile()), fileBefore);

    // OK resets every entry and writes the file.
    editor.handleControlClick ("btn_MidiMap_ResetAll", 0.0);
    editor.dialog->onClose (true);

    for (int i = 0; i < page.map().getNumEntries(); ++i)
    {
        const auto entry = page.map().getEntry (i);
        const auto& row = parameterDefinitions[findParameterIndex (entry.parameterID)];
        EXPECT_EQ (entry.defaultCC, row.defaultCC) << entry.parameterID;
        EXPECT_EQ (entry.reversed, row.reversed) << entry.parameterID;
    }

    EXPECT_EQ (bytesOf (page.mapFile()).toString(), page.map().createXmlText());
}

TEST (MidiMapPage, QuickMidiLearnAssignsTheNextControllerOrEndsWithOk)
{
    MapPageFixture page;
    auto& editor = page.editor();
    auto& dialog = *editor.dialog;
    const int volume = page.row ("sld_Volume");
    auto volumeValue = [&] { return page.fixture.parameterValue ("sld_Volume"); };

    // A parameter outside the map shows nothing.
    editor.midiMapPage->showQuickMidiLearnDialog ("btn_OrganVersion1");
    EXPECT_FALSE (dialog.isVisible());

    editor.midiMapPage->showQuickMidiLearnDialog ("sld_Volume");
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.type, TylDialogWindow::information);
    EXPECT_EQ (dialog.title, "Quick MIDI Learn - Waiting for Midi...");
    EXPECT_EQ (dialog.text, "Assigning Parameter: Volume\nCurrently Assigned to CC #7 on OMNI.\n\n"
                            "Move the desired controller on your Midi device.\nClick OK to finish or cancel.");

    // The next controller is learned and moves nothing; the box closes.
    const float before = volumeValue();
    page.sendController (2, 11, 100);
    EXPECT_EQ (volumeValue(), before);
    EXPECT_EQ (page.map().getEntry (volume).defaultCC, 11);
    EXPECT_EQ (page.map().getEntry (volume).channel, 2);

    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return ! dialog.isVisible(); }));
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return bytesOf (page.mapFile()).toString().contains ("CC=\"11\""); }))
        << "the learned controller reaches the map file";

    // Now the controller drives the volume.
    page.sendController (2, 11, 127);
    EXPECT_FLOAT_EQ (volumeValue(), 1.0f);

    // OK before any controller: the wait ends and the next controller drives as before.
    editor.midiMapPage->showQuickMidiLearnDialog ("sld_Volume");
    EXPECT_EQ (dialog.text.fromFirstOccurrenceOf ("Currently ", false, false).upToFirstOccurrenceOf ("\n", false, false),
               "Assigned to CC #11 on Channel 2.");
    dialog.okButton.onMouseClick (uiTest::mouseEventFor (dialog.okButton));
    page.sendController (2, 11, 0);
    EXPECT_FLOAT_EQ (volumeValue(), 0.0f);
    EXPECT_EQ (page.map().getEntry (volume).defaultCC, 11);
}

TEST (MidiMapPage, ClosingTheEditorEndsAWaitingLearn)
{
    MapPageFixture page;
    page.editor().midiMapPage->showQuickMidiLearnDialog ("sld_Volume");
    page.fixture.closeEditor();

    // No box is left to show the learn: the controller drives its parameter.
    page.sendController (1, 7, 0);
    EXPECT_FLOAT_EQ (page.fixture.parameterValue ("sld_Volume"), 0.0f);
    EXPECT_EQ (page.map().getEntry (page.row ("sld_Volume")).defaultCC, 7);
}

TEST (MidiMapPage, SnapshotOfTheSettingsPageWithTheMap)
{
    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto entry = page.map().getEntry (3);
    entry.channel = 5;
    entry.reversed = true;
    entry.locked = true;
    page.map().setEntryMapping (3, entry);
    page.editor().midiMapPage->refreshMidiMapTable();

    page.fixture.ui().selectTabByName ("SETTINGS");
    page.table().table.selectRow (1);
    const auto snapshot = page.editor().createComponentSnapshot (page.editor().getLocalBounds());
    uiTest::writeSnapshot (page.editor(), "midimap_page");

    EXPECT_GT (uiTest::countColours (snapshot), 20);
}

TEST (MidiMapPage, RightClickOnAMainPageKnobLearnsTheControllerThatThenMovesIt)
{
    // The small layout's main page holds the volume as a drawn knob.
    EditorFixture fixture;
    fixture.processorSide().prepare (44100.0, 512);
    auto& editor = fixture.openEditor();

    auto* knob = fixture.control<TylLongPressSlider> ("sld_Volume");
    ASSERT_NE (knob, nullptr);
    ASSERT_NE (knob->onRightClick, nullptr);

    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    knob->mouseDown (uiTest::mouseEventAt (*knob, centre, centre, rightButton));
    knob->mouseUp (uiTest::mouseEventAt (*knob, centre, centre, rightButton));

    EXPECT_TRUE (editor.dialog->isVisible());
    EXPECT_EQ (editor.dialog->title, "Quick MIDI Learn - Waiting for Midi...");

    fixture.processorSide().play (juce::MidiMessage::controllerEvent (5, 20, 64));
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return ! editor.dialog->isVisible(); }));

    fixture.processorSide().play (juce::MidiMessage::controllerEvent (5, 20, 0));
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 0.0f);
    fixture.processorSide().play (juce::MidiMessage::controllerEvent (5, 20, 127));
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 1.0f);

    // The other channel is not the learned one.
    fixture.processorSide().play (juce::MidiMessage::controllerEvent (6, 20, 0));
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 1.0f);

    // A left click opens no learn.
    editor.dialog->close();
    uiTest::releaseMouse (*knob);
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return ! editor.dialog->isVisible(); }));
}

TEST (MidiMapPage, TheMainPagesKnobsFadersAndTabsLearnByRightClickButNotTheSplit)
{
    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& editor = page.editor();
    auto* mainPage = page.fixture.ui().getTabContentByName ("MAIN");
    auto rightClick = [] (juce::Component& control)
    {
        const auto centre = control.getLocalBounds().getCentre().toFloat();
        const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
        control.mouseDown (uiTest::mouseEventAt (control, centre, centre, rightButton));
        control.mouseUp (uiTest::mouseEventAt (control, centre, centre, rightButton));
    };

    // Every parameter played from the main page that has a knob, fader or
    // picture switch there takes a right click.
    int learnable = 0;

    for (int row = 0; row < findParameterIndex ("btn_Split"); ++row)
    {
        auto* control = findComponentByIdIn (&page.fixture.ui(), parameterDefinitions[row].parameterID, mainPage, 0);

        if (auto* slider = dynamic_cast<TylLongPressSlider*> (control))
            learnable += slider->onRightClick != nullptr ? 1 : 0;
        else if (auto* button = dynamic_cast<ImgToggleButton*> (control))
            learnable += button->onRightClick != nullptr ? 1 : 0;
    }

    EXPECT_GE (learnable, 50);

    for (auto* id : { "sld_db_up_a1", "btn_TabPercussion", "sld_VibratoChorus" })
    {
        SCOPED_TRACE (id);
        editor.dialog->close();
        auto* control = findComponentByIdIn (&page.fixture.ui(), id, mainPage, 0);
        ASSERT_NE (control, nullptr);
        rightClick (*control);
        EXPECT_TRUE (editor.dialog->isVisible());
        EXPECT_TRUE (editor.dialog->text.startsWith ("Assigning Parameter: " + parameterDefinitions[findParameterIndex (id)].name + "\n"));
        editor.dialog->okButton.onMouseClick (uiTest::mouseEventFor (editor.dialog->okButton));
    }

    // The split switch is past the main page's parameters.
    editor.dialog->close();
    uiTest::dispatchUntil ([&] { return ! editor.dialog->isVisible(); });
    rightClick (*findComponentByIdIn (&page.fixture.ui(), "btn_Split", mainPage, 0));
    EXPECT_FALSE (editor.dialog->isVisible());

    // A right-clicked drawbar stays where it is, learns the next controller,
    // which then moves it.
    auto* drawbar = dynamic_cast<juce::Slider*> (findComponentByIdIn (&page.fixture.ui(), "sld_db_up_b4", mainPage, 0));
    ASSERT_NE (drawbar, nullptr);
    drawbar->setValue (0.5, juce::sendNotificationSync);
    rightClick (*drawbar);
    processorTest::deliverMessages();
    EXPECT_DOUBLE_EQ (drawbar->getValue(), 0.5);
    EXPECT_FLOAT_EQ (page.fixture.parameterValue ("sld_db_up_b4"), 0.5f);
    page.sendController (9, 70, 10);
    page.sendController (9, 70, 127);
    EXPECT_FLOAT_EQ (page.fixture.parameterValue ("sld_db_up_b4"), 1.0f);
    page.sendController (9, 70, 0);
    EXPECT_FLOAT_EQ (page.fixture.parameterValue ("sld_db_up_b4"), 0.0f);
}

// Channel-mode messages (reset all controllers, all notes off ... as a
// remote sender's leaving produces them) are nobody moving a control: a
// waiting learn passes them by and takes the next real controller.
TEST (MidiMapPage, LearnPassesControllerResetsAndAllNotesOffBy)
{
    EditorFixture fixture;
    fixture.processorSide().prepare (44100.0, 512);
    auto& editor = fixture.openEditor();
    auto& map = *fixture.processor().midiMapManager;
    const int volume = map.indexOfEntry ("sld_Volume");

    auto* knob = fixture.control<TylLongPressSlider> ("sld_Volume");
    ASSERT_NE (knob, nullptr);
    const auto centre = knob->getLocalBounds().getCentre().toFloat();
    const auto rightButton = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    knob->mouseDown (uiTest::mouseEventAt (*knob, centre, centre, rightButton));
    knob->mouseUp (uiTest::mouseEventAt (*knob, centre, centre, rightButton));
    ASSERT_TRUE (editor.dialog->isVisible());

    for (int channelMode = 120; channelMode <= 127; ++channelMode)
    {
        fixture.processorSide().play (juce::MidiMessage::controllerEvent (1, channelMode, 0));
        uiTest::dispatchFor (60);
        EXPECT_TRUE (editor.dialog->isVisible()) << "CC " << channelMode;
        EXPECT_EQ (map.getEntry (volume).defaultCC, 7) << "CC " << channelMode;
    }

    fixture.processorSide().play (juce::MidiMessage::controllerEvent (3, 21, 90));
    EXPECT_TRUE (uiTest::dispatchUntil ([&]
                                        { return ! editor.dialog->isVisible(); }));
    EXPECT_EQ (map.getEntry (volume).defaultCC, 21);
    EXPECT_EQ (map.getEntry (volume).channel, 3);

    // Nor are they the last controller a double click on a row assigns.
    fixture.processorSide().play (juce::MidiMessage::controllerEvent (4, 22, 1));
    fixture.processorSide().play (juce::MidiMessage::controllerEvent (4, 121, 0));
    fixture.processorSide().play (juce::MidiMessage::controllerEvent (4, 123, 0));
    editor.midiMapPage->assignLastControllerToRow (volume);
    EXPECT_EQ (map.getEntry (volume).defaultCC, 22);
    EXPECT_EQ (map.getEntry (volume).channel, 4);
}

// The cells as the user edits them, on the SETTINGS page: a double click on
// a cell opens its entry, which shows the cell's text whole ("OMNI" in the
// narrow Channel column), and a number beyond the column is refused with
// the range it takes.
TEST (MidiMapPage, CellEntriesShowTheirTextWholeAndRefuseNumbersBeyondTheirRange)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& editor = page.editor();
    if (editor.welcomeWindow != nullptr)
        editor.welcomeWindow->setVisible (false);

    page.fixture.ui().selectTabByName ("SETTINGS");
    uiTest::HeadlessWindow window (editor);
    auto& table = page.table();
    const int volume = page.row ("sld_Volume");
    ASSERT_EQ (volume, 0) << "the first row";

    const auto cellCentre = [&] (int column)
    {
        auto area = table.table.getCellPosition (column, volume, true);
        return window.getLocalArea (&table.table, area).toFloat().getCentre();
    };

    const auto doubleClick = [&] (juce::Point<float> where)
    {
        window.click (where);
        window.click (where);
        uiTest::dispatchFor (50);
    };

    doubleClick (cellCentre (channelColumn));
    ASSERT_TRUE (table.popup->isVisible());
    auto& field = table.popup->getTextField();
    EXPECT_EQ (field.getText(), "OMNI");

    // Whole: the text with its indents fits the field's inside (its frame
    // and the clear button taken away); a longer one would widen the
    // field's text beyond it, to be scrolled.
    const auto border = field.getBorder();
    EXPECT_EQ (field.getTextWidth(), field.getWidth() - border.getLeftAndRight()) << "field " << field.getWidth() << " wide";

    uiTest::dispatchFor (200); // the fade-in
    const auto shot = uiTest::writeSnapshot (editor, "midimap_channel_entry");
    EXPECT_TRUE (shot.existsAsFile());
    table.popup->showEntry (false, {}, {}, 0, 0);
    uiTest::dispatchFor (200);

    // CC 200: refused, the range told, the entry as it was.
    doubleClick (cellCentre (controllerColumn));
    ASSERT_TRUE (table.popup->isVisible());
    field.selectAll();
    field.insertTextAtCaret ("200");
    table.popup->acceptEntry();

    EXPECT_EQ (page.map().getEntry (volume).defaultCC, 7);
    EXPECT_TRUE (editor.dialog->isVisible());
    EXPECT_EQ (editor.dialog->text, "The CC number goes from 0 to 127 (OFF for none).");
    EXPECT_EQ (table.onCellText (controllerColumn, volume), "7");
}

// A cell takes back the text it shows: the Channel cell's OMNI, opened by a
// double click and confirmed with Return, leaves the entry omni without a
// word; typed over, "omni" in any letter case makes a channel omni again.
TEST (MidiMapPage, TheChannelCellTakesBackItsOmni)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    MapPageFixture page;

    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "needs the main layout";

    auto& editor = page.editor();
    if (editor.welcomeWindow != nullptr)
        editor.welcomeWindow->setVisible (false);

    page.fixture.ui().selectTabByName ("SETTINGS");
    uiTest::HeadlessWindow window (editor);
    auto& table = page.table();
    const int volume = page.row ("sld_Volume");
    ASSERT_EQ (page.map().getEntry (volume).channel, 0);

    const auto cellCentre = [&] (int column)
    {
        auto area = table.table.getCellPosition (column, volume, true);
        return window.getLocalArea (&table.table, area).toFloat().getCentre();
    };

    // Double click, type (over the text shown, which starts selected or not),
    // Return; the popup's own field has the keyboard.
    const auto enter = [&] (int column, const juce::String& typed, bool replaceText)
    {
        window.wait (1000); // a double click of its own, not the third click of the last
        window.click (cellCentre (column));
        window.click (cellCentre (column));
        ASSERT_TRUE (table.popup->isVisible());

        // The field takes the keyboard once the entry fades in.
        auto& field = table.popup->getTextField();
        ASSERT_TRUE (uiTest::dispatchUntil ([&]
                                            { return field.hasKeyboardFocus (false) && table.popup->getAlpha() == 1.0f; }));

        if (replaceText)
        {
            window.pressKey (juce::KeyPress ('a', juce::ModifierKeys::ctrlModifier, 0));
            window.pressKey (juce::KeyPress::deleteKey);
            window.type (typed);
        }

        window.pressKey (juce::KeyPress::returnKey);
        uiTest::dispatchFor (200);
    };

    enter (channelColumn, {}, false);
    EXPECT_FALSE (table.popup->isVisible());
    EXPECT_FALSE (editor.dialog->isVisible()) << editor.dialog->text;
    EXPECT_EQ (page.map().getEntry (volume).channel, 0);
    EXPECT_EQ (table.onCellText (channelColumn, volume), "OMNI");

    enter (channelColumn, "3", true);
    EXPECT_EQ (page.map().getEntry (volume).channel, 3);

    enter (channelColumn, " Omni", true);
    EXPECT_FALSE (editor.dialog->isVisible()) << editor.dialog->text;
    EXPECT_EQ (page.map().getEntry (volume).channel, 0);
    EXPECT_EQ (table.onCellText (channelColumn, volume), "OMNI");

    // The CC cell's OFF, likewise, and a number beyond the channels is
    // still refused with the range.
    enter (controllerColumn, "off", true);
    enter (controllerColumn, {}, false);
    EXPECT_FALSE (editor.dialog->isVisible()) << editor.dialog->text;
    EXPECT_EQ (page.map().getEntry (volume).defaultCC, -1);

    enter (channelColumn, "17", true);
    EXPECT_TRUE (editor.dialog->isVisible());
    EXPECT_EQ (editor.dialog->text, "The MIDI channel goes from 1 to 16 (OFF for OMNI).");
    EXPECT_EQ (page.map().getEntry (volume).channel, 0);
}
