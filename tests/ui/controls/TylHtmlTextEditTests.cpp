/*
 * Tests for TylHtmlTextEdit, which turns a subset of HTML into plain text in its TextEditor and
 * keeps link ranges, pictures, missing picture names and search state alongside it. Most tests go
 * through render, which calls clear(true) and then setHtml, so each result comes only from that
 * markup. The link test calls setHtml twice on purpose to show that text and link offsets keep
 * adding up. Further tests cover which link targets reach which callback, search with and without
 * wrap-around, what clearing forgets, picture layout, mobile-style sizing, PNG export and views
 * built from a layout. HelpSizedView gives the help page's size, mobile style and scrolling to the
 * tests that depend on layout.
 */
#include <gtest/gtest.h>

#include "support/ScratchFolder.h"
#include "support/StoredFileCases.h"
#include "ui/PluginUI.h"
#include "ui/controls/HtmlLinkTargets.h"
#include "ui/controls/TylHtmlTextEdit.h"

namespace
{
// One markup case: what names the case in the failure message, html is the input and text is the
// exact editor text expected.
struct RenderCase
{
    const char* what;
    const char* html;
    const char* text;
};

// The view is cleared first because setHtml adds to the text already there. The result is the
// editor's full text after this one insertion.
juce::String render (TylHtmlTextEdit& view, const juce::String& html)
{
    view.clear (true);
    view.setHtml (html);
    return view.getTextEditor().getText();
}

// Searches depth first, trying each child before that child's own children, and returns the first
// ImageComponent found. Returns nullptr when there is none.
juce::ImageComponent* findPicture (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* picture = dynamic_cast<juce::ImageComponent*> (child))
            return picture;

        if (auto* inner = findPicture (*child))
            return inner;
    }

    return nullptr;
}

// A view of the help page's size, as the help viewer lays it out.
struct HelpSizedView
{
    HelpSizedView()
    {
        // 1014 is also the width that the PNG test subtracts the scroll bar from.
        view.setBounds (0, 0, 1014, 704);
        view.setMobileStyle (true);
        view.setScrollEnabled (true);
    }

    TylHtmlTextEdit view;
};
}

TEST (TylHtmlTextEdit, MarkupBecomesText)
{
    // The expected strings fix every character, including the line feeds that paragraphs, headings
    // and lists add. Inside pre, a tab comes out as three spaces and &lt; stays as written.
    const RenderCase cases[] =
    {
        { "runs of blanks and line ends read as one space", "one   two\n\n three", "one two three" },
        { "paragraphs and breaks", "<p>one</p><p>two<br>three<br />four</p>", "\none\n\ntwo\nthree\nfour\n" },
        { "a slash straight after br is no break", "a<br/>b", "ab" },
        { "headings end with an empty line", "<h1>Title</h1>Text", "Title\n\nText" },
        { "unordered list", "<ul><li>one<li>two</ul>after", "\n  - one\n  - two\nafter" },
        { "ordered list", "<ol><li>one</li><li>two</li></ol>", "\n  1. one\n  2. two\n" },
        { "entities", "a &amp; b &lt;c&gt; &quot;d&quot; &#65;&nbsp;e", "a & b <c> \"d\" A e" },
        { "unknown and hexadecimal entities insert nothing", "x&bogus;y&#x41;z", "xyz" },
        { "comments never show, whatever they hold", "a<!-- <b>hidden</b> > still -->b", "ab" },
        { "unknown tags are dropped, their text stays", "<div><hr><blink>text</blink></div>", "text" },
        { "tabs outside preformatted text are dropped", "a\tb", "ab" },
        { "preformatted text keeps blanks, markup and tabs", "<pre>if (a &lt; b)\n\t<b>x</b></pre>\nafter",
          "if (a &lt; b)\n   <b>x</b>after" },
        { "a closing pre tag in capitals ends the block", "<pre>x</PRE>\n<b>y</b>", "xy" },
        { "table rows on their own lines, cells apart", "<table><tr><th>Key</th><th>Does</th></tr>\n<tr><td>A</td> <td>one</td></tr></table>",
          "\n\nKey | Does\nA | one\n" },
        { "an unclosed tag swallows the rest, the text before stays", "visible <b unclosed", "visible " },
        { "a stray ampersand swallows up to the next tag", "fish & chips <b>x</b>", "fish x" },
        { "an img without picture says so", "<img src=\"absent.png\">", "[NOT FOUND: absent.png]\n" },
        { "a picture on the web is never fetched", "<img src=\"https://example.org/x.png\">",
          "[NOT FOUND: https://example.org/x.png]\n" },
    };

    // One view serves every case, since render clears it before each one.
    TylHtmlTextEdit view;

    for (const auto& c : cases)
        EXPECT_EQ (render (view, c.html), juce::String (c.text)) << c.what;
}

// Pictures a page names may lie in the working folder while pages are
// written: only a regular file there is read, and a named pipe of that name
// is never waited on.
TEST (TylHtmlTextEdit, APictureInTheWorkingFolderThatIsNoRegularFileIsNotFound)
{
    // The working folder is switched to the scratch folder so that the relative src finds the
    // pipe. The guard puts the previous folder back even if a later assertion fails.
    ScratchFolder folder;
    const auto previous = juce::File::getCurrentWorkingDirectory();
    ASSERT_TRUE (folder.getFolder().setAsCurrentWorkingDirectory());
    const juce::ScopeGuard goBack { [&previous] { previous.setAsCurrentWorkingDirectory(); } };

    // The pipe is named like a picture. Opening it to read could block until a writer appears.
    const storedFileCases::NamedPipe pipe (folder.getFolder().getChildFile ("pipe.png"));
    ASSERT_TRUE (pipe.wasMade());

    TylHtmlTextEdit view;
    juce::String text;
    // The render must finish within 30 seconds. The second callback releases the pipe.
    EXPECT_TRUE (storedFileCases::finishesWithin (
        30.0, [&] { text = render (view, "<img src=\"pipe.png\">"); }, [&pipe] { pipe.release(); }));
    EXPECT_EQ (text, "[NOT FOUND: pipe.png]\n");
}

TEST (TylHtmlTextEdit, LinkRangesCountEveryInsertionAcrossCalls)
{
    TylHtmlTextEdit view;
    view.clear (true);
    // The tab inside pre becomes spaces in the text, so the link's range must count inserted
    // characters, not source characters.
    view.setHtml ("<pre>\tx</pre>\n<a href=\"help_files.htm\">files</a> and ");
    // The second call appends, so the second link's range continues from the end of the first
    // call's text.
    view.setHtml ("<a href=\"https://example.org/\">web</a>");

    const auto text = view.getTextEditor().getText();
    const auto& links = view.getLinks();
    ASSERT_EQ (links.size(), 2);
    EXPECT_EQ (links[0].target, "help_files.htm");
    EXPECT_EQ (text.substring (links[0].start, links[0].end), "files");
    EXPECT_EQ (links[1].target, "https://example.org/");
    EXPECT_EQ (text.substring (links[1].start, links[1].end), "web");
    // The insertion position ends at the end of all the text inserted so far.
    EXPECT_EQ (view.getPosition(), text.length());
}

TEST (TylHtmlTextEdit, NamedAnchorIsNoLink)
{
    TylHtmlTextEdit view;
    // The named anchor adds neither text nor a link.
    EXPECT_EQ (render (view, "<a name=\"top\"></a>text <a href=\"help.htm\">home</a>"), "text home");
    ASSERT_EQ (view.getLinks().size(), 1);
    EXPECT_EQ (view.getLinks()[0].target, "help.htm");
}

TEST (TylHtmlTextEdit, LinksLeadOnlyToPagesAndWebAddresses)
{
    // page and web are what onLinkClicked and onWebLinkClicked should receive. nullptr means that
    // callback must not fire.
    struct LinkCase { const char* target; const char* page; const char* web; };
    // Only http, https in any letter case and mailto reach the web callback. A file address ending
    // in help_files.htm reaches the page callback as the bare name, one ending in unknown.htm does
    // not, and every other scheme fires neither callback.
    const LinkCase cases[] =
    {
        { "help_files.htm",                   "help_files.htm", nullptr },
        { "https://www.example.org/a?b=1",    nullptr,          "https://www.example.org/a?b=1" },
        { "HTTP://example.org/",              nullptr,          "HTTP://example.org/" },
        { "mailto:someone@example.org",       nullptr,          "mailto:someone@example.org" },
        { "javascript:alert(1)",              nullptr,          nullptr },
        { " JavaScript:alert(1)",             nullptr,          nullptr },
        { "java\nscript:alert(1)",            nullptr,          nullptr },
        { "smb://server/share/file.htm",      nullptr,          nullptr },
        { "file:///etc/passwd",               nullptr,          nullptr },
        { "file:///somewhere/unknown.htm",    nullptr,          nullptr },
        { "file:///somewhere/help_files.htm", "help_files.htm", nullptr },
        { "ftp://example.org/",               nullptr,          nullptr },
        { "data:text/html,<b>x</b>",          nullptr,          nullptr },
    };

    for (const auto& c : cases)
    {
        // A fresh view is made for each case, so the callbacks capture only this iteration's page
        // and web.
        TylHtmlTextEdit view;
        juce::String page = "(none)", web = "(none)";
        view.onLinkClicked = [&] (const juce::String& p) { page = p; };
        view.onWebLinkClicked = [&] (const juce::String& w) { web = w; };

        render (view, "<a href=\"" + juce::String (c.target) + "\">link</a>");
        // Index 1 lies inside the text "link", which starts at index 0.
        view.followLinkAt (1);

        EXPECT_EQ (page, c.page != nullptr ? juce::String (c.page) : juce::String ("(none)")) << c.target;
        EXPECT_EQ (web, c.web != nullptr ? juce::String (c.web) : juce::String ("(none)")) << c.target;
    }
}

TEST (TylHtmlTextEdit, ClickOutsideALinkDoesNothing)
{
    TylHtmlTextEdit view;
    int calls = 0;
    view.onLinkClicked = view.onWebLinkClicked = [&] (const juce::String&) { ++calls; };

    render (view, "before <a href=\"help.htm\">home</a> after");
    view.followLinkAt (0);
    // "before " takes indices 0 to 6, and "home" takes 7 to 10.
    view.followLinkAt (11);   // the character after the link
    EXPECT_EQ (calls, 0);

    view.followLinkAt (7);
    EXPECT_EQ (calls, 1);
}

TEST (TylHtmlTextEdit, SearchWalksTheMatchesAndHighlightsEach)
{
    HelpSizedView sized;
    auto& view = sized.view;
    render (view, "<p>Drawbar one</p><p>drawbar two</p><p>DRAWBAR three</p>");
    const auto text = view.getTextEditor().getText();

    juce::Array<int> found;

    // Without wrap-around, findText returns false after the last match, which ends the loop.
    // Matching ignores letter case.
    while (view.findText ("drawbar", false))
    {
        const auto selection = view.getTextEditor().getHighlightedRegion();
        EXPECT_EQ (text.substring (selection.getStart(), selection.getEnd()).toLowerCase(), "drawbar");
        found.add (selection.getStart());
    }

    // A paragraph adds a line feed before and one after, so the first match is at 1. "Drawbar one"
    // plus two line feeds is 13 characters, giving 14, then 27.
    EXPECT_EQ (found, juce::Array<int> ({ 1, 14, 27 }));
    EXPECT_EQ (view.lastSearchText, "drawbar");

    // After the last match the next search starts at the top again.
    EXPECT_TRUE (view.findText ("drawbar", false));
    EXPECT_EQ (view.getTextEditor().getHighlightedRegion().getStart(), 1);

    // With wrap-around the search never runs dry while the text has a match.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (view.findText ("drawbar", true));

    EXPECT_FALSE (view.findText ("rotary", true));
    // An empty search returns false and also forgets the last search and the highlight.
    EXPECT_FALSE (view.findText ({}, false));
    EXPECT_TRUE (view.lastSearchText.isEmpty());
    EXPECT_TRUE (view.getTextEditor().getHighlightedRegion().isEmpty());
}

TEST (TylHtmlTextEdit, ClearForgetsTextLinksPicturesAndSearch)
{
    TylHtmlTextEdit view;
    // star.png is found and counted. absent.png is not counted and is only listed as missing.
    render (view, "<a href=\"help.htm\">x</a><img src=\"star.png\"><img src=\"absent.png\">");
    view.findText ("x", false);
    EXPECT_EQ (view.getNumPictures(), 1);
    EXPECT_EQ (view.getMissingPictures(), juce::StringArray ("absent.png"));

    view.clear (true);
    EXPECT_TRUE (view.getTextEditor().isEmpty());
    EXPECT_TRUE (view.getLinks().isEmpty());
    EXPECT_EQ (view.getNumPictures(), 0);
    EXPECT_TRUE (view.getMissingPictures().isEmpty());
    EXPECT_TRUE (view.lastSearchText.isEmpty());
    EXPECT_EQ (view.getPosition(), 0);
}

TEST (TylHtmlTextEdit, PictureMakesRoomBelowItself)
{
    HelpSizedView sized;
    auto& view = sized.view;
    render (view, "<p>above</p><img src=\"star.png\" width=\"64\"><p>below</p>");

    ASSERT_EQ (view.getNumPictures(), 1);
    auto* picture = findPicture (view.getTextEditor());
    ASSERT_NE (picture, nullptr);
    EXPECT_EQ (picture->getWidth(), 64);
    EXPECT_EQ (picture->getHeight(), 128);  // the 32 x 64 star strip, scaled to the width asked for

    // The line feeds after the picture push the following text below it.
    const auto text = view.getTextEditor().getText();
    // The 2-pixel allowance covers rounding between the caret line and the picture's edge.
    const auto belowTop = view.getTextEditor().getCaretRectangleForCharIndex (text.indexOf ("below")).getY();
    EXPECT_GE (belowTop, picture->getBottom() - 2);
}

TEST (TylHtmlTextEdit, MobileStyleSizesTheTextToItsHeight)
{
    HelpSizedView sized;
    auto& view = sized.view;
    // 100 paragraphs are taller than the 704-pixel view. Mobile style makes the editor as tall as
    // its text, so the viewport does the scrolling.
    render (view, juce::String::repeatedString ("<p>A line of the manual.</p>", 100));

    EXPECT_GT (view.getTextHeight(), 704);
    EXPECT_EQ (view.getTextEditor().getHeight(), view.getTextHeight());

    // A search scrolls the page to the match.
    render (view, juce::String::repeatedString ("<p>filler</p>", 80) + "<p>needle</p>");
    EXPECT_TRUE (view.findText ("needle", false));
    EXPECT_GT (view.viewport.getViewPositionY(), 0);
}

TEST (TylHtmlTextEdit, SavesTheWholeTextAsPng)
{
    HelpSizedView sized;
    auto& view = sized.view;
    render (view, juce::String::repeatedString ("<p>A line of the manual.</p>", 60));

    auto file = juce::File::createTempFile (".png");
    // A local file URL is written. A web URL is refused, as the last check shows.
    ASSERT_TRUE (view.saveAsPng (juce::URL (file)));

    auto image = juce::ImageFileFormat::loadFrom (file);
    EXPECT_EQ (image.getWidth(), view.getTextEditor().getWidth());
    EXPECT_EQ (image.getWidth(), 1014 - view.viewport.getScrollBarThickness());   // no text under the scroll bar
    EXPECT_EQ (image.getHeight(), view.getTextHeight());
    file.deleteFile();

    EXPECT_FALSE (view.saveAsPng (juce::URL ("https://example.org/manual.png")));
}

// The layout's HtmlView element: a page of the program shown in the
// element's colours, at the top.
TEST (TylHtmlTextEdit, LayoutBuildsTheViewWithItsPage)
{
    PluginUI ui;
    // The first view gets a page, a transparent background and mobile style. The second names a
    // page that does not exist.
    ui.parseLayout (R"(<Product Name="Test" Code="TEST" Width="800" Height="600"><MainWindow><Panel ID="p" Name="P">
        <Parameter ID="welcome" Type="HtmlView" PosX="5" PosY="60" Width="700" Height="400">
          <HtmlView src="pages/Welcome.htm" MobileStyle="true" Scroll="false" Color="0x00000000"/>
        </Parameter>
        <Parameter ID="missing" Type="HtmlView"><HtmlView src="absent.htm"/></Parameter>
        </Panel></MainWindow></Product>)");

    ASSERT_EQ (ui.htmlViews.size(), 2);
    auto& welcome = *ui.htmlViews[0];
    EXPECT_EQ (welcome.getComponentID(), "welcome");
    EXPECT_EQ (welcome.getBounds(), juce::Rectangle<int> (5, 60, 700, 400));
    EXPECT_TRUE (welcome.getTextEditor().getText().contains ("Welcome to MRV-II"));
    // The caret is left at the top of the loaded page.
    EXPECT_EQ (welcome.getTextEditor().getCaretPosition(), 0);
    EXPECT_EQ (welcome.getTextEditor().findColour (juce::TextEditor::backgroundColourId), juce::Colour (0x00000000));
    EXPECT_EQ (welcome.getTextEditor().getHeight(), welcome.getTextHeight());   // mobile style

    // A page that cannot be found leaves the editor empty without failing the parse.
    EXPECT_TRUE (ui.htmlViews[1]->getTextEditor().isEmpty());
}
