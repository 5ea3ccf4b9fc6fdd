#include "editor/views/TylMidiJSProcessorView.h"

#include "processor/midi/ScriptTestSupport.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

using namespace scriptTest;

namespace
{
    // The model with its view, reached as the one object the editor page
    // shows: the view's parts beside the model's operations.
    struct ScriptEditor : TylMidiJSProcessor
    {
        TylMidiJSProcessorView view { *this };

        TylMidiJSProcessorView::JSEditorTabbedComponent& getTabs() { return view.getTabs(); }
        juce::TextEditor& getConsole() { return view.getConsole(); }
        juce::TextEditor& getStatusLine() { return view.getStatusLine(); }
        SquareButton& getButton (int index) { return view.getButton (index); }
        juce::CodeDocument* getCurrentDocument() { return view.getCurrentDocument(); }
        void setSize (int width, int height) { view.setSize (width, height); }
    };

    // Replaces the current tab's text and runs it.
    bool run (ScriptEditor& processor, const juce::String& script)
    {
        processor.getCurrentDocument()->replaceAllContent (script);
        return processor.compileAndRun();
    }

    void click (ScriptEditor& processor, int button)
    {
        auto& square = processor.getButton (button);
        square.mouseUp (uiTest::mouseEventFor (square));
    }

    constexpr int newButton = 0, saveButton = 2, closeButton = 4, closeAllButton = 5;

}

// ---- Script editor window

TEST (TylMidiJSProcessorWindow, StartsWithOneEmptyTabAndNewAddsTheUsageExample)
{
    ScriptEditor processor;
    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ("New Script"));
    EXPECT_TRUE (processor.getCurrentScriptText().isEmpty());
    EXPECT_TRUE (processor.getCurrentScriptPath().isEmpty());

    click (processor, newButton);

    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ({ "New Script", "New Script" }));
    EXPECT_EQ (processor.getTabs().getCurrentTabIndex(), 1);

    const auto text = processor.getCurrentScriptText();
    EXPECT_EQ (text, TylMidiJSProcessor::usageExampleText);
    EXPECT_EQ (text.retainCharacters ("\n").length(), 9);
    EXPECT_TRUE (text.startsWith ("// MRV Javascript Midi Processor - Usage Examples:\n"));
    EXPECT_TRUE (text.endsWith ("\n// More details in the User Manual\n"));
    EXPECT_TRUE (processor.getCurrentDocument()->getUndoManager().canUndo());

    // The example is all comments: running it creates nothing.
    EXPECT_FALSE (processor.compileAndRun());
}

TEST (TylMidiJSProcessorWindow, LoadScriptReusesAnEmptyTabAndNamesItAfterTheFile)
{
    const auto folder = scratchFolder();
    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);", true);
    const auto rules = writeScript (folder.getChildFile ("rules"), "MRV.fromCC(8).toCC(12);", false);

    ScriptEditor processor;
    ASSERT_TRUE (processor.loadScript (juce::URL (drawbars), false));

    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ("drawbars"));
    EXPECT_EQ (processor.getCurrentScriptText(), "MRV.fromCC(7).toCC(11);");   // the NUL ends the text
    EXPECT_EQ (processor.getCurrentScriptPath(), drawbars.getFullPathName());
    EXPECT_EQ (processor.getStatusLine().getText(), drawbars.getFullPathName());
    EXPECT_EQ (processor.getLastScriptPath(), drawbars.getFullPathName());
    EXPECT_EQ (processor.getLastRunScript(), juce::URL (drawbars));
    EXPECT_FALSE (processor.getCurrentDocument()->getUndoManager().canUndo());
    EXPECT_TRUE (processor.getDirectives().empty());   // loaded, not run

    // A tab holding text is kept: the next script opens a tab of its own, and runs.
    ASSERT_TRUE (processor.loadScript (juce::URL (rules), true));
    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ({ "drawbars", "rules" }));
    EXPECT_EQ (processor.getDirectives().size(), 1u);

    // The status line follows the current tab: a new one has no file yet,
    // and going back names the file again.
    processor.getTabs().setCurrentTabIndex (0);
    EXPECT_EQ (processor.getStatusLine().getText(), drawbars.getFullPathName());
    click (processor, newButton);
    EXPECT_EQ (processor.getStatusLine().getText(), "");
    processor.getTabs().setCurrentTabIndex (1);
    EXPECT_EQ (processor.getStatusLine().getText(), rules.getFullPathName());
}

TEST (TylMidiJSProcessorWindow, LoadScriptRefusesWhatIsNotAReadableLocalFile)
{
    const auto folder = scratchFolder();
    const juce::URL refused[] { juce::URL(), juce::URL ("https://example.com/rules.js"),
                                juce::URL (folder.getChildFile ("missing.js")), juce::URL (folder) };

    ScriptEditor processor;
    processor.setLastScriptPath ("/kept");

    for (const auto& url : refused)
    {
        EXPECT_FALSE (processor.loadScript (url, true)) << url.toString (false);
        EXPECT_EQ (processor.getNumScriptTabs(), 1);
        EXPECT_EQ (processor.getLastScriptPath(), "/kept");
    }
}

TEST (TylMidiJSProcessorWindow, SaveAsWritesTheTextWithANulAndNamesTheTab)
{
    const auto folder = scratchFolder();
    const auto target = writeScript (folder.getChildFile ("my.rules.js"), "old text", false);

    ScriptEditor processor;
    processor.setScriptText ("MRV.fromCC(1).toCC(2);\n");
    ASSERT_TRUE (processor.saveCurrentScriptAs (juce::URL (target)));

    EXPECT_EQ (contentOf (target), textWithNul ("MRV.fromCC(1).toCC(2);\n"));
    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ("my.rules"));
    EXPECT_EQ (processor.getStatusLine().getText(), folder.getFullPathName());
    EXPECT_EQ (processor.getLastScriptPath(), folder.getFullPathName());
    EXPECT_EQ (processor.getCurrentScriptPath(), target.getFullPathName());
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);   // no temporary left

    // Save writes the changed text to the same file; it round-trips through loadScript.
    processor.getCurrentDocument()->replaceAllContent ("MRV.fromCC(3).toCC(4);");
    click (processor, saveButton);
    EXPECT_EQ (contentOf (target), textWithNul ("MRV.fromCC(3).toCC(4);"));

    TylMidiJSProcessor reader;
    ASSERT_TRUE (reader.loadScript (juce::URL (target), false));
    EXPECT_EQ (reader.getCurrentScriptText(), "MRV.fromCC(3).toCC(4);");
}

TEST (TylMidiJSProcessorWindow, AFailedSaveKeepsWhatWasThereAndReportsIt)
{
    const auto folder = scratchFolder();

    // A folder in the file's place (tests run as root: permissions stop nothing).
    const auto folderTarget = folder.getChildFile ("taken.js");
    folderTarget.createDirectory();
    const auto inside = writeScript (folderTarget.getChildFile ("old.js"), "old", false);

    const juce::File targets[] { folderTarget, folder.getChildFile ("no-such-folder").getChildFile ("new.js") };

    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);", true);

    for (const auto& target : targets)
    {
        ScriptEditor processor;
        processor.setLastScriptPath ("/kept");
        ASSERT_TRUE (processor.loadScript (juce::URL (drawbars), false));
        processor.getCurrentDocument()->insertText (0, "MRV.fromCC(1).toCC(2);");

        juce::Array<juce::File> reported;
        processor.onWriteFailed = [&reported] (const juce::File& file)
        { reported.add (file); };

        EXPECT_FALSE (processor.saveCurrentScriptAs (juce::URL (target)));
        EXPECT_TRUE (processor.getConsole().getText().startsWith ("SAVE ERROR: the script could not be written to " + target.getFullPathName()))
            << processor.getConsole().getText();
        EXPECT_EQ (reported, juce::Array<juce::File> { target });

        // The tab is still the file's it came from, with its change.
        EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ("drawbars *"));
        EXPECT_EQ (processor.getCurrentScriptPath(), drawbars.getFullPathName());
        EXPECT_EQ (processor.getStatusLine().getText(), drawbars.getFullPathName());
        EXPECT_EQ (processor.getLastScriptPath(), drawbars.getFullPathName());
        EXPECT_TRUE (processor.isScriptModified (0));
    }

    EXPECT_TRUE (folderTarget.isDirectory());
    EXPECT_EQ (contentOf (inside), juce::MemoryBlock ("old", 3));
    EXPECT_EQ (contentOf (drawbars), textWithNul ("MRV.fromCC(7).toCC(11);"));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2); // no temporary left
}

// A tab is marked from the first change of the text it was loaded or saved
// with (or made with) until the script is saved or the change undone; its
// name, which Save as proposes, stays the file's.
TEST (TylMidiJSProcessorWindow, AChangedScriptIsMarkedUntilSavedOrUndone)
{
    const auto folder = scratchFolder();
    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);", true);
    const auto empty = writeScript (folder.getChildFile ("empty.js"), {}, true); // an empty script as saved

    ScriptEditor processor;
    click (processor, newButton);                       // the usage example
    processor.setScriptText ("MRV.fromCC(1).toCC(2);"); // a download, in a tab of its own
    ASSERT_TRUE (processor.loadScript (juce::URL (drawbars), false));
    EXPECT_EQ (processor.getTabs().getTabNames(), juce::StringArray ({ "New Script", "New Script", "New Script", "drawbars" }));

    auto& document = *processor.getCurrentDocument();
    document.insertText (0, "// pedal\n");
    EXPECT_EQ (processor.getTabs().getTabNames()[3], "drawbars *");
    EXPECT_EQ (processor.getScriptName (3), "drawbars");
    EXPECT_TRUE (processor.isScriptModified (3));

    document.undo();
    EXPECT_EQ (processor.getTabs().getTabNames()[3], "drawbars");

    document.insertText (0, "// pedal\n");
    click (processor, saveButton);
    EXPECT_EQ (processor.getTabs().getTabNames()[3], "drawbars");
    EXPECT_FALSE (processor.isScriptModified (3));
    EXPECT_EQ (contentOf (drawbars), textWithNul ("// pedal\nMRV.fromCC(7).toCC(11);"));

    // A text put into an empty tab that has a file changes that file's script.
    ASSERT_TRUE (processor.loadScript (juce::URL (empty), false));
    processor.getTabs().setCurrentTabIndex (4);
    processor.setScriptText ("MRV.fromCC(3).toCC(4);");
    EXPECT_EQ (processor.getTabs().getTabNames()[4], "empty *");

    // A view made later shows the marks.
    TylMidiJSProcessorView later (processor);
    EXPECT_EQ (later.getTabs().getTabNames(), juce::StringArray ({ "New Script", "New Script", "New Script", "drawbars", "empty *" }));
}

// A script kept elsewhere and linked where the user opens it: Save and
// Save as write the file the link leads to, the link stays a link and the
// file keeps its mode.
TEST (TylMidiJSProcessorWindow, SavingALinkedScriptWritesWhereTheLinkLeadsAndKeepsItsMode)
{
    const auto folder = scratchFolder();
    ASSERT_TRUE (folder.getChildFile ("kept").createDirectory());
    const auto kept = writeScript (folder.getChildFile ("kept").getChildFile ("pedal.js"), "old", false);
    ASSERT_EQ (::chmod (kept.getFullPathName().toRawUTF8(), 0640), 0);
    const auto link = folder.getChildFile ("pedal.js");
    ASSERT_EQ (::symlink ("kept/pedal.js", link.getFullPathName().toRawUTF8()), 0);

    const auto modeOf = [] (const juce::File& file)
    {
        struct stat info = {};
        return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
    };

    ScriptEditor processor;
    ASSERT_TRUE (processor.loadScript (juce::URL (link), false));
    processor.getCurrentDocument()->replaceAllContent ("MRV.fromCC(5).toCC(6);");
    click (processor, saveButton);
    EXPECT_FALSE (processor.getConsole().getText().contains ("ERROR")) << processor.getConsole().getText();

    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (link.getLinkedTarget(), kept);
    EXPECT_EQ (contentOf (kept), textWithNul ("MRV.fromCC(5).toCC(6);"));
    EXPECT_EQ (modeOf (kept), 0640);

    // The Save as chooser's answer, the link itself.
    processor.getCurrentDocument()->replaceAllContent ("MRV.fromCC(7).toCC(8);");
    ASSERT_TRUE (processor.saveCurrentScriptAs (juce::URL (link)));
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (contentOf (kept), textWithNul ("MRV.fromCC(7).toCC(8);"));
    EXPECT_EQ (modeOf (kept), 0640);
    EXPECT_EQ (kept.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1); // no temporary left
}

TEST (TylMidiJSProcessorWindow, ClosingTabs)
{
    ScriptEditor processor;
    click (processor, newButton);
    click (processor, newButton);
    processor.getCurrentDocument()->replaceAllContent ("third");

    processor.closeScriptTab (7);   // not a tab: nothing closes, tab 0 becomes current
    EXPECT_EQ (processor.getNumScriptTabs(), 3);
    EXPECT_EQ (processor.getTabs().getCurrentTabIndex(), 0);

    processor.getTabs().setCurrentTabIndex (1);
    click (processor, closeButton);
    EXPECT_EQ (processor.getNumScriptTabs(), 2);
    EXPECT_EQ (processor.getTabs().getNumTabs(), 2);
    processor.getTabs().setCurrentTabIndex (1);
    EXPECT_EQ (processor.getCurrentScriptText(), "third");   // the tabs and their scripts stay paired

    click (processor, closeAllButton);
    EXPECT_EQ (processor.getNumScriptTabs(), 0);
    EXPECT_EQ (processor.getTabs().getNumTabs(), 0);

    // Without a tab, Save and the accessors do nothing.
    click (processor, saveButton);
    EXPECT_TRUE (processor.getCurrentScriptText().isEmpty());
    EXPECT_TRUE (processor.getCurrentScriptPath().isEmpty());

    click (processor, newButton);
    EXPECT_EQ (processor.getNumScriptTabs(), 1);
    EXPECT_TRUE (processor.getCurrentScriptText().startsWith ("// MRV Javascript Midi Processor"));
}

// The status line names the current tab's file, never one that closed or
// another tab's: a tab without a file left current shows none.
TEST (TylMidiJSProcessorWindow, TheStatusLineNeverNamesAClosedScript)
{
    const auto folder = scratchFolder();
    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);", true);
    const auto pedal = writeScript (folder.getChildFile ("pedal.js"), "MRV.fromCC(8).toCC(12);", true);

    ScriptEditor processor;
    processor.getCurrentDocument()->replaceAllContent ("// mine");
    ASSERT_TRUE (processor.loadScript (juce::URL (drawbars), false));
    ASSERT_TRUE (processor.loadScript (juce::URL (pedal), false));

    // Closing pedal leaves the first tab current, which has no file.
    processor.getTabs().setCurrentTabIndex (1);
    processor.getTabs().setCurrentTabIndex (2);
    click (processor, closeButton);
    EXPECT_EQ (processor.getStatusLine().getText(), "");

    // A tab with a file left current shows it.
    processor.getTabs().setCurrentTabIndex (1);
    processor.getTabs().setCurrentTabIndex (0);
    EXPECT_EQ (processor.getStatusLine().getText(), "") << "the unnamed tab has no file";
    processor.closeScriptTab (0);
    EXPECT_EQ (processor.getStatusLine().getText(), drawbars.getFullPathName());

    click (processor, closeAllButton);
    EXPECT_EQ (processor.getStatusLine().getText(), "");
    EXPECT_EQ (processor.getStatusLineText(), "");
}

TEST (TylMidiJSProcessorWindow, ADownloadedScriptIsOnlyPlacedInATab)
{
    ScriptEditor processor;
    ASSERT_TRUE (run (processor, "MRV.fromCC(7).toCC(11);"));
    const auto console = processor.getConsole().getText();

    processor.setScriptText ("MRV.fromCC(1).toCC(2); MRV.fromCC(3).toCC(4);");

    EXPECT_EQ (processor.getNumScriptTabs(), 2);   // the current tab held text
    EXPECT_EQ (processor.getCurrentScriptText(), "MRV.fromCC(1).toCC(2); MRV.fromCC(3).toCC(4);");
    EXPECT_EQ (processor.getTabs().getTabNames()[1], "New Script");
    EXPECT_EQ (processor.getDirectives().size(), 1u);
    EXPECT_EQ (processor.getConsole().getText(), console);
    EXPECT_EQ (apply (processor, { { 0, { 0xB0, 1, 3 } } }), (std::vector<Event> { { 0, { 0xB0, 1, 3 } } }));

    processor.setScriptText ({});
    EXPECT_EQ (processor.getNumScriptTabs(), 2);
}

TEST (TylMidiJSProcessorWindow, DrawsButtonsColouredScriptConsoleAndStatusLine)
{
    const auto folder = scratchFolder();
    const auto script = writeScript (folder.getChildFile ("drawbars.js"),
                                     juce::String (TylMidiJSProcessor::usageExampleText)
                                         + "MRV.log(\"Drawbar rules\");\n"
                                           "MRV.fromCC(7).toCC(11).fromChan(4).toChan(5);\n"
                                           "for (i = 12; i <= 20; i++) { MRV.fromRPN((20 << 7) + i - 12).toCC(i); }\n",
                                     true);

    ScriptEditor processor;
    processor.setSize (900, 600);
    ASSERT_TRUE (processor.loadScript (juce::URL (script), true));

    EXPECT_EQ (processor.getButton (5).getBounds(), juce::Rectangle<int> (650, 5, 120, 32));
    EXPECT_EQ (processor.getTabs().getBounds(), juce::Rectangle<int> (0, 40, 900, 400));
    EXPECT_EQ (processor.getConsole().getBounds(), juce::Rectangle<int> (0, 440, 900, 140));
    EXPECT_EQ (processor.getStatusLine().getBounds(), juce::Rectangle<int> (0, 580, 900, 20));

    uiTest::dispatchFor (100);   // the code editor lays out its lines asynchronously
    const auto file = uiTest::writeSnapshot (processor.view, "TylMidiJSProcessor_Window");
    const auto image = juce::ImageFileFormat::loadFrom (file);
    ASSERT_TRUE (image.isValid());

    // The script area shows the editor background and the keyword colour.
    const auto scriptArea = image.getClippedImage ({ 0, 70, 900, 360 });
    EXPECT_GT (uiTest::countColours (scriptArea), 20);

    // Text is anti-aliased: look for pixels near each colour.
    auto seen = [&scriptArea] (juce::Colour wanted)
    {
        for (int y = 0; y < scriptArea.getHeight(); ++y)
            for (int x = 0; x < scriptArea.getWidth(); ++x)
            {
                const auto pixel = scriptArea.getPixelAt (x, y);
                if (std::abs (pixel.getRed() - wanted.getRed()) < 24 && std::abs (pixel.getGreen() - wanted.getGreen()) < 24
                    && std::abs (pixel.getBlue() - wanted.getBlue()) < 24)
                    return true;
            }
        return false;
    };

    EXPECT_TRUE (seen (juce::Colour (0xFF303034)));   // editor background
    EXPECT_TRUE (seen (juce::Colour (0xFF39C3FF)));   // keywords
    EXPECT_TRUE (seen (juce::Colour (0xFF90EE90)));   // comments
    EXPECT_TRUE (seen (juce::Colour (0xFFFFA500)));   // strings
}

// A view made later, when the page is first shown, shows what the model
// already holds, and the user's edits reach the rules.
TEST (TylMidiJSProcessorWindow, AViewMadeLaterShowsTheScriptsAndSendsEditsBack)
{
    const auto folder = scratchFolder();
    const auto drawbars = writeScript (folder.getChildFile ("drawbars.js"), "MRV.fromCC(7).toCC(11);", true);

    TylMidiJSProcessor model;
    ASSERT_TRUE (model.loadScript (juce::URL (drawbars), true));
    model.setScriptText ("MRV.fromCC(1).toCC(2);");

    TylMidiJSProcessorView view (model);
    EXPECT_EQ (view.getTabs().getTabNames(), juce::StringArray ({ "drawbars", "New Script" }));
    EXPECT_EQ (view.getTabs().getCurrentTabIndex(), 1);
    EXPECT_EQ (view.getCurrentDocument()->getAllContent(), "MRV.fromCC(1).toCC(2);");
    EXPECT_EQ (view.getConsole().getText(), model.getConsoleText());
    EXPECT_EQ (view.getStatusLine().getText(), "") << "the current tab has no file";
    view.getTabs().setCurrentTabIndex (0);
    EXPECT_EQ (view.getStatusLine().getText(), drawbars.getFullPathName());
    view.getTabs().setCurrentTabIndex (1);

    view.getCurrentDocument()->insertText (0, "MRV.fromCC(3).toCC(4); ");
    EXPECT_EQ (model.getCurrentScriptText(), "MRV.fromCC(3).toCC(4); MRV.fromCC(1).toCC(2);");
    ASSERT_TRUE (model.compileAndRun());
    EXPECT_EQ (model.getDirectives().size(), 2u);
    EXPECT_EQ (view.getConsole().getText(), "Execution terminated. Directives created: 2\n\n");
}
