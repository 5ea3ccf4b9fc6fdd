/*
 * Items are ClickableLabel children of a ListContainerComponent shown inside a
 * ViewportWithOverlay, which layoutItems adds to the box's parent and grows from a zero-height
 * strip with the desktop animator. Every opening and closing bumps transitionCount, and the
 * delayed call that ends each animation checks that count, so only the latest transition finishes.
 * Once fully open, the box listens to mouse events across its parent, and a click outside the list
 * or a focus change runs the reverse animation, after which the viewport is removed. Item clicks
 * go through chooseItem, which selects, closes and then calls onChange.
 */
#include "ui/controls/TylCustomComboBox.h"

#include <cmath>

namespace
{
constexpr int itemIndent = 20;                // room for the selection mark
constexpr int itemFontMargin = 10;            // item font = item height - 10
constexpr int markerOffset = 5;
constexpr float markSize = 16.0f;
constexpr float markX = 2.0f;
constexpr float hoverAlpha = 0.6f;
constexpr float separatorThickness = 2.0f;
constexpr int separatorEndGap = 5;
constexpr float separatorDarkening = 0.4f;    // each channel x 5/7
constexpr float chevronThickness = 2.0f;
constexpr int smallestBoxFontHeight = 8;
constexpr int boxFontMargin = 8;
constexpr int boxTextInset = 2;
constexpr float hintThickness = 2.0f;
constexpr float hintHeadSize = 10.0f;
constexpr juce::uint8 hintAlpha = 0x80;

// True while the desktop animator moves no component at all, not just this list.
bool animatorIsIdle()
{
    return ! juce::Desktop::getInstance().getAnimator().isAnimating();
}

// A 30 x 30 square with rounded corners in a 32 x 32 frame, a tick cut out.
juce::Path makeSelectionMark()
{
    // The tick's centre line is in the mark's 32-unit coordinates. It is stroked into an outline
    // below so that it can be cut out of the square.
    juce::Path tick;
    tick.startNewSubPath (6.4f, 15.9f);
    tick.lineTo (13.2f, 23.0f);
    tick.lineTo (26.1f, 10.5f);

    juce::Path tickOutline;
    juce::PathStrokeType (3.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createStrokedPath (tickOutline, tick);

    juce::Path mark;
    mark.addRoundedRectangle (1.0f, 1.0f, 30.0f, 30.0f, 4.0f);
    mark.addPath (tickOutline);
    mark.setUsingNonZeroWinding (false);   // the tick lies inside twice: a hole
    mark.startNewSubPath (0.0f, 0.0f);     // the 32 x 32 frame keeps its size when scaled
    mark.startNewSubPath (32.0f, 32.0f);
    return mark;
}
}

//==============================================================================
TylCustomComboBox::ClickableLabel::ClickableLabel (const juce::String& text, int itemId)
    : juce::Label (text, text), id (itemId)
{
    setJustificationType (juce::Justification::centredLeft);
}

void TylCustomComboBox::ClickableLabel::mouseEnter (const juce::MouseEvent&)
{
    // Separators never highlight. Other lines are tinted with their own text colour at 60% alpha
    // while hovered.
    if (! separator)
        setColour (backgroundColourId, findColour (textColourId).withAlpha (hoverAlpha));
}

void TylCustomComboBox::ClickableLabel::mouseExit (const juce::MouseEvent&)
{
    // Every exit clears the tint, separators included, which changes nothing for them.
    setColour (backgroundColourId, juce::Colour (0x00000000));
}

void TylCustomComboBox::ClickableLabel::mouseUp (const juce::MouseEvent& e)
{
    // A drag scrolls the list, so it is not a choice. Separators have no onClick and also stop
    // here.
    if (e.mouseWasDraggedSinceMouseDown() || onClick == nullptr)
        return;

    // The owner may delete this item while it handles the click (a list that
    // refills itself): the call runs on copies.
    auto callback = onClick;
    auto itemId = id;
    callback (itemId);
}

void TylCustomComboBox::ClickableLabel::paint (juce::Graphics& g)
{
    if (! separator)
    {
        juce::Label::paint (g);
        return;
    }

    // The height is halved as an integer first, so height 15 puts the line at y 7.
    auto middle = (float) (getHeight() / 2);
    g.setColour (findColour (textColourId).darker (separatorDarkening));
    // The line stops separatorEndGap pixels short of the right edge.
    g.drawLine (0.0f, middle, (float) (getWidth() - separatorEndGap), middle, separatorThickness);
}

//==============================================================================
TylCustomComboBox::ListContainerComponent::ListContainerComponent()
    : mark (makeSelectionMark())
{
}

void TylCustomComboBox::ListContainerComponent::paint (juce::Graphics& g)
{
    // The fill uses the colour that colourChanged copies over from the box.
    g.fillAll (findColour (juce::ComboBox::backgroundColourId));

    // A markerY below 1 means no mark. That covers the 0 that updateMarker writes in menu mode or
    // with no selection.
    if (markerY >= 1)
    {
        g.setColour (findColour (juce::ComboBox::textColourId));
        // The mark goes 2 pixels above markerY in a 16-pixel square at x 2, inside the 20-pixel
        // item indent.
        auto area = juce::Rectangle<float> (markX, (float) markerY - 2.0f, markSize, markSize);
        // The mark's whole 32 x 32 frame, not just its outline, is fitted into the square with its
        // proportions kept.
        g.fillPath (mark, mark.getTransformToScaleToFit (area, true));
    }
}

//==============================================================================
TylCustomComboBox::ViewportWithOverlay::ViewportWithOverlay()
{
    // No scroll bar is shown; only vertical scrolling is allowed, by drag or wheel.
    setScrollBarsShown (false, false, true, false);
    setScrollOnDragMode (juce::Viewport::ScrollOnDragMode::all);
}

void TylCustomComboBox::ViewportWithOverlay::paintOverChildren (juce::Graphics& g)
{
    auto outline = findColour (juce::ComboBox::outlineColourId);

    // An outline colour whose ARGB value is 0 draws no frame.
    if (outline.getARGB() != 0)
    {
        g.setColour (outline);
        g.drawRect (getLocalBounds(), 1);
    }

    auto* content = getViewedComponent();

    // Hints are left out while any animation runs, so a list that is still sliding shows none.
    if (content == nullptr || ! animatorIsIdle())
        return;

    auto w = (float) getWidth(), h = (float) getHeight();
    auto viewY = getViewPositionY();
    g.setColour (findColour (juce::ComboBox::textColourId).withAlpha (hintAlpha));

    // The down arrow shows while content lies below the view. For example, with 300 pixels of
    // content in a 100-pixel view it shows at positions under 200.
    if (viewY < content->getHeight() - getHeight())
        g.drawArrow ({ w - 10.0f, h - 30.0f, w - 10.0f, h - 4.0f }, hintThickness, hintHeadSize, hintHeadSize);

    // The up arrow shows once the view is at least one pixel from the top.
    if (viewY >= 1)
        g.drawArrow ({ w - 10.0f, 30.0f, w - 10.0f, 4.0f }, hintThickness, hintHeadSize, hintHeadSize);
}

void TylCustomComboBox::ViewportWithOverlay::visibleAreaChanged (const juce::Rectangle<int>&)
{
    repaint();   // the hints follow the scroll position
}

//==============================================================================
TylCustomComboBox::TylCustomComboBox (int animationTimeMs, bool shouldDrawArrow, bool isMenuMode, bool shouldIgnoreDrags)
    : noDragConflict (shouldIgnoreDrags),
      listContainer (std::make_unique<ListContainerComponent>()),
      listViewport (std::make_unique<ViewportWithOverlay>()),
      animationTime (juce::jmax (0, animationTimeMs)),
      drawArrow (shouldDrawArrow),
      menuMode (isMenuMode)
{
    // Focus lets keyPressed handle the keys. The desktop-wide focus listener lets an open list
    // close when focus goes elsewhere.
    setWantsKeyboardFocus (true);
    juce::Desktop::getInstance().addFocusChangeListener (this);
}

TylCustomComboBox::~TylCustomComboBox()
{
    // Focus callbacks and the parent's mouse forwarding stop first. The container is then detached
    // without being deleted, since listContainer owns it.
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopListeningToParent();
    listViewport->setViewedComponent (nullptr, false);
}

//==============================================================================
void TylCustomComboBox::addItem (const juce::String& text, int id, juce::uint32 argbColour)
{
    // The items array owns each line; a line becomes a child of the container only in layoutItems.
    auto* item = items.add (new ClickableLabel (text, id));
    // Colour 0 takes the box's text colour as it is at the time of adding.
    auto colour = argbColour == 0 ? findColour (juce::ComboBox::textColourId) : juce::Colour (argbColour);
    item->setColour (juce::Label::textColourId, colour);

    // A "-" item gets no click handler, so it can never be chosen by clicking.
    if (text == "-")
        item->separator = true;
    else
        item->onClick = [this] (int itemId) { chooseItem (itemId); };
}

void TylCustomComboBox::clear()
{
    // The list starts sliding shut before its labels are deleted. shownText is emptied, but
    // selectedId keeps its value.
    closeList();
    items.clear();
    shownText.clear();
    repaint();
}

void TylCustomComboBox::setSelectedId (int id, bool)
{
    // The id is stored even if no item has it, and every item's selected flag is recomputed. With
    // duplicate ids, the text of the last match is shown.
    selectedId = id;

    for (auto* item : items)
    {
        item->selected = item->id == id;

        if (item->selected)
            shownText = item->getText();
    }

    repaint();
}

juce::String TylCustomComboBox::getItemText (int index) const
{
    // OwnedArray indexing gives null outside the range, so a bad index yields an empty string.
    if (auto* item = items[index])
        return item->getText();

    return {};
}

int TylCustomComboBox::getItemId (int index) const
{
    if (auto* item = items[index])
        return item->id;

    return 0;
}

void TylCustomComboBox::setText (const juce::String& text)
{
    shownText = text;
    repaint();
}

void TylCustomComboBox::setItemWidth (int width)
{
    // Zero or negative values are ignored, so this setter cannot set the width back to following
    // the box.
    if (width > 0)
        itemWidth = width;
}

void TylCustomComboBox::setItemHeight (int height)
{
    if (height > 0)
        itemHeight = height;
}

void TylCustomComboBox::setForceOpenBelow (bool shouldOpenBelow)
{
    forceOpenBelow = shouldOpenBelow;
}

void TylCustomComboBox::setFont (const juce::Font& newFont)
{
    font = newFont;

    // Only items whose font differs are updated. layoutItems later gives every item a font taken
    // from the line height anyway.
    for (auto* item : items)
        if (item->getFont() != newFont)
            item->setFont (newFont);

    repaint();
}

//==============================================================================
// Opening and closing

int TylCustomComboBox::listItemHeight() const
{
    // For example, itemHeight 0 on a 24-pixel box gives 24-pixel lines.
    return itemHeight > 0 ? itemHeight : getHeight();
}

int TylCustomComboBox::indexOfFirstSelected() const
{
    for (int index = 0; index < items.size(); ++index)
        if (items[index]->selected)
            return index;

    return -1;
}

void TylCustomComboBox::updateMarker()
{
    auto ih = listItemHeight();
    auto s = indexOfFirstSelected();
    // For example, with line height 30 and selected index 2: 3 x 30 - 15 - 5 = 70, so the mark
    // spans 68 to 84 on the line from 60 to 90. If no item is selected, s is -1 and the result is
    // negative, so no mark is drawn.
    listContainer->markerY = (! menuMode && selectedId >= 1) ? (s + 1) * ih - ih / 2 - markerOffset : 0;
    listContainer->repaint();
}

void TylCustomComboBox::layoutItems()
{
    // Without a parent there is nowhere to put the list, so nothing opens.
    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    // The box's current colours are copied to the list parts before they are shown.
    colourChanged();

    auto ih = juce::jmax (0, listItemHeight());
    auto iw = juce::jmax (0, itemWidth > 0 ? itemWidth : getWidth());
    auto n = items.size();
    // The item font comes from the line height: 30 gives 20, and any height of 11 or less gives 1.
    juce::Font itemFont ((float) juce::jmax (1, ih - itemFontMargin));

    for (int i = 0; i < n; ++i)
    {
        auto* item = items[i];
        item->setVisible (true);
        listContainer->addAndMakeVisible (item);
        // Lines stack from y 0 with no gap, indented for the mark, so line i spans i x ih to (i +
        // 1) x ih.
        item->setBounds (itemIndent, i * ih, juce::jmax (0, iw - itemIndent), ih);

        if (item->getFont() != itemFont)
            item->setFont (itemFont);
    }

    updateMarker();

    auto listHeight = n * ih;
    // The container is as tall as all the lines together; the viewport shows only the part that
    // fits.
    listContainer->setSize (iw, listHeight);

    auto bounds = getBounds();
    auto parentWidth = parent->getWidth(), parentHeight = parent->getHeight();
    // The room between the box's bottom and the parent's bottom.
    auto spaceBelow = parentHeight - bounds.getHeight() - bounds.getY();
    juce::Rectangle<int> start, finalBounds;

    // The list opens below when there is more room below than above, when the whole list fits
    // below, or when forced. For example, a 30-pixel box at y 300 in a 400-pixel parent has 70
    // below and 300 above, so a 100-pixel list opens above.
    if (spaceBelow > bounds.getY() || listHeight < spaceBelow || forceOpenBelow)
    {
        openedAbove = false;
        start = { bounds.getX(), bounds.getBottom(), bounds.getWidth(), 0 };
        // Below the box, the final height is cut to the room left down to the parent's bottom and
        // is never negative.
        finalBounds = { bounds.getX(), bounds.getBottom(), iw,
                        juce::jlimit (0, listHeight, parentHeight - bounds.getBottom()) };
    }
    else
    {
        openedAbove = true;
        // Above the box, the top stops at the parent's top. A list taller than the room above is
        // then as tall as the box's y and scrolls.
        auto y = juce::jmax (0, bounds.getY() - listHeight);
        start = { bounds.getX(), bounds.getY(), bounds.getWidth(), 0 };
        finalBounds = { bounds.getX(), y, iw, juce::jmax (0, bounds.getY() - y) };
    }

    // Near the parent's right edge the list opens to the left of the box.
    if (iw + bounds.getX() > parentWidth)
        finalBounds.setX (bounds.getX() - iw);

    // false: the viewport never deletes the container, which listContainer owns.
    listViewport->setViewedComponent (listContainer.get(), false);
    listViewport->setBounds (start);
    // The view scrolls so the first selected line is at the top. With none selected, the index is
    // -1 and the position clamps to 0.
    listViewport->setViewPosition (0, juce::jmax (0, indexOfFirstSelected() * ih));

    // The list is made a sibling of the box, above the parent's other children, so it can reach
    // past the box.
    parent->addAndMakeVisible (*listViewport);
    // false: coming to the front does not take keyboard focus from the box.
    listViewport->toFront (false);

    // Reopening cancels a closing in progress, and the new count makes that closing's pending
    // finish stale.
    closing = false;
    auto transition = ++transitionCount;
    // The list grows from the zero-height strip at the box's edge to finalBounds over
    // animationTime ms, at full opacity.
    juce::Desktop::getInstance().getAnimator().animateComponent (listViewport.get(), finalBounds, 1.0f, animationTime,
                                                                 false, 0.0, 0.0);

    // The finish runs after the same time. The captured count tells it whether another transition
    // has begun in the meantime.
    transitionEnd.callAfter (animationTime, [this, transition]
                             { finishOpening (transition); });
}

void TylCustomComboBox::finishOpening (int transition)
{
    // A later opening or closing has taken over, so this finish does nothing.
    if (transition != transitionCount)
        return;

    // Any earlier parent is dropped first, so mouse events from the parent are not received twice.
    stopListeningToParent();

    if (auto* parent = getParentComponent())
    {
        // Listening with children included lets mouseUp see clicks anywhere in the parent,
        // including the list itself.
        parent->addMouseListener (this, true);
        listenedParent = parent;
    }

    // isOpen becomes true only here, after the animation has ended.
    isOpen = true;
    listViewport->repaint();
}

void TylCustomComboBox::closeList()
{
    auto* parent = getParentComponent();

    // There is nothing to close if the box is hidden, a closing is underway, or the viewport is
    // not in the box's parent (never opened, or already removed).
    if (! isShowing() || closing || parent == nullptr || listViewport->getParentComponent() != parent)
        return;

    closing = true;
    auto bounds = getBounds();
    // The list shrinks back to a zero-height strip on the edge it opened from.
    juce::Rectangle<int> strip (bounds.getX(), openedAbove ? bounds.getY() : bounds.getBottom(), bounds.getWidth(), 0);

    auto transition = ++transitionCount;
    juce::Desktop::getInstance().getAnimator().animateComponent (listViewport.get(), strip, 1.0f, animationTime,
                                                                 false, 0.0, 0.0);

    transitionEnd.callAfter (animationTime, [this, transition]
                             { finishClosing (transition); });
}

void TylCustomComboBox::finishClosing (int transition)
{
    // This is cleared even for a stale finish. During a closing, only an opening can start, and an
    // opening has already cleared it.
    closing = false;

    // A stale finish, or a box no longer showing, leaves the viewport where it is and isOpen
    // unchanged.
    if (transition != transitionCount || ! isShowing())
        return;

    if (auto* parent = listViewport->getParentComponent())
        parent->removeChildComponent (listViewport.get());

    stopListeningToParent();
    isOpen = false;
}

void TylCustomComboBox::stopListeningToParent()
{
    // As a SafePointer, a deleted parent reads as null, so there is then nothing to remove.
    if (listenedParent != nullptr)
        listenedParent->removeMouseListener (this);

    listenedParent = nullptr;
}

bool TylCustomComboBox::isPartOfList (const juce::Component* component) const
{
    // True for the viewport and for anything inside it, such as the container and the items.
    return component != nullptr
        && (component == listViewport.get() || listViewport->isParentOf (component));
}

//==============================================================================
// Choosing

void TylCustomComboBox::chooseItem (int id)
{
    // setSelectedId updates the selected flags and the shown text before onChange runs.
    setSelectedId (id);
    closeList();
    repaint();

    if (onChange != nullptr)
        onChange();
}

void TylCustomComboBox::chooseNeighbour (int direction)
{
    // Menu mode has no selection to step through.
    if (menuMode || items.isEmpty())
        return;

    auto current = -1;

    // With duplicate ids, the last matching line that is not a separator counts as current.
    for (int index = 0; index < items.size(); ++index)
        if (items[index]->id == selectedId && ! items[index]->separator)
            current = index;

    // Without a current item, stepping starts just outside the list, so Down picks the first
    // choosable line and Up the last. For example, with 4 items and none current, Up starts at 4
    // and lands on 3.
    auto index = current < 0 ? (direction > 0 ? -1 : items.size()) : current;

    // Separators are skipped. At either end the loop leaves with no change, so the choice never
    // wraps around.
    for (index += direction; juce::isPositiveAndBelow (index, items.size()); index += direction)
    {
        if (items[index]->separator)
            continue;

        setSelectedId (items[index]->id);
        updateMarker();
        // This roughly centres the new line, whether or not the list is open. For example, index 5
        // with height 30 in a 120-pixel view gives 150 - 60 = 90.
        listViewport->setViewPosition (0, juce::jmax (0, index * listItemHeight() - listViewport->getHeight() / 2));

        if (onChange != nullptr)
            onChange();

        return;
    }
}

//==============================================================================
void TylCustomComboBox::paint (juce::Graphics& g)
{
    // In menu mode the box draws nothing and stays only a click area.
    if (menuMode)
        return;

    auto w = getWidth(), h = getHeight();
    // The box fills with the Label background colour id; the list uses the ComboBox one.
    g.fillAll (findColour (juce::Label::backgroundColourId));
    g.setColour (findColour (juce::ComboBox::outlineColourId));
    g.drawRect (getLocalBounds(), 1);

    g.setColour (findColour (juce::ComboBox::textColourId));

    if (drawArrow)
    {
        // The chevron is 14 pixels wide and ends 13 pixels from the right edge, around the integer
        // half height.
        auto h2 = (float) (h / 2);
        juce::Path chevron;
        chevron.startNewSubPath ((float) w - 27.0f, h2 - 2.0f);
        chevron.lineTo ((float) w - 20.0f, h2 + 3.0f);
        chevron.lineTo ((float) w - 13.0f, h2 - 2.0f);
        g.strokePath (chevron, juce::PathStrokeType (chevronThickness));
    }

    auto textFont = font;
    // The text is the box height minus 8, at least 8 pixels, so a 30-pixel box gives 22.
    textFont.setHeight ((float) juce::jmax (smallestBoxFontHeight, h - boxFontMargin));
    g.setFont (textFont);
    // The text is inset 2 pixels on every side, and true lets long text end in an ellipsis.
    g.drawText (shownText, boxTextInset, boxTextInset, w - 2 * boxTextInset, h - 2 * boxTextInset,
                juce::Justification::centredLeft, true);
}

void TylCustomComboBox::mouseUp (const juce::MouseEvent& e)
{
    // A release on the closed box opens it. isOpen stays false until the opening animation ends,
    // so a click during it starts the opening again.
    if (! isOpen && e.eventComponent == this)
    {
        auto moved = e.getOffsetFromDragStart();

        // With noDragConflict, a press that moved more than dragTolerance on either axis opens
        // nothing. With tolerance 5, a 5-pixel move still opens the list and a 6-pixel move does
        // not.
        if (noDragConflict && (std::abs (moved.x) > dragTolerance || std::abs (moved.y) > dragTolerance))
            return;

        layoutItems();
        return;
    }

    // Clicks on the list itself are the items' business; any other click in
    // the parent, the box included, closes the list.
    if (isPartOfList (e.eventComponent))
        return;

    closeList();
}

bool TylCustomComboBox::keyPressed (const juce::KeyPress& key)
{
    // Any modifier leaves the key to others, so Shift+Down, for example, is not handled.
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    // Shown means the viewport sits in a parent and is not closing, which includes a list that is
    // still opening.
    auto listShown = listViewport->getParentComponent() != nullptr && ! closing;

    if (key == juce::KeyPress::escapeKey)
    {
        // Escape on a closed box is passed on to other components.
        if (! listShown)
            return false;

        closeList();
        return true;
    }

    if (key == juce::KeyPress::returnKey || key == juce::KeyPress::spaceKey)
    {
        if (listShown)
            closeList();
        else
            layoutItems();

        return true;
    }

    if (key == juce::KeyPress::downKey || key == juce::KeyPress::upKey)
    {
        // Arrow keys are consumed even when nothing changes, as in menu mode or at either end of
        // the list.
        chooseNeighbour (key == juce::KeyPress::downKey ? 1 : -1);
        return true;
    }

    return false;
}

void TylCustomComboBox::colourChanged()
{
    // Only the colours the list parts read are copied. layoutItems also calls this before each
    // opening.
    listContainer->setColour (juce::ComboBox::backgroundColourId, findColour (juce::ComboBox::backgroundColourId));
    listContainer->setColour (juce::ComboBox::textColourId, findColour (juce::ComboBox::textColourId));
    listViewport->setColour (juce::ComboBox::textColourId, findColour (juce::ComboBox::textColourId));
    listViewport->setColour (juce::ComboBox::outlineColourId, findColour (juce::ComboBox::outlineColourId));
}

void TylCustomComboBox::globalFocusChanged (juce::Component* focusedComponent)
{
    // Only a fully open list closes here. Focus on the box or inside the list keeps it open, and
    // focus changes while any animation runs are ignored.
    if (! isShowing() || ! isOpen || focusedComponent == this || isPartOfList (focusedComponent) || ! animatorIsIdle())
        return;

    closeList();
}
