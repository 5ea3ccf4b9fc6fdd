// The MIDI-map page: the map as a table on the settings page, edited in
// place (numbers typed into the Channel, CC, Min and Max cells, check boxes
// for the three flags, a double click on a name to take the last controller
// received), the reset of the whole map, and Quick MIDI Learn started from a
// control of the main page. The table reads the map manager's live entries.

#include "editor/pages/MidiMapPage.h"

#include "editor/pages/MidiMapCells.h"
#include "ui/LayoutSyntax.h"
#include "ui/SharedResourceImages.h"
#include "ui/controls/ImgToggleButton.h"

namespace
{
constexpr const char* quickLearnTitle = "Quick MIDI Learn - Waiting for Midi...";
constexpr const char* checkBoxImage = "checkmark.png";
constexpr int checkBoxFrames = 2;

// After every change made in the table: the cells show the map again and the
// selection is cleared, so RESET SELECTED needs a fresh one.
void showChangedMap (TylTableList* table)
{
    if (table != nullptr)
    {
        table->table.updateContent();
        table->table.deselectAllRows();
    }
}
}

//==============================================================================
MidiMapPage::MidiMapPage (PageContext& pageContext)
    : context (pageContext),
      map (pageContext.processor.getMidiMap())
{
}

MidiMapPage::~MidiMapPage()
{
    map.setLearnTarget (false, -1);
}

void MidiMapPage::refreshMidiMapTable()
{
    midiMapTable = context.ui.findTableListById ("table_MidiMap");
    selectedMapRow = -1;

    if (midiMapTable == nullptr)
        return;

    auto& table = *midiMapTable;

    table.onCellText = [this] (int column, int row) { return getMidiMapCellText (column, row); };
    table.onCellEdited = [this] (int column, int row, juce::String text) { midiMapCellEdited (column, row, text); };

    // The table keeps the first factory of a column, so refreshing again is harmless.
    for (int column : { MidiMapCells::reversedColumn, MidiMapCells::latchedColumn, MidiMapCells::lockedColumn })
        table.setCellComponentFactory (column, [this, column] (int row) { return createMidiMapCheckBox (column, row); });

    table.onCellComponentRefresh = [this] (juce::Component* cell, int column, int row, bool selected)
    {
        refreshMidiMapCheckBox (cell, column, row, selected);
    };

    table.onRowDoubleClicked = [this] (int row) { assignLastControllerToRow (row); };
    table.onSelectionChanged = [this] (int row) { selectedMapRow = row; };

    table.setNumRows (map.getNumEntries());

    // The cell entry covers the whole window, not just the table.
    if (table.popup != nullptr)
    {
        if (table.popup->getParentComponent() != &context.window)
            context.window.addChildComponent (*table.popup);

        table.popup->setBounds (context.window.getLocalBounds());
    }
}

void MidiMapPage::showMapAgain()
{
    if (midiMapTable != nullptr)
        midiMapTable->table.updateContent();
}

void MidiMapPage::layOutCellEntry()
{
    if (midiMapTable != nullptr && midiMapTable->popup != nullptr)
        midiMapTable->popup->setBounds (context.window.getLocalBounds());
}

juce::String MidiMapPage::getMidiMapCellText (int column, int row) const
{
    return MidiMapCells::cellText (map.getEntry (row), column);
}

void MidiMapPage::midiMapCellEdited (int column, int row, const juce::String& text)
{
    if (! juce::isPositiveAndBelow (row, map.getNumEntries()))
        return;

    auto entry = map.getEntry (row);
    const auto edit = MidiMapCells::applyCellEdit (entry, column, text);

    if (edit.failed())
    {
        // The entry stays as it was; the box says what the cell takes.
        showChangedMap (midiMapTable);
        context.dialog.show (TylDialogWindow::error, "MIDI MAP", edit.getErrorMessage(), nullptr);
        return;
    }

    map.setEntryMapping (row, entry);

    showChangedMap (midiMapTable);

    map.saveDefaultFile();
}

juce::Component* MidiMapPage::createMidiMapCheckBox (int column, int row)
{
    // Frame 0 empty, frame 1 ticked; the picture is decoded once and shared.
    int size = 0;
    auto* data = context.ui.resourceLookup (layoutResourceName (checkBoxImage).toRawUTF8(), size);
    auto box = std::make_unique<ImgToggleButton> (SharedResourceImages::get (data, size), checkBoxFrames, true, false);
    box->setComponentID (juce::String (row));

    auto* button = box.get();
    box->onClick = [this, button, column] { midiMapCheckBoxClicked (*button, column); };
    return box.release();
}

void MidiMapPage::refreshMidiMapCheckBox (juce::Component* cell, int column, int row, bool)
{
    auto* box = dynamic_cast<juce::Button*> (cell);

    if (box == nullptr)
        return;

    // Cells are reused for other rows as the table scrolls.
    box->setComponentID (juce::String (row));

    auto entry = map.getEntry (row);

    if (auto* flag = MidiMapCells::flagOf (entry, column))
        box->setToggleState (*flag, juce::dontSendNotification);
}

void MidiMapPage::midiMapCheckBoxClicked (juce::Button& checkBox, int column)
{
        const int row = checkBox.getComponentID().getIntValue();

    if (! juce::isPositiveAndBelow (row, map.getNumEntries()))
        return;

    auto entry = map.getEntry (row);

    if (auto* flag = MidiMapCells::flagOf (entry, column))
        *flag = checkBox.getToggleState();

    // In memory now; the file follows with the next save of the map.
    map.setEntryMapping (row, entry);

    showChangedMap (midiMapTable);
}

void MidiMapPage::assignLastControllerToRow (int row)
{
    map.assignLearnedController (row);

    showChangedMap (midiMapTable);
}

void MidiMapPage::resetSelectedRow()
{
    if (selectedMapRow >= 0)
        map.resetEntry (selectedMapRow);
}

void MidiMapPage::confirmResetAll()
{
    context.dialog.show (TylDialogWindow::question, "RESET MAP?",
                         "Are you sure you want to reset the whole MIDI MAP to factory defaults?",
                         [this] (bool confirmed) { if (confirmed) resetMidiMap(); });
}

void MidiMapPage::resetMidiMap()
{
    // Saves the file and sends "RefreshMidiMap", which refreshes the table.
    map.resetAll();
}

//==============================================================================
void MidiMapPage::showQuickMidiLearnDialog (const juce::String& parameterId)
{
        const int index = map.indexOfEntry (parameterId);

    if (index < 0)
        return;

    const auto text = MidiMapCells::quickLearnText (map.getEntry (index));
    map.setLearnTarget (true, index);

    // A learn that completes closes the box without this callback; OK or
    // Escape end the wait without an assignment.
    context.dialog.show (TylDialogWindow::information, quickLearnTitle, text,
                         [this] (bool) { map.setLearnTarget (false, -1); });
}
