#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HelpPages.h"
#include "editor/pages/HelpViewer.h"
#include "platform/WebLinkLauncher.h"
#include "support/RecordingOpener.h"
#include "support/ScratchFolder.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/ControlTestHelpers.h"
#include "ui/controls/SingleFrameImgButton.h"
#include "ui/controls/TylHtmlTextEdit.h"

// The HELP page of the real main layout: its buttons, the buttons of the
// other pages that lead to it, the history, the search and the links.
namespace
{
struct HelpPageFixture
{
    HelpPageFixture() : fixture (editorTest::Layout::embeddedWhenPresent)
    {
        fixture.openEditor();
    }

    PluginProjectAudioProcessorEditor& editor()   { return fixture.get(); }
    HelpViewer& viewer()                           { return *editor().helpPage->helpViewer; }
    TylHtmlTextEdit& view()                        { return viewer().getView(); }
    juce::String shownText()                       { return view().getTextEditor().getText(); }
    int scroll()                                   { return view().viewport.getViewPositionY(); }

    juce::String highlighted()
    {
        auto& text = view().getTextEditor();
        return text.getTextInRange (text.getHighlightedRegion());
    }

    // The user presses the control on its page, as the layout built it.
    void press (const juce::String& id)
    {
        auto* control = fixture.control (id);
        ASSERT_NE (control, nullptr) << id;

        if (auto* button = dynamic_cast<juce::Button*> (control))
        {
            button->triggerClick();
            uiTest::dispatchFor (20);
        }
        else
        {
            uiTest::releaseMouse (*control);
        }
    }

    // Follows the first link of the page shown to the target.
    void followLinkTo (const juce::String& target)
    {
        for (const auto& link : view().getLinks())
        {
            if (link.target == target)
            {
                view().followLinkAt (link.start);
                return;
            }
        }

        ADD_FAILURE() << "no link to " << target << " on " << viewer().getCurrentPage();
    }

    editorTest::EditorFixture fixture;
};

juce::String titleOf (const juce::String& page)
{
    return HelpPages::loadPage (page).fromFirstOccurrenceOf ("<h1>", false, true).upToFirstOccurrenceOf ("</h1>", false, true);
}
}

TEST (HelpPage, EveryHelpButtonOpensItsChapterAndCloseReturnsToItsPage)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    HelpPageFixture help;
    ASSERT_NE (help.editor().helpPage->helpViewer, nullptr);
    EXPECT_EQ (help.viewer().getCurrentPage(), "help.htm");
    EXPECT_TRUE (help.shownText().startsWith (titleOf ("help.htm")));

    struct Case { const char* fromPanel; const char* button; const char* page; };
    const Case cases[] = {
        { "panel_programs",        "btn_ProgramFiles_Help",  "help_files.htm" },
        { "panel_edit_organ",      "btn_Edit_Organ_Help",    "help_edit_organ.htm" },
        { "panel_edit_effects",    "btn_Edit_Effects_Help",  "help_edit_effects.htm" },
        { "panel_settings",        "btn_Settings_Help",      "help_global_settings.htm" },
        { "panel_midi_processor",  "btn_MidiProcessor_Help", "help_midi_processor.htm" },
        { "panel_audition",        "btn_Audition_Help",      "help_session_recorder.htm" },
        { "panel_audioplayer",     "btn_AudioPlayer_Help",   "help_audio_player.htm" },
        // The main page's button opens the manual where it was left; close
        // then always returns to MAIN.
        { "panel_main",            "btn_Help",               "help_audio_player.htm" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.button);
        help.fixture.ui().selectPanelById (c.fromPanel);
        const auto fromTab = help.fixture.currentTabName();

        help.press (c.button);
        EXPECT_EQ (help.fixture.currentTabName(), "HELP");
        EXPECT_EQ (help.viewer().getCurrentPage(), c.page);
        EXPECT_TRUE (help.shownText().startsWith (titleOf (c.page))) << help.shownText().substring (0, 40);
        EXPECT_EQ (help.scroll(), 0) << "a chapter opens at its top";

        help.press ("btn_Help_close");
        EXPECT_EQ (help.fixture.currentTabName(), fromTab);
    }

    help.press ("btn_Help");
    help.press ("btn_Help_home");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help.htm");
    EXPECT_EQ (help.fixture.currentTabName(), "HELP");
}

TEST (HelpPage, BackReturnsToThePageAndThePlaceItWasLeftAt)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    HelpPageFixture help;
    help.press ("btn_Help");

    help.view().viewport.setViewPosition (0, 150);
    help.followLinkTo ("help_main_screen.htm");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_main_screen.htm");
    EXPECT_EQ (help.scroll(), 0);

    help.view().viewport.setViewPosition (0, 900);
    ASSERT_EQ (help.scroll(), 900) << "the main page is long enough to scroll";
    help.followLinkTo ("help_edit_organ.htm");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_edit_organ.htm");

    help.press ("btn_Help_back");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_main_screen.htm");
    EXPECT_TRUE (help.shownText().startsWith (titleOf ("help_main_screen.htm")));
    EXPECT_EQ (help.scroll(), 900);

    help.press ("btn_Help_back");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help.htm");
    EXPECT_EQ (help.scroll(), 150);

    // The first page of the trail stays.
    help.press ("btn_Help_back");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help.htm");
    EXPECT_EQ (help.viewer().getHistorySize(), 1);

    // A link to a page the manual does not have is an ordinary page.
    help.viewer().showPage ("help_<b>nothing.htm", false);
    EXPECT_EQ (help.shownText(), "File help_<b>nothing.htm not found!");
    help.press ("btn_Help_back");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help.htm");
}

TEST (HelpPage, SearchFindsAWordOnAnotherPageHighlightsItAndEndsWithANotice)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    HelpPageFixture help;
    auto& editor = help.editor();
    help.press ("btn_Help");

    // Next before any search: every page matches an empty text.
    help.press ("btn_Help_next");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_main_screen.htm");

    help.press ("btn_Help_search");
    auto* popup = editor.entryPopup.get();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (popup->getParentComponent(), editor.pluginUI.get());
    EXPECT_EQ (popup->getBounds(), editor.pluginUI->getLocalBounds());
    EXPECT_EQ (popup->findColour (juce::Label::backgroundColourId), juce::Colour (0xF02A2A2A));
    EXPECT_EQ (popup->getTitleLabel().getText(), "Search: ");
    EXPECT_EQ (popup->getTextField().getWidth(), 560);

    // Only the remote-input chapter speaks of the loopback address: the
    // search jumps there, and next finds nothing more.
    popup->getTextField().setText ("Loopback");
    popup->acceptEntry();
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_remote_input.htm");
    EXPECT_EQ (help.highlighted(), "loopback");
    EXPECT_EQ (help.view().lastSearchText, "Loopback");

    help.press ("btn_Help_next");
    ASSERT_TRUE (editor.dialog->isVisible());
    EXPECT_EQ (editor.dialog->type, TylDialogWindow::selfClosingInformation);
    EXPECT_EQ (editor.dialog->title, "End of search");
    EXPECT_EQ (editor.dialog->text, "No more search results.");
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_remote_input.htm");
    editor.dialog->close();

    // A new search proposes the last text. The page shown is searched
    // first; next then walks through its hits and on through the later
    // pages only, until the notice.
    help.press ("btn_Help_search");
    EXPECT_NE (editor.entryPopup.get(), popup) << "each entry has a popup of its own";
    EXPECT_EQ (editor.entryPopup->getTextField().getText(), "Loopback");
    editor.entryPopup->getTextField().setText ("rotary speaker");
    editor.entryPopup->acceptEntry();

    juce::StringArray pagesWithHits;

    for (int presses = 0; presses < 40 && ! editor.dialog->isVisible(); ++presses)
    {
        EXPECT_EQ (help.highlighted().toLowerCase(), "rotary speaker") << help.viewer().getCurrentPage();
        pagesWithHits.addIfNotAlreadyThere (help.viewer().getCurrentPage());
        help.press ("btn_Help_next");
    }

    EXPECT_TRUE (editor.dialog->isVisible());
    EXPECT_EQ (pagesWithHits, juce::StringArray ({ "help_remote_input.htm", "help_global_settings.htm" }));
    editor.dialog->close();

    // A word on no page: the page stays as it is.
    help.press ("btn_Help_search");
    editor.entryPopup->getTextField().setText ("no page says this");
    editor.entryPopup->acceptEntry();
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_global_settings.htm");
}

TEST (HelpPage, OnlyWebAndMailLinksLeaveTheProgramAndOnlyAsOneArgument)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    HelpPageFixture help;
    ScratchFolder scratch;
    const auto record = scratch.getFolder().getChildFile ("opened.txt");

    help.viewer().openWebAddress = [&] (const juce::String& address)
    {
        return platform::openWebLink (address, openerStandIn::writingInto (record));
    };

    help.view().clear (true);
    help.view().setHtml ("<a href=\"https://example.org/organ?a=1;b=$(id)\">web</a> "
                         "<a href=\"mailto:organ@example.org?subject=Drawbars\">mail</a> "
                         "<a href=\"javascript:alert(1)\">script</a> <a href=\"java script:alert(1)\">spaced</a> "
                         "<a href=\"smb://server/share/help.htm\">share</a> <a href=\"file:///etc/passwd\">file</a> "
                         "<a href=\"file:///opt/elsewhere/help_files.htm\">page</a>");
    const auto links = help.view().getLinks();
    ASSERT_EQ (links.size(), 7);

    const auto pageBefore = help.viewer().getCurrentPage();
    const auto historyBefore = help.viewer().getHistorySize();

    for (int i = 0; i < 6; ++i)
    {
        const auto& link = links.getReference (i);
        SCOPED_TRACE (link.target);
        record.deleteFile();
        help.view().followLinkAt (link.start);

        if (i < 2)
        {
            ASSERT_TRUE (openerStandIn::waitForRecord (record));
            EXPECT_EQ (record.loadFileAsString(), link.target);
        }
        else
        {
            juce::Thread::sleep (100);
            EXPECT_FALSE (record.exists());
        }

        EXPECT_EQ (help.viewer().getCurrentPage(), pageBefore);
        EXPECT_EQ (help.viewer().getHistorySize(), historyBefore);
    }

    // A file link opens only the manual's own page of that name.
    help.view().followLinkAt (links.getReference (6).start);
    EXPECT_EQ (help.viewer().getCurrentPage(), "help_files.htm");
    EXPECT_FALSE (record.exists());
}

// Pictures of the HELP page to look at: the home page, a search hit on
// another page, and the search popup over the page.
TEST (HelpPage, Snapshots)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    HelpPageFixture help;
    auto& editor = help.editor();
    help.press ("btn_Help");
    uiTest::writeSnapshot (editor, "help_page_home");

    ASSERT_TRUE (editor.helpPage->searchHelpPages ("rotary speaker", "help_main_screen.htm"));
    EXPECT_FALSE (help.highlighted().isEmpty());
    const auto hit = uiTest::writeSnapshot (editor, "help_page_search_hit");
    EXPECT_GT (uiTest::countColours (juce::ImageFileFormat::loadFrom (hit)), 8);

    help.press ("btn_Help_search");
    uiTest::dispatchUntil ([&] { return editor.entryPopup->getAlpha() >= 1.0f; }, 1000);
    uiTest::writeSnapshot (editor, "help_page_search_entry");
}
