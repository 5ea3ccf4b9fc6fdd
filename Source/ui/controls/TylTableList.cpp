/*
 * Wraps a framework table list box and acts as its model. The row count comes from setNumRows and
 * every cell's text from onCellText, while edits, sorting, selection, deletion, double clicks,
 * right clicks and row moves go out through the matching callbacks. Column 1 is drawn as plain
 * text by paintCell; other columns get an editable label, or a component from a registered
 * factory, in refreshComponentForCell. In mobile style, cells are edited on a popup sheet instead
 * of in place. A press held for the row drag delay starts a drag of a picture of the row, and its
 * release reports the source and target rows through onRowMoved.
 */
#include "ui/controls/TylTableList.h"

#include <algorithm>

namespace
{
constexpr float defaultCellFontHeight = 14.0f;
constexpr float smallestCellFontHeight = 8.0f;
constexpr int cellFontRowMargin = 6;          // cell font = row height - 6
constexpr int smallestRowHeight = 2;          // below it rows are 1 pixel high
// One horizontal scroll step in pixels; the vertical step is one row, set in setRowHeight.
constexpr int horizontalScrollStep = 20;
constexpr int scrollBarThickness = 10;
constexpr int outlineThickness = 2;
constexpr int cellTextInset = 2;
constexpr int cellEditorExtraWidth = 20;
constexpr int autoScrollEdge = 10;
constexpr int autoScrollMaximumStep = 10;
constexpr float selectedRowContrast = 0.85f;
constexpr float evenRowLightening = 0.15f;    // each channel 255 - (255 - c) / 1.15
constexpr float popupSheetDarkening = 0.75f;  // each channel x 4/7
constexpr juce::uint8 popupSheetAlpha = 0xF2;
constexpr float editorHighlightContrast = 0.8f;

// After a drop the framework fades the drag image out (about 120 ms); the
// rows are drawn again once that has ended, checked this often, for at most
// this many checks.
constexpr int dragImageCheckMs = 50;
constexpr int dragImageChecks = 40;

const juce::Colour defaultBackground { 0xFF000000 };
const juce::Colour outlineColour { 0xFF202020 };
const juce::Colour scrollBarThumb { 0xFFA0A0A0 };
}

//==============================================================================
TylTableList::EditableTextCustomComponent::EditableTextCustomComponent (TylTableList& ownerList)
    : owner (ownerList)
{
    // Never by a single click; leaving the editor keeps the change.
    setEditable (false, ! owner.mobileStyle, false);
    // The font is the row height less 6, never below 1: 20-pixel rows give 14.
    setFont (juce::Font ((float) juce::jmax (1, owner.table.getRowHeight() - cellFontRowMargin)));
}

void TylTableList::EditableTextCustomComponent::mouseUp (const juce::MouseEvent& e)
{
    // The label handles the release first, so its own double-click editing still works.
    juce::Label::mouseUp (e);

    if (e.mouseWasDraggedSinceMouseDown())
        return;

    // In mobile style, in-place editing is off, so a double click opens the popup sheet with the
    // cell's text instead.
    if (owner.mobileStyle && e.getNumberOfClicks() == 2)
    {
        owner.showCellEditor (columnId, row, getText());
        return;
    }

    // The label covers the cell and takes the click, so the row is selected here, using the usual
    // modifier-key rules.
    if (owner.selectionEnabled)
        owner.table.selectRowsBasedOnModifierKeys (row, e.mods, true);
}

void TylTableList::EditableTextCustomComponent::textWasEdited()
{
    // Reports the finished edit with the column and row that the cell was last refreshed for.
    owner.onCellEdited (columnId, row, getText());
}

void TylTableList::EditableTextCustomComponent::editorShown (juce::TextEditor* textEditor)
{
    // The editor takes the list's colours: text that contrasts with the background, and a
    // highlight that reverses the two.
    auto background = owner.getBackgroundColour();
    auto text = background.contrasting (1.0f);

    textEditor->setColour (juce::TextEditor::textColourId, text);
    textEditor->applyColourToAllText (text);
    textEditor->setColour (juce::TextEditor::highlightedTextColourId, background);
    textEditor->setColour (juce::TextEditor::highlightColourId, background.contrasting (editorHighlightContrast));
    textEditor->setColour (juce::TextEditor::backgroundColourId, background);

    // A maximum length of 0 leaves the text editor without a limit.
    if (const auto* column = owner.findColumn (columnId))
        textEditor->setInputRestrictions (column->maximumLength);
}

//==============================================================================
TylTableList::TylTableList()
{
    cellFont = juce::Font (defaultCellFontHeight);
    addAndMakeVisible (table);

    // Presses on rows and cells reach this list's own handlers, which arm a
    // row drag and report right clicks.
    addMouseListener (this, true);

    lookAndFeel.setColour (juce::ScrollBar::thumbColourId, scrollBarThumb);
    // The table uses this list's own look-and-feel, which carries the scroll bar thumb colour.
    table.setLookAndFeel (&lookAndFeel);
    table.setColour (juce::ListBox::backgroundColourId, defaultBackground);
    table.setColour (juce::ListBox::outlineColourId, outlineColour);
    table.setOutlineThickness (outlineThickness);
    // The header's right-click menu for hiding columns is turned off.
    table.getHeader().setPopupMenuActive (false);

    viewport = table.getViewport();
    // A vertical scroll bar appears only when needed; there is never a horizontal one.
    viewport->setScrollBarsShown (true, false, true, false);
    viewport->setScrollBarThickness (scrollBarThickness);
    // Dragging anywhere scrolls the rows; a row drag switches this off while it runs.
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

    // The default text shows row and column, so row 3 of column 2 reads "3x2". The empty edit
    // handler means onCellEdited can always be called.
    onCellText = [] (int column, int row) { return juce::String (row) + "x" + juce::String (column); };
    onCellEdited = [] (int, int, juce::String) {};
}

TylTableList::~TylTableList()
{
    stopTimer();
    // The model is cleared first so the table calls no model methods during teardown, and the
    // look-and-feel is detached before it is destroyed.
    table.setModel (nullptr);
    table.setLookAndFeel (nullptr);
}

//==============================================================================
void TylTableList::setHeaderHeight (int height)
{
    table.setHeaderHeight (juce::jmax (0, height));
}

void TylTableList::setRowHeight (int height)
{
    // Heights below 2 become 1, so 0 or a negative value still gives a 1-pixel row.
    auto rowHeight = height < smallestRowHeight ? 1 : height;
    table.setRowHeight (rowHeight);
    viewport->setSingleStepSizes (horizontalScrollStep, rowHeight);
    table.updateContent();

    // The font follows the requested height: below 8 it is 8, otherwise the height less 6, so 20
    // gives 14.
    cellFont = juce::Font (height < (int) smallestCellFontHeight ? smallestCellFontHeight
                                                                 : (float) (height - cellFontRowMargin));
}

void TylTableList::addColumn (const juce::String& title, int width, bool sortable, const juce::String& tooltip, bool columnReadOnly)
{
    // Column ids run 1, 2, 3 in the order the columns are added; id 1 is the text-only column.
    auto columnId = ++columnCount;

    // A column needs at least one pixel; the layout reports narrower ones.
    auto fixedWidth = juce::jmax (1, width);
    auto columnFlags = juce::TableHeaderComponent::visible | (sortable ? juce::TableHeaderComponent::sortable : 0);
    // The same minimum, maximum and starting width keep the column at a fixed width.
    table.getHeader().addColumn (title, columnId, fixedWidth, fixedWidth, fixedWidth, columnFlags);

    columns.push_back ({ columnId, tooltip, columnReadOnly });
}

void TylTableList::setSelectionMode (int mode)
{
    // 0 turns selection off, 1 allows one row and 2 allows several.
    selectionMode = juce::jlimit (0, 2, mode);
    selectionEnabled = mode > 0;
    table.setRowSelectedOnMouseDown (mode > 0);
    table.setMultipleSelectionEnabled (mode == 2);

    // Turning selection off also clears any rows already selected.
    if (! selectionEnabled)
        table.deselectAllRows();

    table.repaint();
}

void TylTableList::setMobileStyle (bool shouldUseMobileStyle)
{
    mobileStyle = shouldUseMobileStyle;

    if (mobileStyle)
    {
        // A fresh sheet is made each time the style is switched on, and it is tinted and placed at
        // once. Switching the style off destroys it.
        popup = std::make_unique<MobileStyleTextEditor> (0, juce::String());
        addChildComponent (*popup);
        tintPopup();
        resized();
    }
    else
    {
        popup.reset();
    }

    // Rebuilding the content refreshes every cell, and that refresh sets each label's in-place
    // editing for the new style.
    table.updateContent();
}

void TylTableList::setReadOnly (bool shouldBeReadOnly)
{
    readOnly = shouldBeReadOnly;
    // Refreshing the cells applies the read-only click pass-through to them.
    table.updateContent();
    table.deselectAllRows();
}

void TylTableList::setRowDragDelay (int milliseconds)
{
    rowDragDelay = juce::jmax (0, milliseconds);
}

void TylTableList::setCellComponentFactory (int columnId, CellComponentFactory factory)
{
    // The first factory registered for a column stays; a later one, or a null one, is ignored.
    auto registered = std::any_of (factories.begin(), factories.end(),
                                   [columnId] (const auto& entry) { return entry.first == columnId; });

    if (! registered && factory != nullptr)
        factories.emplace_back (columnId, std::move (factory));
}

void TylTableList::setColumnMaximumLength (int columnId, int maximumLength)
{
    // Negative lengths become 0; an unknown column id changes nothing.
    for (auto& column : columns)
        if (column.columnId == columnId)
            column.maximumLength = juce::jmax (0, maximumLength);
}

void TylTableList::setNumRows (int newNumRows)
{
    numRows = juce::jmax (0, newNumRows);

    // The list becomes the table's model on the first call, so no model method runs before a row
    // count is set.
    if (table.getModel() != this)
        table.setModel (this);

    table.updateContent();
    table.deselectAllRows();
}

void TylTableList::showCellEditor (int columnId, int row, const juce::String& text)
{
    if (popup == nullptr)
        return;

    auto& header = table.getHeader();
    // The sheet's title names the row by its column-1 text and the column by its header name: row
    // text "Alice" and column "Age" give "Alice - Age: ".
    auto title = onCellText (1, row) + " - " + header.getColumnName (columnId) + ": ";

    // The captured column and row say where the sheet's result goes once it is entered.
    popup->onResult = [this, columnId, row] (const juce::String& enteredText)
    {
        onCellEdited (columnId, row, enteredText);
    };

    const auto* column = findColumn (columnId);
    popup->setMaximumLength (column != nullptr ? column->maximumLength : 0);

    // The entry is 20 pixels wider than the column and one row high.
    popup->showEntry (true, title, text, header.getColumnWidth (columnId) + cellEditorExtraWidth, table.getRowHeight());
}

void TylTableList::setBackgroundColour (juce::Colour colour)
{
    table.setColour (juce::ListBox::backgroundColourId, colour);
    // The popup sheet is retinted too, since its tint comes from the background.
    tintPopup();
    table.repaint();
}

juce::Colour TylTableList::getBackgroundColour() const
{
    return table.findColour (juce::ListBox::backgroundColourId);
}

const TylTableList::ColumnInfo* TylTableList::findColumn (int columnId) const
{
    for (auto& column : columns)
        if (column.columnId == columnId)
            return &column;

    return nullptr;
}

void TylTableList::redrawWhenDragImageHasGone (int checksLeft)
{
    // Each check waits 50 ms. While the desktop animator is still running and checks remain, it
    // schedules another check; otherwise it repaints. With 40 checks, the repaint comes at most
    // about 2 seconds after the drop.
    redrawAfterDrop.callAfter (dragImageCheckMs, [this, checksLeft]
    {
        // The image's fade runs on the desktop's animator.
        if (checksLeft > 1 && juce::Desktop::getInstance().getAnimator().isAnimating())
            redrawWhenDragImageHasGone (checksLeft - 1);
        else
            table.repaint();
    });
}

//==============================================================================
juce::Colour TylTableList::textColourFor (bool rowIsSelected) const
{
    auto background = getBackgroundColour();
    // A selected row is filled with a contrasting colour, so its text uses the background colour;
    // otherwise the text contrasts with the background. Without selection, no row counts as
    // selected.
    return rowIsSelected && selectionEnabled ? background : background.contrasting (1.0f);
}

void TylTableList::tintPopup()
{
    if (popup != nullptr)
        popup->setColour (juce::Label::backgroundColourId,
                          getBackgroundColour().darker (popupSheetDarkening).withAlpha (popupSheetAlpha));
}

bool TylTableList::isFromPopup (const juce::MouseEvent& e) const
{
    // The list listens to all its children, the sheet included, so the sheet's events are picked
    // out here and ignored by the row-drag and right-click code.
    return popup != nullptr && (e.eventComponent == popup.get() || popup->isParentOf (e.eventComponent));
}

//==============================================================================
int TylTableList::getNumRows()
{
    return numRows;
}

void TylTableList::paintRowBackground (juce::Graphics& g, int rowNumber, int, int, bool rowIsSelected)
{
    auto background = getBackgroundColour();

    // Odd rows use the background, and even rows (row 0 first) a lighter shade, so the stripes
    // alternate.
    if (rowIsSelected && selectionEnabled)
        g.fillAll (background.contrasting (selectedRowContrast));
    else if (rowNumber % 2 != 0)
        g.fillAll (background);
    else
        g.fillAll (background.brighter (evenRowLightening));
}

void TylTableList::paintCell (juce::Graphics& g, int rowNumber, int columnId, int width, int height, bool rowIsSelected)
{
    // Rows outside 0 to numRows - 1, or a missing text callback, draw nothing.
    if (onCellText == nullptr || rowNumber < 0 || rowNumber >= numRows)
        return;

    auto text = onCellText (columnId, rowNumber);

    if (text.isEmpty())
        return;

    g.setColour (textColourFor (rowIsSelected));
    g.setFont (cellFont);
    g.drawText (text, cellTextInset, 0, width - 2 * cellTextInset, height, juce::Justification::centredLeft, true);
}

juce::Component* TylTableList::refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                                        juce::Component* existingComponentToUpdate)
{
    // The table hands the old component over. Holding it in a unique_ptr deletes it on every path
    // that does not return it.
    std::unique_ptr<juce::Component> existing (existingComponentToUpdate);
    auto* column = findColumn (columnId);

    // Column 1, unknown columns and read-only columns get no component, so paintCell's text shows
    // there.
    if (columnId == 1 || column == nullptr || column->readOnly)
        return nullptr;

    for (auto& [factoryColumn, factory] : factories)
    {
        if (factoryColumn != columnId)
            continue;

        // A cell made before the factory was registered gives way to it.
        if (dynamic_cast<EditableTextCustomComponent*> (existing.get()) != nullptr)
            existing.reset();

        // A reused factory component is kept; the factory makes one for this row only when none
        // exists.
        if (existing == nullptr)
            existing.reset (factory (rowNumber));

        if (existing != nullptr && onCellComponentRefresh != nullptr)
            onCellComponentRefresh (existing.get(), columnId, rowNumber, isRowSelected);

        return existing.release();
    }

    // An existing label is reused and released from existing so it is not deleted twice; anything
    // else is deleted and a new label is made.
    std::unique_ptr<EditableTextCustomComponent> cell (dynamic_cast<EditableTextCustomComponent*> (existing.get()));

    if (cell != nullptr)
        existing.release();
    else
        cell = std::make_unique<EditableTextCustomComponent> (*this);

    cell->setColour (juce::Label::textColourId, textColourFor (isRowSelected));
    cell->row = rowNumber;
    cell->columnId = columnId;
    cell->setText (onCellText (columnId, rowNumber), juce::dontSendNotification);
    cell->setFont (juce::Font ((float) juce::jmax (1, table.getRowHeight() - cellFontRowMargin)));
    // Set again on every refresh, so a style change also reaches labels that are reused.
    cell->setEditable (false, ! mobileStyle, false);
    cell->tooltipText = column->tooltip;

    if (column->tooltip.isNotEmpty())
        cell->setTooltip (column->tooltip);

    // A read-only list's cells let clicks through to the row beneath.
    cell->setInterceptsMouseClicks (! readOnly, ! readOnly);
    return cell.release();
}

void TylTableList::cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&)
{
    // Only double clicks in column 1 are reported.
    if (columnId == 1 && onRowDoubleClicked != nullptr)
        onRowDoubleClicked (rowNumber);
}

void TylTableList::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    if (onSortChanged != nullptr)
        onSortChanged (newSortColumnId, isForwards);
}

void TylTableList::selectedRowsChanged (int lastRowSelected)
{
    // Without selection a click still reaches the framework table, which
    // selects; the selection is taken back and nothing is reported.
    if (! selectionEnabled)
    {
        if (table.getNumSelectedRows() > 0)
            table.deselectAllRows();

        return;
    }

    if (onSelectionChanged != nullptr)
        onSelectionChanged (lastRowSelected);
}

void TylTableList::deleteKeyPressed (int lastRowSelected)
{
    if (onDeleteKey != nullptr)
        onDeleteKey (lastRowSelected);
}

//==============================================================================
void TylTableList::resized()
{
    table.setBounds (getLocalBounds());

    // A popup moved to an ancestor keeps the area its owner gave it there.
    if (popup != nullptr && popup->getParentComponent() == this)
        popup->setBounds (table.getBounds());
}

void TylTableList::colourChanged()
{
    tintPopup();
}

//==============================================================================
// Row dragging and right clicks

void TylTableList::mouseDown (const juce::MouseEvent& e)
{
    // Any earlier drag is forgotten at each press. With no delay set, row dragging is off.
    rowDragActive = false;

    if (rowDragDelay <= 0 || isFromPopup (e))
        return;

    auto press = e.getEventRelativeTo (viewport).getPosition();
    auto headerHeight = table.getHeaderHeight();

    // The test point lies a scroll bar's width to the right, so a press on the
    // vertical scroll bar does not arm a drag.
    juce::Point<int> testPoint (press.x + viewport->getScrollBarThickness(), press.y + headerHeight);

    if (! viewport->getBounds().contains (testPoint))
        return;

    // Example: header 20, row height 20, not scrolled, press at (40, 25) in the viewport. The test
    // point's y is 45, which is row 1. The offset is (-40, 20 - 0 - 25) = (-40, -5), putting the
    // picture's top-left 40 pixels left of and 5 above the pointer, where the row's corner is.
    dragRow = table.getRowContainingPosition (testPoint.x, testPoint.y);
    dragOffset = { -press.x, dragRow * table.getRowHeight() - viewport->getViewPositionY() - press.y };
    // The drag starts only if this timer fires before mouseUp stops it.
    startTimer (rowDragDelay);
}

void TylTableList::timerCallback()
{
    // Single shot: the drag is tried once per press.
    stopTimer();

    // The drag needs the press that armed it to be still held.
    if (viewport->isCurrentlyScrollingOnDrag() || juce::Desktop::getInstance().getDraggingMouseSource (0) == nullptr)
        return;

    auto* rowComponent = table.getComponentForRowNumber (dragRow);

    if (rowComponent == nullptr)
        return;

    // Scrolling on drag is turned off so the moving pointer drags the row rather than the view;
    // mouseUp turns it back on.
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::never);
    table.deselectAllRows();

    // The picture of the row gets a 1-pixel outline in the colour that contrasts with the
    // background.
    auto image = rowComponent->createComponentSnapshot (rowComponent->getLocalBounds(), true, 1.0f);
    {
        juce::Graphics g (image);
        g.setColour (getBackgroundColour().contrasting (1.0f));
        g.drawRect (image.getBounds(), 1);
    }

    // The description names the row, as in "Row_3". rowDragActive records whether the drag
    // actually started.
    startDragging ("Row_" + juce::String (dragRow), rowComponent, juce::ScaledImage (image), true, &dragOffset);
    rowDragActive = isDragAndDropActive();
}

void TylTableList::mouseDrag (const juce::MouseEvent& e)
{
    if (! rowDragActive || ! isDragAndDropActive())
        return;

    auto position = e.getEventRelativeTo (viewport).getPosition();
    // Scrolls when the pointer is within 10 pixels of the viewport's edge, by up to 10 pixels per
    // event.
    viewport->autoScroll (position.x, position.y, autoScrollEdge, autoScrollMaximumStep);
}

void TylTableList::mouseUp (const juce::MouseEvent& e)
{
    // Cancels a pending drag start, whether or not one was armed, and hands dragging back to
    // scrolling.
    stopTimer();
    viewport->setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);

    if (isFromPopup (e))
        return;

    if (rowDragActive)
    {
        rowDragActive = false;
        auto release = e.getEventRelativeTo (viewport).getPosition();
        // The header height is added because the row lookup counts from the table's top, above the
        // header, as in mouseDown.
        auto targetRow = table.getRowContainingPosition (release.x, release.y + table.getHeaderHeight());

        if (onRowMoved != nullptr)
            onRowMoved (dragRow, targetRow);

        // The drag image is a window of its own, over the rows. Where no
        // compositor keeps what lay beneath it, the rows it covered (the
        // old row's "#" over the new one's) stayed on screen until the
        // table was scrolled: they are drawn again once it has gone.
        redrawWhenDragImageHasGone (dragImageChecks);
        return;
    }

    if (e.mods.isRightButtonDown() && ! e.mouseWasDraggedSinceMouseDown() && onRightClick != nullptr)
    {
        // The last selected row is reported only if it is still selected; otherwise -1.
        auto row = table.getLastRowSelected();
        onRightClick (table.isRowSelected (row) ? row : -1);
    }
}
