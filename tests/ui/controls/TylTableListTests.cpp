// The table list with a model of 1,000 programs: scrolling, selecting by
// mouse and keys, sorting through the owner, row shades, cell components and
// editing in place or in the popup, right clicks, and row reordering by a
// real press-hold-and-drag on the X display.

#include "ui/controls/TylTableList.h"

#include "support/X11PointerEvents.h"
#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// The owner's data, as the program page keeps it: the table only asks.
struct ProgramModel
{
    struct Program
    {
        int number;
        juce::String name;
        juce::String description;
    };

    // Names come from (index * 7919) % count, padded to four digits, so name order differs from
    // row order. For 1000 rows the names are 0000 to 0999, each used once, because 7919 shares no
    // factor with 1000. For example, index 1 gets 7919 % 1000 = 919, giving "Organ 0919".
    explicit ProgramModel (int count)
    {
        for (int index = 0; index < count; ++index)
            programs.push_back ({ index, "Organ " + juce::String ((index * 7919) % count).paddedLeft ('0', 4),
                                  "Registration " + juce::String (index) });
    }

    // Any row outside 0 to size - 1 gives an empty string, and so does any column other than 1, 2
    // or 3. The paint test relies on this when it finds no ink for rows 10 and -1.
    juce::String cellText (int column, int row) const
    {
        if (! juce::isPositiveAndBelow (row, (int) programs.size()))
            return {};

        auto& program = programs[(size_t) row];

        switch (column)
        {
            case 1:  return juce::String (program.number);
            case 2:  return program.name;
            case 3:  return program.description;
            default: return {};
        }
    }

    // The sort is stable. Column 2 sorts by name, column 3 by description, and any other column by
    // number. Backwards uses b < a, not a negated comparison, so rows that tie keep their previous
    // order in both directions.
    void sort (int column, bool forwards)
    {
        std::stable_sort (programs.begin(), programs.end(), [column, forwards] (const Program& a, const Program& b)
        {
            auto less = column == 2 ? a.name < b.name : (column == 3 ? a.description < b.description : a.number < b.number);
            auto greater = column == 2 ? b.name < a.name : (column == 3 ? b.description < a.description : b.number < a.number);
            return forwards ? less : greater;
        });
    }

    // A row index is a position in this vector. Sorting therefore changes which program each row
    // shows, and the table is never told about it directly.
    std::vector<Program> programs;
};

// Builds a 600 by 400 list with a 24-pixel header and 30-pixel rows. Column IDs follow the order
// columns are added: 1 is "#", 2 is Name, 3 is Description. Every callback records what it
// receives. onSortChanged also reorders the model and refreshes the table.
struct TableFixture
{
    // selectionMode 0, 1 and 2 behave as none, single and several, as SelectionFollowsTheMode
    // checks.
    explicit TableFixture (int rows = 1000, int selectionMode = 1, bool mobileStyle = false)
        : model (rows)
    {
        list.setBounds (0, 0, 600, 400);
        list.setHeaderHeight (24);
        list.setRowHeight (30);
        list.setSelectionMode (selectionMode);
        list.setMobileStyle (mobileStyle);
        list.setBackgroundColour (juce::Colour (0xFF303030));
        list.addColumn ("#", 60, false, {}, false);
        list.addColumn ("Name", 300, true, {}, false);
        list.addColumn ("Description", 200, true, "What the program is for", false);

        list.onCellText = [this] (int column, int row) { return model.cellText (column, row); };
        list.onCellEdited = [this] (int column, int row, juce::String text) { edits.push_back ({ column, row, text }); };
        list.onSelectionChanged = [this] (int row) { selections.add (row); };
        list.onRowDoubleClicked = [this] (int row) { doubleClicks.add (row); };
        list.onRightClick = [this] (int row) { rightClicks.add (row); };
        list.onDeleteKey = [this] (int row) { deletes.add (row); };
        list.onSortChanged = [this] (int column, bool forwards)
        {
            // A backwards sort is recorded as the negated column, so { 2, -2 } means name
            // ascending, then name descending.
            sorts.add (forwards ? column : -column);
            model.sort (column, forwards);
            // updateContent makes the table ask onCellText again, so the visible cells show the
            // model's new order.
            list.table.updateContent();
            list.table.repaint();
        };
        list.onRowMoved = [this] (int from, int to) { moves.emplace_back (from, to); };

        // setNumRows comes after every callback is set. The record is then cleared, so each test
        // starts empty whatever setNumRows reported.
        list.setNumRows (rows);
        selections.clear();
    }

    // Returns null for rows that have no component because they are off screen, as the first test
    // checks for row 900.
    juce::Component* rowComponent (int row)     { return list.table.getComponentForRowNumber (row); }

    // A press on the row's first column, as the framework delivers it to the row.
    void pressRow (int row, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        // Point (30, 15) is the middle of a 30-pixel row and inside the 60-pixel first column.
        // Both calls go straight to the row component with no real mouse. An ASSERT failure here
        // leaves only this helper, not the test.
        auto* component = rowComponent (row);
        ASSERT_NE (component, nullptr) << row;
        juce::Point<float> point (30.0f, 15.0f);
        component->mouseDown (uiTest::mouseEventAt (*component, point, point, mods));
        component->mouseUp (uiTest::mouseEventAt (*component, point, point, mods));
    }

    // Null when the cell holds no editable text component, for example column 1, which is painted
    // text, or a factory-made column.
    TylTableList::EditableTextCustomComponent* cell (int column, int row)
    {
        return dynamic_cast<TylTableList::EditableTextCustomComponent*> (list.table.getCellComponent (column, row));
    }

    struct Edit { int column; int row; juce::String text; };

    ProgramModel model;
    TylTableList list;
    juce::Array<int> selections, doubleClicks, rightClicks, deletes, sorts;
    std::vector<Edit> edits;
    std::vector<std::pair<int, int>> moves;
};
}

// The scroll check works out as follows: row 900 starts 27000 pixels down, and a view position
// above 800 * 30 = 24000 shows the table really scrolled near it.
TEST (TylTableList, AThousandRowsScrollSelectStepByKeyAndSortThroughTheOwner)
{
    TableFixture f;
    EXPECT_EQ (f.list.getNumRows(), 1000);
    ASSERT_NE (f.rowComponent (0), nullptr);
    EXPECT_EQ (f.rowComponent (900), nullptr) << "only the visible rows have components";
    EXPECT_EQ (f.cell (2, 0)->getText(), f.model.programs[0].name);

    // Scrolling brings far rows in, with their cells asked from the owner.
    f.list.table.scrollToEnsureRowIsOnscreen (900);
    ASSERT_NE (f.rowComponent (900), nullptr);
    EXPECT_GT (f.list.table.getViewport()->getViewPositionY(), 800 * 30);
    EXPECT_EQ (f.cell (3, 900)->getText(), "Registration 900");

    f.pressRow (900);
    EXPECT_TRUE (f.list.table.isRowSelected (900));
    EXPECT_EQ (f.selections, juce::Array<int> ({ 900 }));

    // Each key moves the single selection, and every move must also reach onSelectionChanged. At
    // row 999, a further down key stays at 999.
    struct Step { int key; int expectedRow; };
    const Step steps[] =
    {
        { juce::KeyPress::downKey, 901 },
        { juce::KeyPress::upKey, 900 },
        { juce::KeyPress::endKey, 999 },
        { juce::KeyPress::downKey, 999 },
        { juce::KeyPress::homeKey, 0 },
        { juce::KeyPress::pageDownKey, 12 },     // a page: 372 pixels inside the header and outline
    };

    for (auto& step : steps)
    {
        f.list.table.keyPressed (juce::KeyPress (step.key));
        EXPECT_EQ (f.list.table.getLastRowSelected(), step.expectedRow) << step.key;
        EXPECT_EQ (f.selections.getLast(), step.expectedRow);
        EXPECT_NE (f.rowComponent (step.expectedRow), nullptr) << "the selected row is scrolled into view";
    }

    // Delete reports the row selected at that moment, 12, and leaves removing it to the owner.
    f.list.table.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (f.deletes, juce::Array<int> ({ 12 }));

    // Sorting is the owner's: the table reports, the owner reorders, and
    // the cells show the new order.
    f.list.table.getHeader().setSortColumnId (2, true);
    // The message loop runs between the two header changes, so each change is reported before the
    // next is made.
    uiTest::dispatchFor (20);
    f.list.table.getHeader().setSortColumnId (2, false);
    uiTest::dispatchFor (20);
    EXPECT_EQ (f.sorts, juce::Array<int> ({ 2, -2 }));

    f.list.table.scrollToEnsureRowIsOnscreen (0);
    // Descending by name over the names 0000 to 0999 puts "Organ 0999" in row 0.
    EXPECT_EQ (f.cell (2, 0)->getText(), "Organ 0999");
    EXPECT_EQ (f.cell (2, 1)->getText(), "Organ 0998");
    // An ascending sort checked over reversed iterators proves the vector is in descending name
    // order.
    EXPECT_TRUE (std::is_sorted (f.model.programs.rbegin(), f.model.programs.rend(),
                                 [] (auto& a, auto& b) { return a.name < b.name; }));

    f.list.table.selectRow (2);
    uiTest::writeSnapshot (f.list, "table_list_sorted_selected");
}

TEST (TylTableList, SelectionFollowsTheMode)
{
    // The second press carries the command modifier. It adds a row only in mode 2, replaces the
    // first in mode 1, and selects nothing in mode 0.
    struct Case { int mode; bool secondAdds; int selectedAfterOne; int selectedAfterTwo; };
    const Case cases[] =
    {
        { 0, false, 0, 0 },     // no selection: nothing selected, nothing reported
        { 1, false, 1, 1 },     // single: the second click replaces the first
        { 2, true,  1, 2 },     // several: a command click adds
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        TableFixture f (50, c.mode);

        f.pressRow (3);
        EXPECT_EQ (f.list.table.getNumSelectedRows(), c.selectedAfterOne);

        f.pressRow (5, juce::ModifierKeys (juce::ModifierKeys::commandModifier | juce::ModifierKeys::leftButtonModifier));
        EXPECT_EQ (f.list.table.getNumSelectedRows(), c.selectedAfterTwo);
        EXPECT_EQ (f.selections.isEmpty(), c.mode == 0);

        // New data clears the selection, and says so when there was one.
        f.selections.clear();
        // setNumRows drops the selection. -1 is the "no row" value, and it is reported only when a
        // row had been selected, which never happens in mode 0.
        f.list.setNumRows (40);
        EXPECT_EQ (f.list.table.getNumSelectedRows(), 0);
        EXPECT_EQ (f.selections, c.mode == 0 ? juce::Array<int>() : juce::Array<int> ({ -1 }));
    }
}

TEST (TylTableList, RowsShadeAlternatelyAndSelectionContrasts)
{
    TableFixture f (10);
    auto background = juce::Colour (0xFF303030);

    // 255 - (255 - c) x 0.86956525, integer part: 0x30 becomes 0x4B.
    auto lighter = juce::Colour (0xFF4B4B4B);
    // Selected rows blend white at alpha 0.85 over the list background.
    auto selected = background.overlaidWith (juce::Colours::white.withAlpha (0.85f));

    // Samples the centre pixel of a 100 by 30 row. Even rows are shaded lighter and odd rows keep
    // the plain background.
    auto paintRow = [&] (int row, bool isSelected)
    {
        juce::Image image (juce::Image::ARGB, 100, 30, true);
        juce::Graphics g (image);
        f.list.paintRowBackground (g, row, 100, 30, isSelected);
        return image.getPixelAt (50, 15);
    };

    EXPECT_EQ (paintRow (0, false), lighter);
    EXPECT_EQ (paintRow (1, false), background);
    EXPECT_EQ (paintRow (2, false), lighter);
    EXPECT_EQ (paintRow (1, true), selected);

    // In mode 0 the isSelected flag is ignored, so row 1 paints like any odd row.
    f.list.setSelectionMode (0);
    EXPECT_EQ (paintRow (1, true), background) << "without selection no row looks selected";

    // Cell text: contrasting, or the background on a selected row; nothing
    // beyond the rows the owner has.
    f.list.setSelectionMode (1);
    // Keeps the last fully opaque pixel, which is a solid part of a glyph. The image starts
    // transparent, so a cell that draws nothing returns juce::Colour(), which is transparent
    // black.
    auto inkOf = [&] (int row, bool isSelected)
    {
        juce::Image image (juce::Image::ARGB, 60, 30, true);
        juce::Graphics g (image);
        f.list.paintCell (g, row, 1, 60, 30, isSelected);
        juce::Colour ink;

        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 60; ++x)
                if (image.getPixelAt (x, y).getAlpha() == 255)
                    ink = image.getPixelAt (x, y);

        return ink;
    };

    // Text is white on unselected rows and takes the background colour on the light selected band.
    EXPECT_EQ (inkOf (1, false), juce::Colours::white);
    EXPECT_EQ (inkOf (1, true), background);
    EXPECT_EQ (inkOf (10, false), juce::Colour()) << "row 10 of 10 rows";
    EXPECT_EQ (inkOf (-1, false), juce::Colour());
}

TEST (TylTableList, CellComponentsByColumn)
{
    TableFixture f (20);
    // These become column IDs 4 and 5. The last argument marks column 5 as read-only.
    f.list.addColumn ("Fav", 36, false, {}, false);
    f.list.addColumn ("Locked", 36, false, {}, true);

    int made = 0;
    std::vector<std::tuple<int, int, bool>> refreshed;
    // made counts how many components the factory built. Registering a second factory for column 4
    // leaves the first one in place.
    f.list.setCellComponentFactory (4, [&made] (int) { ++made; return new juce::ToggleButton(); });
    f.list.setCellComponentFactory (4, [] (int) { return new juce::TextButton(); });   // the first stays
    f.list.onCellComponentRefresh = [&refreshed] (juce::Component*, int column, int row, bool selected)
    {
        refreshed.emplace_back (column, row, selected);
    };
    // Setting the rows again makes the table rebuild its cell components with the factory now
    // registered.
    f.list.setNumRows (20);

    // The arguments are row, column ID, selected and existing component, so this asks for row 2 in
    // columns 1 and 5.
    EXPECT_EQ (f.list.refreshComponentForCell (2, 1, false, nullptr), nullptr) << "column 1 is painted text";
    EXPECT_EQ (f.list.refreshComponentForCell (2, 5, false, nullptr), nullptr) << "a read-only column has no editor";
    EXPECT_NE (dynamic_cast<juce::ToggleButton*> (f.list.table.getCellComponent (4, 2)), nullptr);
    EXPECT_GT (made, 0);
    // The refresh callback must have been called for the factory component at column 4, row 2,
    // unselected.
    EXPECT_NE (std::find (refreshed.begin(), refreshed.end(), std::make_tuple (4, 2, false)), refreshed.end());

    // A component handed back for a column without one is deleted.
    juce::Component::SafePointer<juce::Component> stale (new juce::Label());
    EXPECT_EQ (f.list.refreshComponentForCell (2, 5, false, stale.getComponent()), nullptr);
    EXPECT_EQ (stale.getComponent(), nullptr);

    auto* description = f.cell (3, 2);
    ASSERT_NE (description, nullptr);
    EXPECT_EQ (description->getText(), "Registration 2");
    // The tooltip is the fourth argument given to addColumn for Description.
    EXPECT_EQ (description->getTooltip(), "What the program is for");
    EXPECT_TRUE (description->isEditableOnDoubleClick());
    // A single click selects the row, and only a double click starts editing.
    EXPECT_FALSE (description->isEditableOnSingleClick());
    bool allowsClicks = false, allowsChildClicks = false;
    description->getInterceptsMouseClicks (allowsClicks, allowsChildClicks);
    EXPECT_TRUE (allowsClicks);

    // A read-only list lets clicks through to the rows.
    f.list.setReadOnly (true);
    f.cell (3, 2)->getInterceptsMouseClicks (allowsClicks, allowsChildClicks);
    EXPECT_FALSE (allowsClicks);
}

TEST (TylTableList, CellsEditInPlace)
{
    TableFixture f (20);
    auto* name = f.cell (2, 4);
    ASSERT_NE (name, nullptr);

    name->showEditor();
    auto* editor = name->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // The in-place editor takes the list's background colour and white text.
    EXPECT_EQ (editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF303030));
    EXPECT_EQ (editor->findColour (juce::TextEditor::textColourId), juce::Colours::white);

    editor->setText ("Gospel Full");
    // hideEditor (false) keeps the typed text, and the result arrives through onCellEdited with
    // its column and row.
    name->hideEditor (false);

    ASSERT_EQ (f.edits.size(), 1u);
    EXPECT_EQ (f.edits[0].column, 2);
    EXPECT_EQ (f.edits[0].row, 4);
    EXPECT_EQ (f.edits[0].text, "Gospel Full");

    // A click on an editable cell selects its row, unless it was a drag.
    uiTest::releaseMouse (*f.cell (3, 6));
    EXPECT_TRUE (f.list.table.isRowSelected (6));
    auto* cell = f.cell (3, 7);
    auto centre = cell->getLocalBounds().getCentre().toFloat();
    // The release 20 pixels below the press is flagged as a drag. It must not select row 7, so row
    // 6 stays selected.
    cell->mouseUp (uiTest::mouseEventAt (*cell, centre, centre + juce::Point<float> (0, 20),
                                         juce::ModifierKeys::leftButtonModifier, 1, true));
    EXPECT_TRUE (f.list.table.isRowSelected (6));
}

TEST (TylTableList, InMobileStyleADoubleTapOpensThePopup)
{
    // In mobile style a popup sheet covering the table exists but stays hidden until it is needed.
    TableFixture f (20, 1, true);
    ASSERT_NE (f.list.popup, nullptr);
    EXPECT_FALSE (f.list.popup->isVisible());
    EXPECT_EQ (f.list.popup->getBounds(), f.list.table.getBounds());
    // The sheet: the background x 4/7 at alpha 0xF2 (0x30 gives 0x1B).
    EXPECT_EQ (f.list.popup->findColour (juce::Label::backgroundColourId), juce::Colour (0xF21B1B1B));

    auto* name = f.cell (2, 3);
    EXPECT_FALSE (name->isEditableOnDoubleClick()) << "the popup edits, not the cell";

    // A single release only selects row 3. The two-click release that follows opens the popup.
    uiTest::releaseMouse (*name, 1);
    EXPECT_TRUE (f.list.table.isRowSelected (3));
    EXPECT_FALSE (f.list.popup->isVisible());

    uiTest::releaseMouse (*name, 2);
    ASSERT_TRUE (f.list.popup->isVisible());
    // The title is made of the row number, " - ", the column title and ": ".
    EXPECT_EQ (f.list.popup->getTitleLabel().getText(), "3 - Name: ");
    EXPECT_EQ (f.list.popup->getTextField().getText(), f.model.programs[3].name);
    // The text field is 20 pixels wider than the 300-pixel Name column and as tall as a 30-pixel
    // row.
    EXPECT_EQ (f.list.popup->getTextField().getWidth(), 300 + 20);
    EXPECT_EQ (f.list.popup->getTextField().getHeight(), 30);

    f.list.popup->getTextField().setText ("Jazz Trio");
    // acceptEntry reports through onCellEdited, exactly as editing in place does.
    f.list.popup->acceptEntry();
    ASSERT_EQ (f.edits.size(), 1u);
    EXPECT_EQ (f.edits[0].column, 2);
    EXPECT_EQ (f.edits[0].row, 3);
    EXPECT_EQ (f.edits[0].text, "Jazz Trio");

    // Leaving mobile style removes the popup; cells edit in place again.
    f.list.setMobileStyle (false);
    // The popup is destroyed, not just hidden, and cells switch back to double-click editing.
    EXPECT_EQ (f.list.popup, nullptr);
    EXPECT_TRUE (f.cell (2, 3)->isEditableOnDoubleClick());
    f.list.showCellEditor (2, 3, "ignored");   // no popup: nothing happens
}

TEST (TylTableList, DoubleClicksOnTheFirstColumnAndRightClicksReport)
{
    TableFixture f (20);
    auto* row = f.rowComponent (4);
    ASSERT_NE (row, nullptr);

    // x = 400 lies past the first two columns, 60 + 300 = 360 pixels, so only the first double
    // click reports.
    juce::Point<float> firstColumn (30.0f, 15.0f), otherColumn (400.0f, 15.0f);
    row->mouseDoubleClick (uiTest::mouseEventAt (*row, firstColumn, firstColumn));
    row->mouseDoubleClick (uiTest::mouseEventAt (*row, otherColumn, otherColumn));
    EXPECT_EQ (f.doubleClicks, juce::Array<int> ({ 4 }));

    // The right button's release: the selected row, or -1 with none; the
    // row drag delay makes no difference. A drag is no click.
    auto rightRelease = [&] (bool dragged)
    {
        // Calls the list's own mouseUp with the right button. A dragged release also moves 30
        // pixels down and carries the drag flag.
        f.list.mouseUp (uiTest::mouseEventAt (*row, firstColumn, firstColumn + juce::Point<float> (0, dragged ? 30 : 0),
                                              juce::ModifierKeys::rightButtonModifier, 1, dragged));
    };

    rightRelease (false);
    f.pressRow (4);
    rightRelease (false);
    f.list.setRowDragDelay (500);
    rightRelease (false);
    rightRelease (true);
    // The three recorded values are: -1 before any selection, then 4 after the press, then still 4
    // with a drag delay. The dragged release adds nothing.
    EXPECT_EQ (f.rightClicks, juce::Array<int> ({ -1, 4, 4 }));
}

// Each bad value is clamped: row height to at least 1, header height to at least 0, column width
// to at least 1 (checked for column 1), and the row count to at least 0.
TEST (TylTableList, BadSizesStayDrawable)
{
    TylTableList list;
    list.setBounds (0, 0, 0, 0);
    list.setRowHeight (0);
    list.setHeaderHeight (-10);
    list.addColumn ("Zero", 0, true, {}, false);
    list.addColumn ("Negative", -40, false, {}, false);
    list.setNumRows (-5);

    EXPECT_EQ (list.table.getRowHeight(), 1);
    // The cell font is 8 at row height 1, and 30 at row height 36.
    EXPECT_EQ (list.cellFont.getHeight(), 8.0f);
    EXPECT_EQ (list.table.getHeaderHeight(), 0);
    EXPECT_EQ (list.table.getHeader().getColumnWidth (1), 1);
    EXPECT_EQ (list.getNumRows(), 0);

    // The default text callback names row and column.
    EXPECT_EQ (list.onCellText (2, 3), "3x2");
    list.setBounds (0, 0, 200, 100);
    list.setNumRows (3);
    EXPECT_NO_THROW (list.createComponentSnapshot (list.getLocalBounds()));

    TylTableList tall;
    tall.setRowHeight (36);
    EXPECT_EQ (tall.cellFont.getHeight(), 30.0f);
}

//==============================================================================
// Row reordering needs a press that is really held: X events on a window.

namespace
{
// Puts the fixture's list on a real desktop window, so X pointer events reach it through the
// window's peer.
struct DraggableTable
{
    explicit DraggableTable (int rows, int dragDelay)
        : window (600, 400), table (rows)
    {
        window.addAndMakeVisible (table.list);
        table.list.setRowDragDelay (dragDelay);
    }

    // Presses at the row's first column, holds, moves down by dy and releases.
    bool dragRow (int row, int dy)
    {
        // With no peer the window is not on the desktop, and the drag is reported as not done.
        auto* peer = window.getPeer();

        if (peer == nullptr)
            return false;

        int events = 0;
        auto handle = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
        // The press lands at x 30, below the 24-pixel header and at the centre of the row, y = 24
        // + row * 30 + 15. The callback runs between the drag's events and pumps the message loop.
        return x11Test::dragWithLeftButton (handle, 30, 24 + row * 30 + 15, 0, dy, 6, [this, &events]
        {
            // Held past the delay before the first move: until the row is
            // taken up (a loaded machine may be late), or, where rows cannot
            // be dragged, for well over any delay.
            if (events++ == 0 && table.list.getRowDragDelay() > 0)
                uiTest::dispatchUntil ([this] { return table.list.isDragAndDropActive(); }, 5000);
            else
                juce::MessageManager::getInstance()->runDispatchLoopUntil (events == 1 ? 400 : 30);
        });
    }

    uiTest::DesktopWindow window;
    TableFixture table;
};
}

TEST (TylTableList, AHeldRowDragsToWhereItIsReleased)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "no X display";

    struct Case { const char* what; int rows; int delay; int row; int dy; std::vector<std::pair<int, int>> expected; };
    // Release points: row 2 presses at y 99 and releases at 189, and (189 - 24) / 30 = 5.5 gives
    // row 5. Row 5 releases at 69, which gives row 1. With 8 rows, row 3 releases at 379, below
    // the last row's end at 264, so the target is -1.
    const Case cases[] =
    {
        { "row 2 onto row 5",        20, 100, 2, 90,  { { 2, 5 } } },
        { "row 5 up onto row 1",     20, 100, 5, -120, { { 5, 1 } } },
        { "released below the rows", 8,  100, 3, 250, { { 3, -1 } } },
        { "no delay, no dragging",   20, 0,   2, 90,  {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DraggableTable d (c.rows, c.delay);
        // The window must be showing before any X event is sent to it.
        ASSERT_TRUE (uiTest::dispatchUntil ([&] { return d.window.isShowing(); }));

        ASSERT_TRUE (d.dragRow (c.row, c.dy));
        // Lets the drop's final events arrive before the moves are compared.
        uiTest::dispatchFor (100);
        EXPECT_EQ (d.table.moves, c.expected);
        EXPECT_EQ (d.table.list.table.getViewport()->getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all)
            << "dragging the content scrolls again";
    }
}
