// The drop-down list: where it opens, what it shows and hints, how clicks,
// drags, focus and keys open, close and choose, and what it reports.

#include "ui/controls/TylCustomComboBox.h"

#include "ui/controls/ControlTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
struct ComboFixture
{
    ComboFixture (juce::Rectangle<int> boxBounds, int parentHeight = 768, int items = 10, int itemHeight = 0,
                  int animationTime = 0, bool drawArrow = true, bool menuMode = false, bool noDragConflict = false)
        : window (1024, parentHeight),
          box (std::make_unique<TylCustomComboBox> (animationTime, drawArrow, menuMode, noDragConflict))
    {
        box->setColour (juce::Label::backgroundColourId, juce::Colour (0xFF101010));
        box->setColour (juce::ComboBox::backgroundColourId, juce::Colour (0xFF303030));
        box->setColour (juce::ComboBox::textColourId, juce::Colour (0xFFE0E0E0));
        box->setColour (juce::ComboBox::outlineColourId, juce::Colour (0xFF808080));
        box->setBounds (boxBounds);
        box->setItemHeight (itemHeight);
        window.addAndMakeVisible (*box);

        for (int item = 1; item <= items; ++item)
            box->addItem ("Item " + juce::String (item), item);

        box->onChange = [this] { changes.add (box->selectedId); };
    }

    bool open()
    {
        box->mouseUp (uiTest::mouseEventFor (*box));
        return uiTest::dispatchUntil ([this] { return box->isListOpen() && animatorIdle(); });
    }

    bool closed()
    {
        return uiTest::dispatchUntil ([this] { return ! box->isListOpen() && animatorIdle(); });
    }

    static bool animatorIdle()     { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }

    juce::Rectangle<int> listBounds() const   { return box->getListViewport().getBounds(); }

    uiTest::DesktopWindow window;
    std::unique_ptr<TylCustomComboBox> box;
    juce::Array<int> changes;
};

bool showing (const ComboFixture& f)
{
    return f.box->isShowing();
}
}

TEST (TylCustomComboBox, OpensWhereThereIsRoom)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> box;
        int items, itemHeight, itemWidth;
        bool forceBelow;
        bool expectAbove;
        juce::Rectangle<int> expected;
    };

    const Case cases[] =
    {
        // 551 pixels below against 185 above.
        { "below",            { 100, 185, 200, 32 }, 10, 0,  0,   false, false, { 100, 217, 200, 320 } },
        // 36 below: opens above, clamped at the parent's top edge.
        { "above, clamped",   { 100, 700, 200, 32 }, 30, 0,  0,   false, true,  { 100, 0, 200, 700 } },
        { "forced below",     { 100, 700, 200, 32 }, 30, 0,  0,   true,  false, { 100, 732, 200, 36 } },
        // Too wide for the right edge: opens to the left of the box.
        { "left of the box",  { 950, 100, 60, 30 },  5,  30, 300, false, false, { 650, 130, 300, 150 } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ComboFixture f (c.box, 768, c.items, c.itemHeight);
        f.box->setItemWidth (c.itemWidth);
        f.box->setForceOpenBelow (c.forceBelow);

        ASSERT_TRUE (f.open());
        EXPECT_EQ (f.box->wasOpenedAbove(), c.expectAbove);
        EXPECT_EQ (f.listBounds(), c.expected);
        EXPECT_EQ (f.box->getListViewport().getParentComponent(), &f.window);
    }
}

TEST (TylCustomComboBox, ScrollHintsShowWhatLiesBeyondTheVisibleRows)
{
    // Ten items of 30 with 150 pixels of room below (and less above).
    ComboFixture f ({ 10, 100, 200, 150 }, 400, 10, 30);
    f.box->setSelectedId (4);
    ASSERT_TRUE (f.open());
    ASSERT_EQ (f.listBounds().getHeight(), 150) << "five rows";
    EXPECT_EQ (f.box->getListViewport().getViewPositionY(), 3 * 30) << "the selected item at the top";

    auto& viewport = f.box->getListViewport();
    auto listBackground = juce::Colour (0xFF303030);
    auto hintAt = [&] (int y)
    {
        auto image = viewport.createComponentSnapshot (viewport.getLocalBounds());
        return image.getPixelAt (viewport.getWidth() - 10, y) != listBackground;
    };

    viewport.setViewPosition (0, 0);
    EXPECT_TRUE (hintAt (viewport.getHeight() - 15)) << "more below";
    EXPECT_FALSE (hintAt (15)) << "nothing above yet";

    viewport.setViewPosition (0, 30);
    EXPECT_TRUE (hintAt (viewport.getHeight() - 15));
    EXPECT_TRUE (hintAt (15)) << "one row scrolled away above";

    uiTest::writeSnapshot (f.window, "combo_open_list_with_hints");
}

TEST (TylCustomComboBox, ChoosingAnItemSelectsClosesAndReportsEvenTheSameOne)
{
    ComboFixture f ({ 100, 185, 200, 32 });
    f.box->addItem ("-", 99);
    f.box->setSelectedId (3);
    EXPECT_EQ (f.box->getText(), "Item 3");

    ASSERT_TRUE (f.open());
    EXPECT_EQ (f.box->getListContainer().markerY, 3 * 32 - 16 - 5) << "the mark sits beside item 3";

    uiTest::chooseItem (*f.box, 6);
    EXPECT_EQ (f.box->selectedId, 7);
    EXPECT_EQ (f.box->getText(), "Item 7");
    EXPECT_EQ (f.changes, juce::Array<int> ({ 7 }));
    ASSERT_TRUE (f.closed());
    EXPECT_EQ (f.box->getListViewport().getParentComponent(), nullptr);

    ASSERT_TRUE (f.open());
    uiTest::chooseItem (*f.box, 6);
    EXPECT_EQ (f.changes, juce::Array<int> ({ 7, 7 })) << "the same item reports again";
    ASSERT_TRUE (f.closed());

    // A separator is a line that cannot be chosen.
    ASSERT_TRUE (f.open());
    auto* separator = f.box->getItem (10);
    EXPECT_TRUE (separator->separator);
    uiTest::releaseMouse (*separator);
    EXPECT_EQ (f.box->selectedId, 7);
    EXPECT_EQ (f.changes.size(), 2);
    EXPECT_TRUE (f.box->isListOpen());
}

TEST (TylCustomComboBox, ClicksElsewhereAndFocusElsewhereClose)
{
    ComboFixture f ({ 100, 185, 200, 32 });
    juce::Label elsewhere;
    elsewhere.setBounds (500, 500, 100, 30);
    f.window.addAndMakeVisible (elsewhere);
    ASSERT_TRUE (showing (f)) << "the combo closes only while it is showing";

    struct Case { const char* what; std::function<void()> action; };
    const Case cases[] =
    {
        { "a click on the box",             [&] { f.box->mouseUp (uiTest::mouseEventFor (*f.box)); } },
        // As the parent's mouse listener hears it.
        { "a click elsewhere in the parent", [&] { f.box->mouseUp (uiTest::mouseEventFor (elsewhere)); } },
        { "focus moving elsewhere",          [&] { f.box->globalFocusChanged (&elsewhere); } },
        { "Escape",                          [&] { EXPECT_TRUE (f.box->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey))); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (f.open());

        // Clicks on the list itself belong to the items.
        f.box->mouseUp (uiTest::mouseEventFor (f.box->getListContainer()));
        f.box->globalFocusChanged (f.box.get());
        EXPECT_TRUE (f.box->isListOpen());

        c.action();
        EXPECT_TRUE (f.closed());
        EXPECT_TRUE (f.changes.isEmpty());
    }
}

TEST (TylCustomComboBox, ADragBeyondTheToleranceDoesNotOpen)
{
    struct Case { float dx, dy; bool noDragConflict; bool opens; };
    const Case cases[] =
    {
        { 5.0f, 0.0f, true,  true },
        { 0.0f, 5.0f, true,  true },
        { 6.0f, 0.0f, true,  false },
        { 0.0f, -6.0f, true, false },
        { 40.0f, 0.0f, false, true },   // without the flag any release opens
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.dx) + "," + juce::String (c.dy));
        ComboFixture f ({ 100, 185, 200, 32 }, 768, 10, 0, 0, true, false, c.noDragConflict);
        juce::Point<float> release (100.0f, 16.0f);
        f.box->mouseUp (uiTest::mouseEventAt (*f.box, release, release - juce::Point<float> (c.dx, c.dy)));
        EXPECT_EQ (uiTest::dispatchUntil ([&] { return f.box->isListOpen(); }, 200), c.opens);
    }
}

TEST (TylCustomComboBox, MenuModeDrawsNothingAndMarksNothingButStillReports)
{
    ComboFixture f ({ 100, 185, 200, 32 }, 768, 4, 30, 0, false, true, false);
    f.box->setSelectedId (2);

    auto boxImage = f.box->createComponentSnapshot (f.box->getLocalBounds());
    EXPECT_EQ (uiTest::countColours (boxImage), 1);
    EXPECT_EQ (boxImage.getPixelAt (5, 5).getAlpha(), 0);

    ASSERT_TRUE (f.open());
    EXPECT_EQ (f.box->getListContainer().markerY, 0);

    uiTest::chooseItem (*f.box, 3);
    EXPECT_EQ (f.changes, juce::Array<int> ({ 4 }));

    // Arrow keys choose nothing in a menu: a command must be clicked.
    EXPECT_TRUE (f.box->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (f.changes.size(), 1);
}

TEST (TylCustomComboBox, ArrowKeysChooseNeighboursSkippingSeparators)
{
    ComboFixture f ({ 100, 185, 200, 32 }, 768, 0);
    f.box->addItem ("One", 1);
    f.box->addItem ("-", 0);
    f.box->addItem ("Two", 2);
    f.box->addItem ("Three", 3);

    struct Step { int key; int expectedId; };
    const Step steps[] =
    {
        { juce::KeyPress::downKey, 1 },     // nothing selected: the first item
        { juce::KeyPress::downKey, 2 },     // over the separator
        { juce::KeyPress::downKey, 3 },
        { juce::KeyPress::downKey, 3 },     // the last stays
        { juce::KeyPress::upKey,   2 },
        { juce::KeyPress::upKey,   1 },
        { juce::KeyPress::upKey,   1 },
    };

    juce::Array<int> expectedChanges;

    for (auto& step : steps)
    {
        auto before = f.box->selectedId;
        EXPECT_TRUE (f.box->keyPressed (juce::KeyPress (step.key)));
        EXPECT_EQ (f.box->selectedId, step.expectedId);

        if (step.expectedId != before)
            expectedChanges.add (step.expectedId);
    }

    EXPECT_EQ (f.changes, expectedChanges);
    EXPECT_EQ (f.box->getText(), "One");

    // Return opens the list, Return again closes it.
    EXPECT_TRUE (f.box->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (uiTest::dispatchUntil ([&] { return f.box->isListOpen(); }));
    EXPECT_TRUE (f.box->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (f.closed());
    EXPECT_FALSE (f.box->keyPressed (juce::KeyPress ('a')));
}

TEST (TylCustomComboBox, SettersKeepTheShownTextAndTolerateBadInput)
{
    ComboFixture f ({ 100, 185, 200, 32 }, 768, 3);
    f.box->setSelectedId (2);
    f.box->setSelectedId (42);          // no such item
    EXPECT_EQ (f.box->selectedId, 42);
    EXPECT_EQ (f.box->getText(), "Item 2");

    f.box->setText ("Empty Program");
    EXPECT_EQ (f.box->getText(), "Empty Program");

    EXPECT_EQ (f.box->getItemText (-1), "");
    EXPECT_EQ (f.box->getItemText (3), "");
    EXPECT_EQ (f.box->getItemId (7), 0);

    f.box->setItemWidth (-5);
    f.box->setItemHeight (0);
    EXPECT_EQ (f.box->itemWidth, 0);
    EXPECT_EQ (f.box->itemHeight, 0);

    // The item colour: 0 takes the box's text colour.
    f.box->addItem ("Red", 9, 0xFFFF0000);
    f.box->addItem ("Plain", 10);
    EXPECT_EQ (f.box->getItem (3)->findColour (juce::Label::textColourId), juce::Colour (0xFFFF0000));
    EXPECT_EQ (f.box->getItem (4)->findColour (juce::Label::textColourId), juce::Colour (0xFFE0E0E0));

    f.box->clear();
    EXPECT_EQ (f.box->getNumItems(), 0);
    EXPECT_EQ (f.box->getText(), "");

    // No items, a box of no size, a parent of no size: a list of no size.
    ComboFixture empty ({ 0, 0, 0, 0 }, 768, 0);
    ASSERT_TRUE (empty.open());
    EXPECT_EQ (empty.listBounds().getHeight(), 0);
}

TEST (TylCustomComboBox, ItemsHighlightUnderTheMouse)
{
    ComboFixture f ({ 100, 185, 200, 32 }, 768, 3);
    ASSERT_TRUE (f.open());
    auto* item = f.box->getItem (1);

    item->mouseEnter (uiTest::mouseEventFor (*item));
    EXPECT_EQ (item->findColour (juce::Label::backgroundColourId), juce::Colour (0xFFE0E0E0).withAlpha (0.6f));
    uiTest::writeSnapshot (f.window, "combo_hovered_item");

    item->mouseExit (uiTest::mouseEventFor (*item));
    EXPECT_EQ (item->findColour (juce::Label::backgroundColourId), juce::Colour (0x00000000));
}

TEST (TylCustomComboBox, BoxDrawsItsTextChevronAndFrame)
{
    ComboFixture f ({ 0, 0, 240, 32 }, 768, 3);
    f.box->setSelectedId (2);
    auto image = f.box->createComponentSnapshot (f.box->getLocalBounds());

    EXPECT_EQ (image.getPixelAt (0, 10), juce::Colour (0xFF808080)) << "frame";
    EXPECT_EQ (image.getPixelAt (120, 28), juce::Colour (0xFF101010)) << "fill";

    auto inkIn = [&] (juce::Rectangle<int> area)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (image.getPixelAt (x, y).getBrightness() > 0.5f)
                    return true;

        return false;
    };

    EXPECT_TRUE (inkIn ({ 240 - 27, 12, 15, 8 })) << "chevron";
    EXPECT_TRUE (inkIn ({ 2, 4, 60, 24 })) << "text";

    uiTest::writeSnapshot (*f.box, "combo_closed");
}
