#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"
#include "editor/HelpPages.h"
#include "editor/pages/HelpViewer.h"
#include "editor/pages/FileChooserCommands.h"
#include "editor/pages/ManualExport.h"
#include "support/ScratchFolder.h"
#include "support/UnreadableFile.h"
#include "ui/UiTestHelpers.h"
#include "ui/controls/TylHtmlTextEdit.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace
{
// The editor of the real layout with the manual's chooser answered by the
// test: each export is recorded and answered with the next file given.
struct ExportFixture
{
    ExportFixture() : fixture (editorTest::Layout::embeddedWhenPresent)
    {
        HelpPage::manualChooserLauncher =
            [this] (const ManualExport::ChooserSettings& settings, std::function<void (const juce::Array<juce::URL>&)> finish)
        {
            asked.add (settings.title);
            lastSettings = settings;
            juce::Array<juce::URL> results;

            if (answer != juce::File())
                results.add (juce::URL (answer));

            finish (results);
        };

        auto& editor = fixture.openEditor();
        editor.helpPage->helpViewer->openFile = [this] (const juce::File& file) { opened.add (file.getFullPathName()); return true; };
    }

    ~ExportFixture()
    {
        HelpPage::manualChooserLauncher = nullptr;
    }

    PluginProjectAudioProcessorEditor& editor()   { return fixture.get(); }
    HelpViewer& viewer()                           { return *editor().helpPage->helpViewer; }

    // The HELP page's menu, as the user picks an item.
    void exportAs (int itemId, const juce::File& file)
    {
        answer = file;
        editor().handleControlClick ("cmb_Help_export", itemId);
    }

    editorTest::EditorFixture fixture;
    juce::File answer;
    juce::StringArray asked, opened;
    ManualExport::ChooserSettings lastSettings;
};

juce::String withoutFooterDate (const juce::String& html)
{
    return html.upToLastOccurrenceOf (" - Date: ", false, false);
}

// Width and height from a PNG's header, without decoding its rows.
juce::Point<int> pngSize (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);

    if (bytes.getSize() < 24)
        return {};

    auto* b = static_cast<const juce::uint8*> (bytes.getData());
    return { (int) juce::ByteOrder::bigEndianInt (b + 16), (int) juce::ByteOrder::bigEndianInt (b + 20) };
}

// Every src="..." and href="..." in the text, in order, as the attribute and
// its value (spaces allowed around the "="). A plain scan: std::regex walks
// a quoted value one recursion a character, and the pictures' data texts
// ran it out of stack in a Debug build.
std::vector<std::pair<std::string, std::string>> references (const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> found;
    const auto skipSpaces = [&text] (std::size_t i)
    {
        while (i < text.size() && std::isspace (static_cast<unsigned char> (text[i])))
            ++i;
        return i;
    };

    for (std::size_t start = 0; start < text.size(); ++start)
    {
        for (const std::string kind : { "src", "href" })
        {
            if (text.compare (start, kind.size(), kind) != 0)
                continue;

            auto i = skipSpaces (start + kind.size());

            if (i >= text.size() || text[i] != '=')
                break;

            i = skipSpaces (i + 1);
            const auto closing = i < text.size() && text[i] == '"' ? text.find ('"', i + 1) : std::string::npos;

            if (closing != std::string::npos)
            {
                found.emplace_back (kind, text.substr (i + 1, closing - i - 1));
                start = closing;
            }

            break;
        }
    }

    return found;
}
}

TEST (ManualExport, ChoosersHaveTheirTitlesStartFilesAndAskBeforeOverwriting)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder().getFullPathName();

    const auto html = ManualExport::chooserFor (0, folder);
    EXPECT_EQ (html.title, "Select destination file");
    EXPECT_EQ (html.initialFile, scratch.getFolder().getChildFile ("MRV-II_Manual.htm"));
    EXPECT_TRUE (html.patterns.isEmpty());

    const auto png = ManualExport::chooserFor (1, folder);
    EXPECT_EQ (png.title, "Export Manual in PNG format");
    EXPECT_EQ (png.initialFile, scratch.getFolder().getChildFile ("MRV-II Manual"));
    EXPECT_EQ (png.patterns, "*.png");

    for (const auto& settings : { html, png })
    {
        EXPECT_NE (settings.flags & juce::FileBrowserComponent::saveMode, 0);
        EXPECT_NE (settings.flags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    }

    // A remembered folder that is gone: the chooser starts where documents go.
    EXPECT_EQ (ManualExport::chooserFor (0, folder + "/gone").initialFile.getParentDirectory(),
               FileChooserCommands::defaultFolder (FileChooserCommands::FolderKind::documents));

    EXPECT_EQ (ManualExport::footerDate (juce::Time (2025, 2, 9, 14, 5, 9)), "9 Mar 2025 14:05:09");
    EXPECT_EQ (ManualExport::footerDate (juce::Time (2024, 11, 31, 0, 0, 0)), "31 Dec 2024 0:00:00");
}

TEST (ManualExport, HtmlHoldsEveryPageAndEveryPictureAndNothingOutsideItself)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    ExportFixture exporter;
    ScratchFolder scratch;
    const auto target = scratch.getFolder().getChildFile ("manual.htm");
    ASSERT_TRUE (target.replaceWithText (juce::String::repeatedString ("an older, longer file ", 100000)));

    exporter.viewer().showPage ("help_files.htm", false);
    const auto historyBefore = exporter.viewer().getHistorySize();

    exporter.exportAs (1, target);
    EXPECT_EQ (exporter.asked, juce::StringArray ({ "Select destination file" }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (target.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 1u);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[bytes.getSize() - 1], 0) << "a zero byte ends the file";
    const auto html = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize() - 1);

    EXPECT_TRUE (html.startsWith ("<html>\n<head>\n<style>\nbody { font-family: Verdana, Arial; background-color: #202020; color: #F0F0F0}\n"));
    EXPECT_TRUE (html.endsWith ("\n\n</body>\n</html>\n"));
    EXPECT_TRUE (html.contains ("Exported by MRV-II version 2.3.1 - Date: "));

    // Every page, in order, behind its anchor.
    int lastAnchor = -1;

    for (const auto& page : HelpPages::pageNames())
    {
        SCOPED_TRACE (page);
        const auto anchor = html.indexOf ("<a name=\"" + page + "\"></a>");
        EXPECT_GT (anchor, lastAnchor);
        lastAnchor = anchor;

        const auto title = HelpPages::loadPage (page).fromFirstOccurrenceOf ("<h1>", true, true).upToFirstOccurrenceOf ("</h1>", true, true);
        EXPECT_GT (html.indexOf (anchor, title), anchor);
    }

    // Nothing outside the file: pictures are data, links between pages lead
    // to anchors of this file, and only web and mail addresses go out.
    const std::string text (html.toRawUTF8());
    int pictures = 0;

    for (const auto& [attribute, quoted] : references (text))
    {
        const juce::String kind (attribute), value (quoted);
        SCOPED_TRACE (value.substring (0, 60).toStdString());

        if (kind == "src")
        {
            ASSERT_TRUE (value.startsWith ("data:image/"));
            juce::MemoryOutputStream picture;
            ASSERT_TRUE (juce::Base64::convertFromBase64 (picture, value.fromFirstOccurrenceOf (";base64,", false, false)));
            EXPECT_TRUE (juce::ImageFileFormat::loadFrom (picture.getData(), picture.getDataSize()).isValid());
            ++pictures;
        }
        else if (value.startsWith ("#"))
        {
            EXPECT_TRUE (html.contains ("<a name=\"" + value.substring (1) + "\">"));
        }
        else
        {
            EXPECT_TRUE (value.startsWith ("https://") || value.startsWith ("mailto:"));
        }
    }

    EXPECT_GE (pictures, 7);

    // The folder is remembered, the file is shown, and the help page shows
    // the page it showed, once more in its trail.
    EXPECT_EQ (exporter.editor().files->lastUserDirectory, scratch.getFolder().getFullPathName());
    EXPECT_EQ (exporter.fixture.processor().getGlobalSetting ("lastUserDirectory", {}), scratch.getFolder().getFullPathName());
    EXPECT_EQ (exporter.opened, juce::StringArray ({ target.getFullPathName() }));
    EXPECT_EQ (exporter.viewer().getCurrentPage(), "help_files.htm");
    EXPECT_EQ (exporter.viewer().getHistorySize(), historyBefore + 1);

    // Once more into the same file: the same manual, not a longer one.
    exporter.editor().handleControlClick ("btn_Help_export", 0.0);
    EXPECT_EQ (withoutFooterDate (target.loadFileAsString().trimCharactersAtEnd (juce::String::charToString (0))),
               withoutFooterDate (html));
}

TEST (ManualExport, PngIsAsTallAsAllPagesTogether)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    ExportFixture exporter;
    ScratchFolder scratch;

    // The manual as one text, in a view like the help page's.
    auto& helpView = exporter.viewer().getView();
    TylHtmlTextEdit allPages;
    allPages.setBounds (helpView.getBounds());
    allPages.setMobileStyle (true);
    allPages.setScrollEnabled (true);
    ManualExport::showAllPages (allPages, HelpPages::pageNames());

    int sumOfPages = 0;

    for (const auto& page : HelpPages::pageNames())
    {
        allPages.clear (true);
        allPages.setHtml (HelpPages::loadPage (page));
        sumOfPages += allPages.getTextHeight();
    }

    ManualExport::showAllPages (allPages, HelpPages::pageNames());
    const auto expectedHeight = allPages.getTextHeight();
    EXPECT_GT (expectedHeight, sumOfPages) << "every page and the breaks between them";

    // A name typed without the extension gets it.
    exporter.viewer().showPage ("help_cloud.htm", false);
    exporter.exportAs (2, scratch.getFolder().getChildFile ("manual"));
    EXPECT_EQ (exporter.asked, juce::StringArray ({ "Export Manual in PNG format" }));

    const auto png = scratch.getFolder().getChildFile ("manual.png");
    ASSERT_TRUE (png.existsAsFile());
    EXPECT_EQ (pngSize (png), juce::Point<int> (allPages.getTextEditor().getWidth(), expectedHeight));
    EXPECT_EQ (exporter.viewer().getCurrentPage(), "help_cloud.htm");
    EXPECT_LT (exporter.viewer().getView().getTextHeight(), expectedHeight) << "the page is shown again";

    // The whole image decodes; its last band holds the end of the manual.
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_EQ (image.getHeight(), expectedHeight);
    EXPECT_GT (uiTest::countColours (image.getClippedImage ({ 0, expectedHeight - 3000, image.getWidth(), 3000 })), 4);

    // That name exists now: the next export asks before replacing it, and
    // a refusal leaves it as it was.
    const auto firstBytes = png.getSize();
    exporter.exportAs (2, scratch.getFolder().getChildFile ("manual"));
    ASSERT_TRUE (exporter.editor().dialog->isVisible());
    EXPECT_EQ (exporter.editor().dialog->type, TylDialogWindow::question);
    EXPECT_EQ (exporter.editor().dialog->title, "REPLACE FILE?");
    exporter.editor().dialog->cancelButton.triggerClick();
    uiTest::dispatchUntil ([&] { return ! exporter.editor().dialog->isVisible(); });
    EXPECT_EQ (png.getSize(), firstBytes);

    // A cancelled chooser changes nothing.
    const auto folderBefore = exporter.editor().files->lastUserDirectory;
    exporter.exportAs (2, {});
    EXPECT_EQ (exporter.editor().files->lastUserDirectory, folderBefore);
}

TEST (ManualExport, AFailedWriteSaysWhyAndLeavesTheOldFile)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    ExportFixture exporter;
    ScratchFolder scratch;
    const auto folder = scratch.getFolder().getChildFile ("locked");
    ASSERT_TRUE (folder.createDirectory());
    const auto html = folder.getChildFile ("manual.htm");
    const auto png = folder.getChildFile ("manual.png");
    ASSERT_TRUE (html.replaceWithText ("old manual"));
    ASSERT_TRUE (png.replaceWithText ("old picture"));

    for (const auto& [itemId, target] : { std::pair<int, juce::File> { 1, html }, { 2, png } })
    {
        SCOPED_TRACE (target.getFileName());
        {
            UnreadableFile locked (folder);
            exporter.exportAs (itemId, target);
        }

        auto& dialog = *exporter.editor().dialog;
        ASSERT_TRUE (dialog.isVisible());
        EXPECT_EQ (dialog.type, TylDialogWindow::error);
        EXPECT_EQ (dialog.title, "ERROR!");
        EXPECT_TRUE (dialog.text.contains ("cannot be written to")) << dialog.text;
        dialog.close();
        uiTest::dispatchUntil ([&] { return ! dialog.isVisible(); });
    }

    EXPECT_EQ (html.loadFileAsString(), "old manual");
    EXPECT_EQ (png.loadFileAsString(), "old picture");
    EXPECT_TRUE (exporter.opened.isEmpty()) << "nothing to show";
}

// The exported manual as a picture, to look at: the first and last part of
// the PNG export.
TEST (ManualExport, Snapshots)
{
    if (! editorTest::mainLayoutIsEmbedded())
        GTEST_SKIP() << "the main layout is not embedded";

    ExportFixture exporter;
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getParentDirectory().getChildFile ("snapshots");
    ASSERT_TRUE (folder.createDirectory());

    const auto png = folder.getChildFile ("manual_export.png");
    exporter.exportAs (2, png);
    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());

    for (const auto& [name, top] : { std::pair<const char*, int> { "manual_export_start", 0 },
                                     { "manual_export_end", image.getHeight() - 1400 } })
    {
        juce::FileOutputStream stream (folder.getChildFile (juce::String (name) + ".png"));
        stream.setPosition (0);
        stream.truncate();
        juce::PNGImageFormat().writeImageToStream (image.getClippedImage ({ 0, juce::jmax (0, top), image.getWidth(), 1400 }), stream);
    }
}
