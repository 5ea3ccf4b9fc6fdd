#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

#include "ui/OwnedDelayedCall.h"
#include "ui/controls/MobileStyleTextEditor.h"

// The instrument's table: a framework table with a header, fixed-width
// columns, alternating row shades and cell texts asked from the owner on
// demand; the table keeps no data of its own. Cells after the first are
// edited in place (double click) or, in mobile style, in an entry popup
// opened by a double tap; columns may carry custom cell components; sorting
// is reported to the owner, and rows can be reordered by pressing, holding
// and dragging them. The owner sets it up, assigns the callbacks and calls
// setNumRows after every change of its data. Message thread only.
class TylTableList : public juce::Component,
                     public juce::TableListBoxModel,
                     public juce::DragAndDropContainer,
                     public juce::DragAndDropTarget,
                     private juce::Timer
{
public:
    struct ColumnInfo
    {
        int columnId = 0;
        juce::String tooltip;
        bool readOnly = false;
        int maximumLength = 0; // of a typed cell text; 0: no limit
    };

    // The default cell of the columns after the first: a label that edits
    // its text in place (or, in mobile style, hands a double tap to the
    // popup) and selects its row when clicked.
    class EditableTextCustomComponent : public juce::Label
    {
    public:
        explicit EditableTextCustomComponent (TylTableList& ownerList);

        void mouseUp (const juce::MouseEvent&) override;
        void textWasEdited() override;
        void editorShown (juce::TextEditor*) override;

        int row = 0;
        int columnId = 0;
        juce::String tooltipText;

    private:
        TylTableList& owner;
    };

    using CellComponentFactory = std::function<juce::Component* (int row)>;

    TylTableList();
    ~TylTableList() override;

    // Set-up, by the layout and by owners.
    void setHeaderHeight (int height);
    void setRowHeight (int height);
    void addColumn (const juce::String& title, int width, bool sortable, const juce::String& tooltip, bool readOnly);
    void setSelectionMode (int mode);               // 0 none, 1 single rows, 2 several rows
    void setMobileStyle (bool shouldUseMobileStyle);
    void setReadOnly (bool shouldBeReadOnly);
    void setRowDragDelay (int milliseconds);        // 0: rows cannot be dragged
    void setCellComponentFactory (int columnId, CellComponentFactory factory);
    // Typing in the column's cells stops at that many characters (0: no limit).
    void setColumnMaximumLength (int columnId, int maximumLength);
    void setNumRows (int newNumRows);
    void showCellEditor (int columnId, int row, const juce::String& text);

    // The background every row shade and text colour derives from; it also
    // tints the entry popup's sheet.
    void setBackgroundColour (juce::Colour colour);
    juce::Colour getBackgroundColour() const;

    int getNumColumns() const noexcept              { return columnCount; }
    int getRowDragDelay() const noexcept            { return rowDragDelay; }
    bool isSelectionEnabled() const noexcept        { return selectionEnabled; }
    int getSelectionMode() const noexcept           { return selectionMode; }
    bool isMobileStyle() const noexcept             { return mobileStyle; }
    bool isReadOnly() const noexcept                { return readOnly; }
    const ColumnInfo* findColumn (int columnId) const;

    // The entry popup; present only in mobile style. Owners may move it to a
    // larger ancestor and give it that ancestor's area.
    std::unique_ptr<MobileStyleTextEditor> popup;

    std::function<void (juce::Component*, int column, int row, bool selected)> onCellComponentRefresh;
    std::function<juce::String (int column, int row)> onCellText;          // never empty
    std::function<void (int column, int row, juce::String text)> onCellEdited;  // never empty
    std::function<void (int row)> onSelectionChanged;
    std::function<void (int row)> onRowDoubleClicked;     // a cell of column 1
    std::function<void (int row)> onRightClick;           // the selected row, or -1
    std::function<void (int row)> onDeleteKey;
    std::function<void (int column, bool forwards)> onSortChanged;
    std::function<void (int fromRow, int toRow)> onRowMoved;   // toRow -1: released outside the rows

    juce::TableListBox table;
    juce::Font cellFont { 14.0f };

    // juce::Component
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void resized() override;
    void colourChanged() override;

    // juce::TableListBoxModel
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int rowNumber, int width, int height, bool rowIsSelected) override;
    void paintCell (juce::Graphics&, int rowNumber, int columnId, int width, int height, bool rowIsSelected) override;
    juce::Component* refreshComponentForCell (int rowNumber, int columnId, bool isRowSelected,
                                              juce::Component* existingComponentToUpdate) override;
    void cellDoubleClicked (int rowNumber, int columnId, const juce::MouseEvent&) override;
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void deleteKeyPressed (int lastRowSelected) override;

    // juce::DragAndDropTarget: rows are the only things dragged here, and the
    // move is reported when the mouse is released.
    bool isInterestedInDragSource (const SourceDetails&) override   { return true; }
    void itemDropped (const SourceDetails&) override                {}

private:
    void timerCallback() override;

    juce::Colour textColourFor (bool rowIsSelected) const;
    bool isFromPopup (const juce::MouseEvent&) const;
    void tintPopup();
    void redrawWhenDragImageHasGone (int checksLeft);

    int numRows = 0;
    int columnCount = 0;
    bool selectionEnabled = true;
    int selectionMode = 1;
    bool mobileStyle = false;
    bool readOnly = false;
    juce::LookAndFeel_V4 lookAndFeel;
    juce::Viewport* viewport = nullptr;
    int dragRow = -1;
    int rowDragDelay = 0;
    juce::Point<int> dragOffset;
    bool rowDragActive = false;
    OwnedDelayedCall redrawAfterDrop;
    std::vector<ColumnInfo> columns;
    std::vector<std::pair<int, CellComponentFactory>> factories;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylTableList)
};
