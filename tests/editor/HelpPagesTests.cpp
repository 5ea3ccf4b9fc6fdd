#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HelpHistory.h"
#include "editor/HelpPages.h"
#include "parameters/NamedResources.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/HtmlLinkTargets.h"
#include "ui/controls/TylHtmlTextEdit.h"

namespace
{
// The help page's view as the help viewer sets it up.
struct HelpView
{
    HelpView()
    {
        view.setBounds (0, 0, 1014, 704);
        view.setMobileStyle (true);
        view.setScrollEnabled (true);
        view.setBackgroundColour (juce::Colour (0xFF1A1818));
        view.getTextEditor().setColour (juce::TextEditor::highlightedTextColourId, juce::Colour (0xFF000000));
        view.getTextEditor().setColour (juce::TextEditor::highlightColourId, juce::Colour (0xFFFFFF00));
    }

    void show (const juce::String& page)
    {
        view.clear (true);
        view.setHtml (HelpPages::loadPage (page));
    }

    TylHtmlTextEdit view;
};

juce::StringArray allPages()
{
    auto pages = HelpPages::pageNames();
    pages.add (HelpPages::welcomePage);
    return pages;
}
}

TEST (HelpPages, EveryPageShowsWithAllItsPicturesAndOnlyGoodLinks)
{
    HelpView help;

    for (const auto& page : allPages())
    {
        SCOPED_TRACE (page.toStdString());
        const auto text = HelpPages::loadPage (page);
        ASSERT_TRUE (text.isNotEmpty());

        for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
            ASSERT_LT ((int) *p, 128) << "pages are plain ASCII";

        help.show (page);
        EXPECT_TRUE (help.view.getMissingPictures().isEmpty()) << help.view.getMissingPictures().joinIntoString (", ");
        EXPECT_GT (help.view.getTextEditor().getTotalNumChars(), 200);

        for (const auto& link : help.view.getLinks())
        {
            const auto target = HtmlLinkTargets::classify (link.target);
            EXPECT_NE (target.kind, HtmlLinkTargets::Kind::ignored) << link.target;

            if (target.kind == HtmlLinkTargets::Kind::manualPage)
                EXPECT_TRUE (HelpPages::pageNames().contains (target.address)) << link.target;
            else
                EXPECT_TRUE (target.address.startsWith ("https://") || target.address.startsWith ("mailto:")) << link.target;
        }
    }
}

TEST (HelpPages, EveryChapterCanBeReachedFromTheHomePage)
{
    HelpView help;
    juce::StringArray reached { HelpPages::pageNames()[0] };

    for (int next = 0; next < reached.size(); ++next)
    {
        help.show (reached[next]);

        for (const auto& link : help.view.getLinks())
        {
            const auto target = HtmlLinkTargets::classify (link.target);

            if (target.kind == HtmlLinkTargets::Kind::manualPage)
                reached.addIfNotAlreadyThere (target.address);
        }
    }

    for (const auto& page : HelpPages::pageNames())
        EXPECT_TRUE (reached.contains (page)) << page;
}

TEST (HelpPages, ClickingAPageLinkNamesThePage)
{
    HelpView help;
    help.show ("help.htm");
    juce::String followed;
    help.view.onLinkClicked = [&] (const juce::String& page) { followed = page; };

    const auto& link = help.view.getLinks().getReference (0);
    help.view.followLinkAt (link.start);
    EXPECT_EQ (followed, link.target);
}

TEST (HelpPages, SearchFindsAWordOnLaterPagesOnly)
{
    const auto& pages = HelpPages::pageNames();
    const auto remote = pages.indexOf ("help_remote_input.htm");
    ASSERT_GE (remote, 0);

    EXPECT_EQ (HelpPages::findPageContaining ("loopback", {}), remote);
    EXPECT_EQ (HelpPages::findPageContaining ("LOOPBACK", pages[remote - 1]), remote);
    EXPECT_EQ (HelpPages::findPageContaining ("loopback", pages[remote]), -1);
    EXPECT_EQ (HelpPages::findPageContaining ({}, pages[2]), 3);
    EXPECT_EQ (HelpPages::findPageContaining ({}, pages[pages.size() - 1]), -1);
    EXPECT_EQ (HelpPages::findPageContaining ("no such words anywhere", {}), -1);

    // Markup is not text: a word that only occurs inside a tag finds nothing.
    EXPECT_EQ (HelpPages::findPageContaining ("href", {}), -1);

    // The page found highlights the word in the rendered text.
    HelpView help;
    help.show (pages[remote]);
    ASSERT_TRUE (help.view.findText ("loopback", false));
    const auto selection = help.view.getTextEditor().getHighlightedRegion();
    EXPECT_EQ (help.view.getTextEditor().getTextInRange (selection).toLowerCase(), "loopback");
}

TEST (HelpPages, MissingPageReadsEmpty)
{
    EXPECT_TRUE (HelpPages::loadPage ("help_nothing.htm").isEmpty());
    EXPECT_TRUE (HelpPages::loadPage ({}).isEmpty());
    EXPECT_EQ (HelpPages::withoutMarkup ("<p>a <b>bold</b> word</p>"), "a bold word");
}

TEST (HelpHistory, BackReturnsToThePageAndItsScrollPosition)
{
    HelpHistory history;
    history.visit ("help.htm", 0);
    EXPECT_FALSE (history.back().has_value());   // never below the first page

    history.visit ("help_files.htm", 120);       // the home page was left at 120
    history.visit ("help_midi_map.htm", 480);    // the files page was left at 480
    EXPECT_EQ (history.currentPage(), "help_midi_map.htm");

    auto entry = history.back();
    ASSERT_TRUE (entry.has_value());
    EXPECT_EQ (entry->page, "help_files.htm");
    EXPECT_EQ (entry->scroll, 480);

    entry = history.back();
    ASSERT_TRUE (entry.has_value());
    EXPECT_EQ (entry->page, "help.htm");
    EXPECT_EQ (entry->scroll, 120);
    EXPECT_EQ (history.size(), 1);
}

// Pictures of the rendered manual, to look at: every page as the help page
// shows it, full length.
TEST (HelpPages, Snapshots)
{
    HelpView help;
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("snapshots");
    folder.createDirectory();

    for (const auto& page : allPages())
    {
        help.show (page);
        const auto file = folder.getChildFile ("help_page_" + page.upToLastOccurrenceOf (".", false, false) + ".png");
        ASSERT_TRUE (help.view.saveAsPng (juce::URL (file)));
        EXPECT_GT (uiTest::countColours (juce::ImageFileFormat::loadFrom (file)), 4) << page;
    }

    // The search highlight, as the reader sees it.
    help.show ("help_edit_effects.htm");
    ASSERT_TRUE (help.view.findText ("rotary speaker", false));
    help.view.viewport.setViewPosition (0, 0);
    uiTest::writeSnapshot (help.view, "help_page_search_highlight");
}

TEST (HelpPages, TheEditorsHelpPageIsAnHtmlViewInTheManualsColours)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    editorTest::EditorFixture fixture (editorTest::Layout::embeddedWhenPresent);
    fixture.openEditor();

    auto* help = fixture.control<TylHtmlTextEdit> ("text_Help");
    ASSERT_NE (help, nullptr);

    auto& text = help->getTextEditor();
    EXPECT_EQ (text.findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xFF1A1818));
    EXPECT_EQ (text.findColour (juce::TextEditor::highlightColourId), juce::Colour (0xFFFFFF00));
    EXPECT_EQ (text.findColour (juce::TextEditor::highlightedTextColourId), juce::Colour (0xFF000000));
}
