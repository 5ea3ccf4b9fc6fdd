#pragma once

#include "ui/OwnedDelayedCall.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The instrument's drop-down list. The box shows the selected item's text
// (in menu mode it draws nothing and is only a click area); a click slides
// the item list open below or above it, animated, as a child of the box's
// parent. Items are clickable text lines, "-" is a separator line. The open
// list scrolls by dragging or with the wheel, with arrow hints when more
// items lie above or below; a click elsewhere in the parent, or focus moving
// elsewhere, closes it. Choosing an item calls onChange. With keyboard focus,
// Up and Down choose the previous or next item (not in menu mode), Return or
// space opens and closes the list and Escape closes it. Message thread only.
class TylCustomComboBox : public juce::Component,
                          public juce::FocusChangeListener
{
public:
    // One line of the list.
    class ClickableLabel : public juce::Label
    {
    public:
        ClickableLabel (const juce::String& text, int itemId);

        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;
        void paint (juce::Graphics&) override;

        int id = 0;
        bool selected = false;
        bool separator = false;
        std::function<void (int id)> onClick;
    };

    // Holds the items and draws the selection mark beside the selected one.
    class ListContainerComponent : public juce::Component
    {
    public:
        ListContainerComponent();
        void paint (juce::Graphics&) override;

        int markerY = 0;        // top of the selection mark; 0: none
        juce::Path mark;
    };

    // Shows the list; draws its frame and the scroll hints over the items.
    class ViewportWithOverlay : public juce::Viewport
    {
    public:
        ViewportWithOverlay();
        void paintOverChildren (juce::Graphics&) override;
        void visibleAreaChanged (const juce::Rectangle<int>&) override;
    };

    TylCustomComboBox (int animationTimeMs, bool drawArrow, bool menuMode, bool noDragConflict);
    ~TylCustomComboBox() override;

    // argbColour 0: the box's own text colour.
    void addItem (const juce::String& text, int id, juce::uint32 argbColour = 0);
    void clear();
    // Never calls onChange; an id no item has keeps the shown text.
    void setSelectedId (int id, bool notify = false);
    juce::String getItemText (int index) const;
    int getItemId (int index) const;        // 0 for an index outside the items
    void setText (const juce::String& text);
    void setItemWidth (int width);
    void setItemHeight (int height);
    void setForceOpenBelow (bool shouldOpenBelow);
    void setFont (const juce::Font& newFont);
    void layoutItems();     // lays the items out and opens the list
    void closeList();

    int getNumItems() const noexcept                        { return items.size(); }
    ClickableLabel* getItem (int index) const noexcept      { return items[index]; }
    const juce::String& getText() const noexcept            { return shownText; }
    const juce::Font& getFont() const noexcept              { return font; }
    bool isListOpen() const noexcept                        { return isOpen; }
    bool wasOpenedAbove() const noexcept                    { return openedAbove; }
    bool isMenuMode() const noexcept                        { return menuMode; }
    ViewportWithOverlay& getListViewport() const noexcept   { return *listViewport; }
    ListContainerComponent& getListContainer() const noexcept { return *listContainer; }

    int dragTolerance = 5;
    std::function<void()> onChange;
    int selectedId = 0;
    int itemHeight = 0;     // 0: the box's height
    int itemWidth = 0;      // 0: the box's width

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void colourChanged() override;
    void globalFocusChanged (juce::Component* focusedComponent) override;

private:
    void chooseItem (int id);
    void chooseNeighbour (int direction);
    void finishOpening (int transition);
    void finishClosing (int transition);
    void updateMarker();
    int listItemHeight() const;
    int indexOfFirstSelected() const;
    bool isPartOfList (const juce::Component*) const;
    void stopListeningToParent();

    bool isOpen = false;
    bool openedAbove = false;
    bool forceOpenBelow = false;
    bool noDragConflict;
    bool closing = false;
    std::unique_ptr<ListContainerComponent> listContainer;
    std::unique_ptr<ViewportWithOverlay> listViewport;
    juce::OwnedArray<ClickableLabel> items;
    juce::Font font;
    int animationTime;
    bool drawArrow;
    bool menuMode;
    juce::String shownText;

    // Each opening or closing step counts; a timer callback that belongs to an
    // earlier step does nothing.
    int transitionCount = 0;

    // The end of the list's opening or closing animation, dropped with the box.
    OwnedDelayedCall transitionEnd;
    juce::Component::SafePointer<juce::Component> listenedParent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylCustomComboBox)
};
