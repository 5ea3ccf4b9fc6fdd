/*
 * Tests TylSlideMenu, a full-page menu whose panel slides in from the left over a cover that hides
 * the page. MenuPage builds a page with white content and a hidden menu holding headings, items, a
 * separator and an item without an id. It records each reported id together with the panel bounds
 * and visibility at that moment. The tests open the menu, click, hover or press keys, then pump
 * events until it closes. They check layout, when a choice is reported, closing without a choice,
 * and both kinds of cover.
 */
#include "ui/controls/TylSlideMenu.h"

#include "ui/controls/ControlTestSupport.h"

#include <gtest/gtest.h>

using controlTest::mouseAt;

namespace
{
// A page holding a menu as the layout builds the program menu.
struct MenuPage
{
    explicit MenuPage (bool useBlur, int animationMs = 150)
    {
        page.setSize (1024, 768);
        page.addAndMakeVisible (content);
        content.setBounds (page.getLocalBounds());

        // The menu is given the page size and covers the whole page. addChildComponent adds it
        // hidden, so it appears only on showMenu.
        menu = std::make_unique<TylSlideMenu> (page.getWidth(), page.getHeight(), "PROGRAM MENU", useBlur);
        menu->setBounds (page.getLocalBounds());
        page.addChildComponent (*menu);
        menu->setMenuColour (juce::Colour (0xF0404040));
        menu->setItemMetrics (28, 10);
        menu->setAnimationTime (animationMs);
        menu->setPanelSize (340, 748);
        // Texts that start with a dash become separators: "-Programs" becomes a heading and "-" a
        // bare line. Id -1 marks an item without an id.
        menu->addItem ("-Programs", 0, {});
        menu->addItem ("Import Program", 1, "Ctrl+I");
        menu->addItem ("Export Program", 7, {});
        menu->addItem ("-", 0, {});
        menu->addItem ("Unnumbered", -1, {});

        // Capturing the panel bounds and visibility at report time lets a test check that the
        // panel had already slid away when the choice arrived.
        menu->onItemSelected = [this] (int id)
        {
            reports.push_back (id);
            panelWhenReported = menu->getPanel().getBounds();
            menuVisibleWhenReported = menu->isVisible();
        };
    }

    void clickItem (int index)
    {
        auto* item = menu->getItem (index);
        // Calls the menu's own mouseUp with an event placed on the item, the way a click on that
        // item would arrive.
        menu->mouseUp (mouseAt (*item, item->getLocalBounds().getCentre().toFloat()));
    }

    bool waitUntilClosed()
    {
        return uiTest::dispatchUntil ([this] { return ! menu->isVisible(); }, 2000);
    }

    struct Content : public juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::white); }
    };

    juce::Component page;
    Content content;
    std::unique_ptr<TylSlideMenu> menu;
    std::vector<int> reports;
    juce::Rectangle<int> panelWhenReported;
    bool menuVisibleWhenReported = true;
};

#define SKIP_WITHOUT_DISPLAY() \
    if (! controlTest::hasDisplay()) GTEST_SKIP() << "the menu slides through the framework's animator proxies: run under Xvfb"
}

TEST (TylSlideMenu, ItemsAreLaidOutByHeightAndSpacing)
{
    SKIP_WITHOUT_DISPLAY();
    MenuPage p (false);
    EXPECT_EQ (p.menu->getItemSpacing(), 2);      // 10 % of 28, truncated
    EXPECT_FALSE (p.menu->isVisible());

    p.menu->showMenu();
    // With height 28 and spacing 2, items start at y 42 and step down by 30. Each starts at x 12
    // and is 328 wide, together spanning the 340-pixel panel.
    EXPECT_EQ (p.menu->getItem (0)->getBounds(), juce::Rectangle<int> (12, 42, 328, 28));
    EXPECT_EQ (p.menu->getItem (1)->getBounds(), juce::Rectangle<int> (12, 72, 328, 28));
    // Item text is 85 % of the item height, or 23.8 pixels.
    EXPECT_FLOAT_EQ (p.menu->getItem (1)->getFont().getHeight(), 0.85f * 28.0f);

    struct Case { int percent; int spacing; };

    // The percent is held between 0 and 50. For example, 80 % of 40 would be 32 but gives 20, the
    // same as 50 %, and -5 gives 0.
    for (auto c : { Case { 80, 20 }, Case { -5, 0 }, Case { 50, 20 } })
    {
        p.menu->setItemMetrics (40, c.percent);
        EXPECT_EQ (p.menu->getItemSpacing(), c.spacing) << c.percent;
    }

    // Separators: the heading without its dash, id -2, a line in the contrasting colour.
    auto* separator = dynamic_cast<TylSlideMenu::MenuSeparator*> (p.menu->getItem (0));
    ASSERT_NE (separator, nullptr);
    EXPECT_EQ (separator->getText(), "Programs");
    EXPECT_EQ (separator->getComponentID(), "-2");
    EXPECT_EQ (separator->getLineColour(), juce::Colour (0xF0404040).contrasting (0.25f));
    EXPECT_EQ (dynamic_cast<TylSlideMenu::MenuLabel*> (p.menu->getItem (1))->getShortcut(), "Ctrl+I");
}

TEST (TylSlideMenu, AChoiceIsReportedOnlyOnceThePanelHasSlidOut)
{
    SKIP_WITHOUT_DISPLAY();
    MenuPage p (false);
    p.menu->showMenu();
    EXPECT_EQ (p.menu->getState(), TylSlideMenu::openNothingChosen);
    EXPECT_TRUE (p.menu->getCover().isVisible());

    // Opening reports nothing and leaves the panel in place.
    uiTest::dispatchFor (400);
    EXPECT_TRUE (p.reports.empty());
    EXPECT_EQ (p.menu->getPanel().getBounds(), p.menu->getPanelShownBounds());
    EXPECT_TRUE (p.menu->isVisible());

    p.clickItem (2);
    // The state holds the chosen id while the panel slides out, and the report waits until the
    // slide has finished.
    EXPECT_EQ (p.menu->getState(), 7);
    EXPECT_TRUE (p.reports.empty()) << "not while the panel is still sliding out";

    ASSERT_TRUE (p.waitUntilClosed());
    EXPECT_EQ (p.reports, std::vector<int> { 7 });
    // At report time the panel sits just off the left edge, moved by its own 340-pixel width, and
    // the menu is already hidden.
    EXPECT_EQ (p.panelWhenReported, juce::Rectangle<int> (-340, 0, 340, 748));
    EXPECT_FALSE (p.menuVisibleWhenReported);
    EXPECT_FALSE (p.menu->getCover().isVisible());

    // An item without an id reports its place in the list.
    p.menu->showMenu();
    p.clickItem (4);
    ASSERT_TRUE (p.waitUntilClosed());
    // The item added with id -1 sits at index 4 and reports 4.
    EXPECT_EQ (p.reports, (std::vector<int> { 7, 4 }));
}

TEST (TylSlideMenu, SeparatorsTheCoverAndEscapeCloseWithoutAChoice)
{
    SKIP_WITHOUT_DISPLAY();
    MenuPage p (false, 60);

    // These are five ways to close with no choice: each separator, a click on the cover, a click
    // on the panel above the first item (y 5 against 42), and Escape.
    const std::function<void()> closers[] =
    {
        [&] { p.clickItem (0); },
        [&] { p.clickItem (3); },
        [&] { p.menu->mouseUp (mouseAt (p.menu->getCover(), { 800.0f, 400.0f })); },
        [&] { p.menu->mouseUp (mouseAt (p.menu->getPanel(), { 100.0f, 5.0f })); },
        [&] { EXPECT_TRUE (p.menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey), p.menu.get())); },
    };

    for (auto& close : closers)
    {
        p.menu->showMenu();
        close();
        EXPECT_EQ (p.menu->getState(), TylSlideMenu::closingWithoutChoice);
        ASSERT_TRUE (p.waitUntilClosed());
    }

    EXPECT_TRUE (p.reports.empty());

    // Other keys, and Escape with a modifier, are swallowed and change nothing.
    p.menu->showMenu();
    EXPECT_TRUE (p.menu->keyPressed (juce::KeyPress ('a'), p.menu.get()));
    // keyPressed returns true for these keys as well, so they are consumed and none passes on.
    EXPECT_TRUE (p.menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0), p.menu.get()));
    EXPECT_EQ (p.menu->getState(), TylSlideMenu::openNothingChosen);
    p.menu->hideMenu();
    ASSERT_TRUE (p.waitUntilClosed());
}

TEST (TylSlideMenu, HoverHighlightsTheItemUnderThePointer)
{
    SKIP_WITHOUT_DISPLAY();
    MenuPage p (false);
    p.menu->showMenu();

    auto* item = p.menu->getItem (1);
    p.menu->mouseMove (mouseAt (*item, { 10.0f, 10.0f }));
    // The hovered item takes the menu colour brightened by 0.4. Moving onto the cover returns it
    // to transparent.
    EXPECT_EQ (item->findColour (juce::Label::backgroundColourId), juce::Colour (0xF0404040).brighter (0.4f));

    p.menu->mouseMove (mouseAt (p.menu->getCover(), { 900.0f, 10.0f }));
    EXPECT_EQ (item->findColour (juce::Label::backgroundColourId), juce::Colour (0x00FFFFFF));
}

TEST (TylSlideMenu, CoverIsFlatBlackOrABlurredDarkenedPictureOfThePage)
{
    SKIP_WITHOUT_DISPLAY();
    MenuPage flat (false, 0);
    flat.menu->showMenu();
    auto& flatCover = flat.menu->getCover();
    EXPECT_FALSE (flatCover.snapshot.isValid());
    // Without blur the cover keeps no snapshot and paints translucent black.
    EXPECT_EQ (controlTest::render (flatCover).getPixelAt (500, 400), juce::Colour (0xA0000000));

    // No animation time: the cover goes at once.
    flat.menu->hideMenu();
    EXPECT_FALSE (flatCover.isVisible());

    MenuPage blurred (true);
    blurred.menu->showMenu();
    auto& snapshot = blurred.menu->getCover().snapshot;
    ASSERT_TRUE (snapshot.isValid());
    // The blurred cover takes an opaque picture the size of the whole page.
    EXPECT_EQ (snapshot.getFormat(), juce::Image::RGB);
    EXPECT_EQ (snapshot.getBounds(), blurred.page.getLocalBounds());
    EXPECT_EQ (snapshot.getPixelAt (500, 400), juce::Colour (0xFF666666)) << "white times 0.4";

    // The page is drawn one pixel to the left: its last column stays dark.
    EXPECT_LT (snapshot.getPixelAt (1023, 400).getBrightness(), snapshot.getPixelAt (1010, 400).getBrightness());

    blurred.menu->hideMenu();
    ASSERT_TRUE (blurred.waitUntilClosed());
}

TEST (TylSlideMenu, Snapshot)
{
    SKIP_WITHOUT_DISPLAY();
    MenuPage p (true);

    struct Stripes : public juce::Component
    {
        void paint (juce::Graphics& g) override
        {
            for (int x = 0; x < getWidth(); x += 64)
            {
                g.setColour (juce::Colour::fromHSV ((float) x / (float) getWidth(), 0.6f, 0.9f, 1.0f));
                g.fillRect (x, 0, 64, getHeight());
            }
        }
    } stripes;

    // The stripes go in at z-order 1, above the white content and below the menu, so the blurred
    // cover has colour to show.
    p.page.addAndMakeVisible (stripes, 1);
    stripes.setBounds (p.page.getLocalBounds());
    p.menu->showMenu();
    uiTest::dispatchFor (400);
    // Hovering item 2 puts a highlighted item into the snapshot.
    p.menu->mouseMove (mouseAt (*p.menu->getItem (2), { 10.0f, 10.0f }));

    EXPECT_TRUE (uiTest::writeSnapshot (p.page, "TylSlideMenu").existsAsFile());
    p.menu->hideMenu();
    ASSERT_TRUE (p.waitUntilClosed());
}
