#include "editor/EditorTestSupport.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <cstring>

using editorTest::EditorFixture;
using editorTest::Layout;

namespace
{
    // The script view's buttons, by their index there.
    enum ScriptPageButton
    {
        newButton,
        openButton,
        saveButton,
        saveAsButton,
        closeButton,
        closeAllButton
    };

    juce::MemoryBlock textWithNul (const juce::String& text)
    {
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        bytes.append ("", 1);
        return bytes;
    }

    juce::MemoryBlock contentOf (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        return bytes;
    }

    // The editor in a window of its own on the script page, used with the mouse
    // and the keyboard; the choosers are answered by the test.
    struct ScriptPageFixture
    {
        ScriptPageFixture() : fixture (Layout::embeddedWhenPresent)
        {
            fixture.openEditor();

            if (editor().welcomeWindow != nullptr)
                editor().welcomeWindow->setVisible (false);

            fixture.ui().selectPanelById ("panel_midi_processor");
            window = std::make_unique<uiTest::HeadlessWindow> (editor());
        }

        PluginProjectAudioProcessorEditor& editor() { return fixture.get(); }
        TylMidiJSProcessor& scripts() { return *fixture.processor().jsProcessor; }
        TylMidiJSProcessorView& view() { return *editor().processorViews->getScriptView(); }
        TylDialogWindow& dialog() { return *editor().dialog; }
        juce::StringArray tabNames() { return view().getTabs().getTabNames(); }

        void click (juce::Component& component)
        {
            window->click (window->centreOf (component));
            uiTest::dispatchFor (30);
        }

        void clickButton (int button) { click (view().getButton (button)); }

        // A click into the current script, then the keys.
        void typeIntoScript (const juce::String& text)
        {
            auto* codeEditor = view().getCurrentEditor();
            ASSERT_NE (codeEditor, nullptr);
            click (*codeEditor);
            ASSERT_TRUE (codeEditor->hasKeyboardFocus (true));
            window->type (text);
        }

        // The box on screen, once its fade-in is done.
        void expectQuestionAbout (const juce::String& scriptName)
        {
            uiTest::dispatchFor (200);
            ASSERT_TRUE (dialog().isVisible());
            EXPECT_EQ (dialog().type, TylDialogWindow::question);
            EXPECT_EQ (dialog().title, "SAVE CHANGES?");
            EXPECT_EQ (dialog().text, "The script <" + scriptName + "> has changes that are not saved. Save them before it closes?");
        }

        EditorFixture fixture;
        ScratchFolder folder;
        std::unique_ptr<uiTest::HeadlessWindow> window;
    };
}

// A script changed in its tab is marked there, and Close asks before the
// change goes: Cancel keeps the tab, Save writes the file and closes it,
// Discard closes it and writes nothing. A tab without changes closes at once.
TEST (ScriptsPage, AChangedScriptIsMarkedAndCloseAsksSaveDiscardOrCancel)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    ScriptPageFixture page;
    const auto drawbars = page.folder.getFolder().getChildFile ("drawbars.js");
    drawbars.replaceWithText ("MRV.fromCC(7).toCC(11);\n");
    const auto stored = contentOf (drawbars);

    page.clickButton (openButton);
    page.fixture.choose (drawbars);
    EXPECT_EQ (page.tabNames(), juce::StringArray ("drawbars"));

    const juce::String typed ("MRV.fromCC(1).toCC(2);");
    page.typeIntoScript (typed);
    const auto edited = page.scripts().getCurrentScriptText();
    EXPECT_TRUE (edited.contains (typed)) << edited;
    EXPECT_EQ (page.tabNames(), juce::StringArray ("drawbars *"));
    EXPECT_EQ (page.scripts().getScriptName (0), "drawbars") << "the name its file takes stays";
    EXPECT_EQ (contentOf (drawbars), stored);

    uiTest::dispatchFor (100); // the code editor lays out its lines asynchronously
    EXPECT_TRUE (uiTest::writeSnapshot (page.editor(), "script_tab_changed").existsAsFile());

    // Cancel: the tab and its change stay.
    page.clickButton (closeButton);
    page.expectQuestionAbout ("drawbars");
    auto& dialog = page.dialog();
    EXPECT_EQ (dialog.okButton.getTextWhenOff(), "Save");
    EXPECT_EQ (dialog.alternativeButton.getTextWhenOff(), "Discard");
    EXPECT_EQ (dialog.cancelButton.getTextWhenOff(), "Cancel");
    EXPECT_TRUE (dialog.alternativeButton.isVisible());
    EXPECT_TRUE (uiTest::writeSnapshot (page.editor(), "script_close_question").existsAsFile());

    page.click (dialog.cancelButton);
    EXPECT_FALSE (dialog.isCurrentlyModal());
    EXPECT_EQ (page.tabNames(), juce::StringArray ("drawbars *"));
    EXPECT_EQ (page.scripts().getCurrentScriptText(), edited);

    // Save: the file holds the change, then the tab closes.
    page.clickButton (closeButton);
    page.expectQuestionAbout ("drawbars");
    page.click (dialog.okButton);
    EXPECT_EQ (contentOf (drawbars), textWithNul (edited));
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 0);

    // The usage example is where a new tab starts: no question.
    page.clickButton (newButton);
    EXPECT_EQ (page.tabNames(), juce::StringArray ("New Script"));
    page.clickButton (closeButton);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 0);

    // Discard: closed, nothing written.
    page.clickButton (newButton);
    page.typeIntoScript ("x");
    EXPECT_EQ (page.tabNames(), juce::StringArray ("New Script *"));
    page.clickButton (closeButton);
    page.expectQuestionAbout ("New Script");
    page.click (dialog.alternativeButton);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 0);
    EXPECT_EQ (page.fixture.choosersOpened, 1) << "no Save as";
    EXPECT_EQ (page.folder.getFolder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

// Save as into a place that cannot be written: the error says why, and the
// tab keeps its name, its file and its change mark. Saving from the Close
// question asks for a file for a script that has none, and closes the tab
// once the script is in it.
TEST (ScriptsPage, AFailedSaveAsKeepsTheTabAsItWasAndSaysWhy)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    ScriptPageFixture page;
    const auto& folder = page.folder.getFolder();
    const auto notAFolder = folder.getChildFile ("notes.txt");
    notAFolder.replaceWithText ("a file, not a folder");
    const auto unwritable = notAFolder.getChildFile ("rules.js");
    page.scripts().setLastScriptPath (folder.getFullPathName());
    const auto statusLine = page.view().getStatusLine().getText();

    page.typeIntoScript ("MRV.fromCC(1).toCC(2);");
    ASSERT_EQ (page.tabNames(), juce::StringArray ("New Script *"));

    page.clickButton (saveAsButton);
    page.fixture.choose (unwritable);
    auto& dialog = page.dialog();
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.type, TylDialogWindow::error);
    EXPECT_EQ (dialog.title, "SAVE ERROR");
    EXPECT_EQ (dialog.text, "The script could not be saved.\nThe folder " + notAFolder.getFullPathName() + " does not exist.");
    EXPECT_FALSE (unwritable.exists());

    EXPECT_EQ (page.tabNames(), juce::StringArray ("New Script *"));
    EXPECT_TRUE (page.scripts().getCurrentScriptPath().isEmpty());
    EXPECT_EQ (page.scripts().getLastScriptPath(), folder.getFullPathName());
    EXPECT_EQ (page.view().getStatusLine().getText(), statusLine);
    page.click (dialog.okButton);

    // A script with a file keeps that file.
    const auto drawbars = folder.getChildFile ("drawbars.js");
    drawbars.replaceWithText ("MRV.fromCC(7).toCC(11);\n");
    page.clickButton (openButton);
    page.fixture.choose (drawbars);
    page.typeIntoScript ("// louder");
    page.clickButton (saveAsButton);
    page.fixture.choose (unwritable);
    EXPECT_TRUE (dialog.isVisible());
    EXPECT_EQ (page.tabNames(), juce::StringArray ({ "New Script *", "drawbars *" }));
    EXPECT_EQ (page.scripts().getCurrentScriptPath(), drawbars.getFullPathName());
    page.click (dialog.okButton);

    // Close, Save: the first tab has no file, so the chooser asks for one;
    // once the script is there the tab closes.
    page.view().getTabs().setCurrentTabIndex (0);
    const auto typed = page.scripts().getCurrentScriptText();
    const int choosers = page.fixture.choosersOpened;
    page.clickButton (closeButton);
    page.expectQuestionAbout ("New Script");
    page.click (dialog.okButton);
    ASSERT_EQ (page.fixture.choosersOpened, choosers + 1);
    EXPECT_EQ (page.fixture.lastChooser.title, "Save Script");
    const auto rules = folder.getChildFile ("rules.js");
    page.fixture.choose (rules);
    EXPECT_EQ (contentOf (rules), textWithNul (typed));
    EXPECT_EQ (page.tabNames(), juce::StringArray ("drawbars *"));
}

// Close All walks the tabs from the first: unchanged ones close, each
// changed one asks. Cancel, or a Save whose chooser is cancelled, ends the
// walk there and the tabs from that one on stay.
TEST (ScriptsPage, CloseAllAsksForEachChangedScriptAndStopsAtCancel)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    ScriptPageFixture page;
    auto& dialog = page.dialog();

    // "New Script" unchanged, then two changed tabs and one unchanged.
    for (const char* typed : { "a", "b" })
    {
        page.clickButton (newButton);
        page.typeIntoScript (typed);
    }

    page.clickButton (newButton);
    ASSERT_EQ (page.tabNames(), juce::StringArray ({ "New Script", "New Script *", "New Script *", "New Script" }));

    page.clickButton (closeAllButton);
    page.expectQuestionAbout ("New Script");
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 3) << "the unchanged first tab closed";
    EXPECT_EQ (page.view().getTabs().getCurrentTabIndex(), 0) << "the tab asked about is shown";
    page.click (dialog.alternativeButton);

    page.expectQuestionAbout ("New Script");
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 2);
    page.click (dialog.cancelButton);
    EXPECT_EQ (page.tabNames(), juce::StringArray ({ "New Script *", "New Script" }));
    EXPECT_TRUE (page.scripts().getScriptText (0).endsWith ("b"));

    // Save, and the chooser cancelled: the tab stays, and so does the rest.
    page.clickButton (closeAllButton);
    page.expectQuestionAbout ("New Script");
    page.click (dialog.okButton);
    page.fixture.cancelChooser();
    EXPECT_EQ (page.tabNames(), juce::StringArray ({ "New Script *", "New Script" }));

    // Escape refuses as Cancel does; Return saves.
    page.clickButton (closeAllButton);
    page.expectQuestionAbout ("New Script");
    page.window->pressKey (juce::KeyPress::escapeKey);
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 2);

    page.clickButton (closeAllButton);
    page.expectQuestionAbout ("New Script");
    page.window->pressKey (juce::KeyPress::returnKey);
    const auto saved = page.folder.getFolder().getChildFile ("b.js");
    page.fixture.choose (saved);
    EXPECT_TRUE (contentOf (saved).getSize() > 0);
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 0);
}

// Lines typed with Return end as the file's own lines do, so Save leaves the
// file one kind of line end: line feeds, carriage return and line feed, and
// line feeds in a new script.
TEST (ScriptsPage, ALineTypedKeepsTheLineEndsOfItsFile)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    ScriptPageFixture page;
    const auto& folder = page.folder.getFolder();

    struct Case
    {
        const char* name;
        const char* text;
        const char* lineEnd;
    };
    const Case cases[] { { "lf.js", "MRV.fromCC(7).toCC(11);\n", "\n" }, { "crlf.js", "MRV.fromCC(7).toCC(11);\r\n", "\r\n" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.getChildFile (c.name);
        file.replaceWithData (c.text, std::strlen (c.text));

        page.clickButton (openButton);
        page.fixture.choose (file);
        page.typeIntoScript ("// a");
        page.window->pressKey (juce::KeyPress::returnKey);
        page.window->type ("// b");
        page.window->pressKey (juce::KeyPress::returnKey);
        page.clickButton (saveButton);

        const auto saved = contentOf (file).toString();
        EXPECT_TRUE (saved.contains ("// b")) << saved;
        EXPECT_EQ (saved.length() - saved.removeCharacters ("\n").length(), 3) << saved;
        EXPECT_EQ (saved.retainCharacters ("\r").length(), juce::String (c.lineEnd) == "\r\n" ? 3 : 0) << saved;
    }

    page.clickButton (newButton);
    page.typeIntoScript ("// c");
    page.window->pressKey (juce::KeyPress::returnKey);
    page.clickButton (saveAsButton);
    const auto newFile = folder.getChildFile ("new.js");
    page.fixture.choose (newFile);
    EXPECT_FALSE (contentOf (newFile).toString().containsChar ('\r'));
    EXPECT_TRUE (contentOf (newFile).toString().contains ("// c\n"));
}

// A changed script is kept in the instrument's state (what a host stores
// with its project, and the standalone when it quits): after Close All has
// discarded it, with the status line naming nothing, the state brings it
// back marked, and Save asks before it writes the file the state named.
TEST (ScriptsPage, AChangedScriptComesBackFromTheStateAndSaveAsksWhereItGoes)
{
    if (! prepareDesktopForTestWindows())
        GTEST_SKIP() << "mouse input needs a display: run under Xvfb";

    ScriptPageFixture page;
    auto& dialog = page.dialog();
    const auto drawbars = page.folder.getFolder().getChildFile ("drawbars.js");
    drawbars.replaceWithText ("MRV.fromCC(7).toCC(11);\n");
    const auto stored = contentOf (drawbars);

    page.clickButton (openButton);
    page.fixture.choose (drawbars);
    page.typeIntoScript ("// louder");
    const auto typed = page.scripts().getCurrentScriptText();
    ASSERT_EQ (page.tabNames(), juce::StringArray ("drawbars *"));

    juce::MemoryBlock state;
    page.fixture.processor().getStateInformation (state);

    page.clickButton (closeAllButton);
    page.expectQuestionAbout ("drawbars");
    page.click (dialog.alternativeButton);
    EXPECT_EQ (page.scripts().getNumScriptTabs(), 0);
    EXPECT_EQ (page.view().getStatusLine().getText(), "") << "the discarded script is gone from it too";

    page.fixture.processor().setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (page.tabNames(), juce::StringArray ("drawbars *"));
    EXPECT_EQ (page.scripts().getCurrentScriptText(), typed);
    EXPECT_EQ (page.view().getCurrentDocument()->getAllContent(), typed);
    EXPECT_EQ (page.view().getStatusLine().getText(), drawbars.getFullPathName());
    uiTest::dispatchFor (500); // the Discard box fades out; the code editor lays out its lines
    EXPECT_TRUE (uiTest::writeSnapshot (page.editor(), "script_tab_restored").existsAsFile());

    // Save asks first; Cancel writes nothing.
    page.clickButton (saveButton);
    uiTest::dispatchFor (200);
    ASSERT_TRUE (dialog.isVisible());
    EXPECT_EQ (dialog.title, "SAVE SCRIPT?");
    EXPECT_TRUE (uiTest::writeSnapshot (page.editor(), "script_save_restored_question").existsAsFile());
    EXPECT_EQ (dialog.text, "The script <drawbars> came back with changes not saved. Save them to the file\n"
                                + drawbars.getFullPathName() + "?");
    page.click (dialog.cancelButton);
    EXPECT_EQ (contentOf (drawbars), stored);

    page.clickButton (saveButton);
    uiTest::dispatchFor (200);
    ASSERT_TRUE (dialog.isVisible());
    page.click (dialog.okButton);
    EXPECT_EQ (contentOf (drawbars), textWithNul (typed));
    EXPECT_EQ (page.tabNames(), juce::StringArray ("drawbars"));
}
