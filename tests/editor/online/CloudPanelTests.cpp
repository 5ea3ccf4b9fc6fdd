/*
 * Drives the editor's cloud panel end to end, mostly through CloudDriver. The driver presses the
 * editor's cloud buttons, fills the upload form, clicks the panel's icons and answers the dialog
 * with Return or Escape, while dispatchUntil serves the message thread until a condition holds or
 * patienceMs runs out. Some tests use a LiveService; others point setServiceBaseUrl at a
 * ScriptedServer or HeldReplyServer with chosen, slow, redirecting or hostile replies, and set
 * defaultServiceBaseUrl back at the end. Together they check sharing, listing, downloading and
 * deleting programs, MIDI maps and scripts, the device id that marks ownership, how long texts are
 * cut, and that slow or large replies leave the message thread free.
 */
#include "editor/EditorTestSupport.h"
#include "editor/online/CloudDeviceId.h"
#include "editor/online/CloudRequests.h"
#include "editor/online/OnlineTestSupport.h"
#include "editor/online/ServiceText.h"
#include "online/HttpFetch.h"
#include "support/ScratchFolder.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

using editorTest::EditorFixture;
using namespace onlineTest;

namespace
{
// The editor's cloud panel as the user drives it: buttons clicked through
// the framework, the dialog box answered with Return or Escape.
struct CloudDriver
{
    // Holds only a reference to the fixture, so editor(), panel() and dialog() always reach the
    // editor that is open now. panel() dereferences cloudManager, so a cloud button must be
    // pressed first.
    explicit CloudDriver (EditorFixture& editorFixture) : fixture (editorFixture) {}

    PluginProjectAudioProcessorEditor& editor() { return fixture.get(); }
    CloudManager& panel() { return *editor().cloudManager; }
    TylDialogWindow& dialog() { return *editor().dialog; }

    // Goes through the editor's control-click handler, the same path a layout button takes, with
    // 1.0 as the value.
    void press (const char* cloudButton) { editor().handleControlClick (cloudButton, 1.0); }

    // The panel shows at once; what needs the user lookup follows its answer.
    bool waitForFind()
    {
        // Returns false if the lookup is still pending after patienceMs. The message loop is
        // served meanwhile, so the reply can arrive and be handled.
        return dispatchUntil ([this]
                              { return ! panel().session.isWaitingForFind(); },
                              patienceMs);
    }

    // A press and release on the button, as the mouse makes them.
    static void click (juce::Component& button)
    {
        // Calls the button's mouseUp with an event placed on the button, then delivers pending
        // messages, so whatever the click posted has run when this returns.
        button.mouseUp (uiTest::mouseEventFor (button));
        deliverPendingMessages();
    }

    bool waitForDialog (const juce::String& title)
    {
        // Checks visibility as well as the title, because the dialog object outlives each message
        // and keeps its last title after closing.
        return dispatchUntil ([this, title]
                              { return dialog().isVisible() && dialog().title == title; },
                              patienceMs);
    }

    void answer (bool confirmed)
    {
        // Return confirms and Escape cancels. The key goes straight to the dialog's keyPressed
        // with no originating component.
        dialog().keyPressed (juce::KeyPress (confirmed ? juce::KeyPress::returnKey : juce::KeyPress::escapeKey), nullptr);
        deliverPendingMessages();
    }

    // The form filled in and sent; true once the service's answer is shown.
    bool upload (const juce::String& fileName, const juce::String& description = "Shared from the tests")
    {
        auto& form = panel().uploadForm;

        // Once the service holds a name for this installation the field is locked (checked at the
        // end of the first test), so the name is typed only while the field is enabled.
        if (form.userNameField.textField->isEnabled())
            form.userNameField.textField->setText ("Organist", juce::sendNotification);

        form.fileNameField.textField->setText (fileName, juce::sendNotification);
        form.descriptionField.textField->setText (description, juce::sendNotification);
        click (*form.sendButton);
        // Success and service-failure messages both carry the title "Cloud", so callers still
        // check the text. A local refusal titled "Error" makes this return false, and the dialog's
        // title and text go into the failure.
        const bool answered = waitForDialog ("Cloud");

        if (! answered)
            ADD_FAILURE() << "dialog: " << dialog().title << " / " << dialog().text;

        return answered;
    }

    // The list of the button's type, once it has arrived.
    bool openList (const char* downloadButton)
    {
        press (downloadButton);
        // tableVisible turns true only after the list reply has been handled, so when this returns
        // true the rows can be read.
        return dispatchUntil ([this]
                              { return panel().session.fileList.tableVisible; },
                              patienceMs);
    }

    // Until the panel, and a message over it, have faded in, as a snapshot
    // should show them.
    bool waitForFadeIn()
    {
        // Waits until the panel's alpha has reached 1 and the desktop animator has nothing
        // running.
        return dispatchUntil ([this]
                              { return panel().getAlpha() >= 1.0f && ! juce::Desktop::getInstance().getAnimator().isAnimating(); },
                              patienceMs);
    }

    void select (int row)
    {
        // Selects through the inner table so its selection callbacks run, then delivers messages
        // so the details and buttons have been updated.
        panel().downloadList.table.table.selectRow (row);
        deliverPendingMessages();
    }

    EditorFixture& fixture;
};

juce::String midiMapWithVolumeOn (int controller)
{
    // One map entry binds the volume slider to the given controller on channel 3. Two controllers,
    // 74 and 99, give two different map texts, so the change check for maps can see a difference.
    return "<MIDIMAP><PARAM ID=\"sld_Volume\" CC=\"" + juce::String (controller) + "\" Channel=\"3\" Min=\"0\" Max=\"127\"/></MIDIMAP>";
}

// The shared script, a single rule mapping CC 7 to CC 11.
constexpr const char* ccSevenScript = "MRV.fromCC(7).toCC(11);\n";
// A two-rule script; its directive count of 2 shows which script is compiled and running.
constexpr const char* twoRuleScript = "MRV.fromCC(1).toCC(2);\nMRV.fromCC(3).toCC(4);\n";
}

//==============================================================================
TEST (CloudPanel, SharesDownloadsAndDeletesProgramsMapsAndScripts)
{
    LiveService service;
    // Every request in this test goes to the live service, so nothing below can pass if it is not
    // listening.
    ASSERT_TRUE (service.isListening());
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    CloudDriver cloud (fixture);

    // What each file type shares, how the test changes it afterwards and how
    // it sees the download bring it back.
    struct FileKind
    {
        const char* name;
        const char* uploadButton;
        const char* downloadButton;
        const char* fileName;
        const char* uploadHeading;
        const char* listHeading;
        // prepare sets a known state before the upload, state returns it as text for comparisons,
        // and change alters it afterwards so that the download can be seen bringing the shared
        // state back.
        std::function<void()> prepare;
        std::function<juce::String()> state;
        std::function<void()> change;
    };

    // A program's state is read through one parameter, the volume, as text.
    const auto volume = [&fixture] { return juce::String (fixture.parameterValue ("sld_Volume")); };
    auto& scripts = *processor.jsProcessor;
    juce::String scriptStateAfterUpload;

    const FileKind kinds[] = {
        { "program", "btn_Cloud_Program_Upload", "btn_Cloud_Program_Download", "My Gospel Sound",
          "UPLOAD A PROGRAM TO THE CLOUD", "PROGRAMS IN THE CLOUD",
          [] {},
          volume,
          [&fixture]
          { fixture.processorSide().set ("sld_Volume", 0.123f); } },
        { "map", "btn_Cloud_MidiMap_Upload", "btn_Cloud_MidiMap_Download", "Drawbar Pedal Map",
          "UPLOAD A MIDI MAP TO THE CLOUD", "MIDI MAPS IN THE CLOUD",
          [&processor]
          { processor.midiMapManager->loadFromXmlText (midiMapWithVolumeOn (74)); },
          [&processor]
          { return processor.midiMapManager->createXmlText(); },
          [&processor]
          { processor.midiMapManager->loadFromXmlText (midiMapWithVolumeOn (99)); } },
        { "script", "btn_Cloud_MidiProcessor_Upload", "btn_Cloud_MidiProcessor_Download", "CC Seven",
          "UPLOAD A SCRIPT TO THE CLOUD", "SCRIPTS IN THE CLOUD",
          [&scripts]
          { scripts.setScriptText (ccSevenScript); },
          [&scripts]
          { return scripts.getCurrentScriptText(); },
          // Another script runs; the downloaded one must only be placed.
          [&scripts]
          { scripts.setScriptText (twoRuleScript); ASSERT_TRUE (scripts.compileAndRun()); } },
    };

    // Each pass runs one kind through the whole cycle: upload, local change, list, refused and
    // accepted download, then delete, which empties that kind's list again.
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        kind.prepare();
        // Captured after prepare and before the upload; the download must reproduce exactly this.
        const auto shared = kind.state();

        cloud.press (kind.uploadButton);
        ASSERT_NE (editor.cloudManager, nullptr);
        EXPECT_TRUE (cloud.panel().isVisible());
        EXPECT_TRUE (cloud.panel().uploadForm.isVisible());
        EXPECT_FALSE (cloud.panel().downloadList.isVisible());
        // The form shows at once; waiting for the user lookup lets its answer arrive before the
        // form is filled.
        ASSERT_TRUE (cloud.waitForFind());
        EXPECT_FALSE (cloud.dialog().isVisible()) << "the service answered the user lookup";

        // The form says what it uploads, and the lengths it needs before anything is sent.
        EXPECT_EQ (cloud.panel().uploadForm.heading.getText(), kind.uploadHeading);
        EXPECT_TRUE (cloud.panel().uploadForm.rules.isVisible());
        EXPECT_TRUE (cloud.panel().uploadForm.rules.getText().contains ("Description: at least 10 characters"));

        // The program kind is first sent under the proposed name, the current factory program's.
        // The send is refused locally with an Error dialog, and nothing reaches the service.
        if (juce::String (kind.name) == "program")
        {
            // The current program is a factory program: refused by name, case and all.
            const auto proposed = cloud.panel().uploadForm.fileNameField.getText();
            EXPECT_EQ (proposed, processor.programBank->getCurrentProgramName());
            cloud.panel().uploadForm.userNameField.textField->setText ("Organist", juce::sendNotification);
            cloud.panel().uploadForm.descriptionField.textField->setText ("Shared from the tests", juce::sendNotification);
            CloudDriver::click (*cloud.panel().uploadForm.sendButton);
            EXPECT_EQ (cloud.dialog().title, "Error");
            EXPECT_EQ (cloud.dialog().text, "Please don't upload Factory Programs. Make your own programs and give them a new name.");
        }
        else
        {
            // Maps are proposed no name; a script tab without a file neither.
            EXPECT_EQ (cloud.panel().uploadForm.fileNameField.getText(), "");
        }

        // The real upload under the kind's own file name. Confirming the message closes the dialog
        // and fades the panel out.
        ASSERT_TRUE (cloud.upload (kind.fileName));
        EXPECT_TRUE (cloud.dialog().text.contains ("is now shared")) << cloud.dialog().text;
        cloud.answer (true);
        EXPECT_FALSE (cloud.panel().isVisible()) << "closing the message fades the panel out";

        if (juce::String (kind.name) == "script")
            scriptStateAfterUpload = shared;

        kind.change();
        // change must really alter the state, or the download checks below would pass without a
        // download doing anything.
        ASSERT_NE (kind.state(), shared);

        // The list: the user's own file, its delete button, and no device id anywhere.
        ASSERT_TRUE (cloud.openList (kind.downloadButton));
        auto& list = cloud.panel().downloadList;
        EXPECT_EQ (list.heading.getText(), kind.listHeading);
        // Exactly one row, this pass's own file: column 1 holds its file name and column 2 the
        // uploader's name.
        ASSERT_EQ (list.table.table.getNumRows(), 1);
        EXPECT_EQ (list.table.onCellText (1, 0), kind.fileName);
        EXPECT_EQ (list.table.onCellText (2, 0), "Organist");
        // With no row selected there is nothing to download, so the button is hidden and the
        // details ask for a selection.
        EXPECT_FALSE (list.downloadButton->isVisible());
        EXPECT_EQ (list.details.getText(), "Select a file to download.");

        cloud.select (0);
        EXPECT_TRUE (list.downloadButton->isVisible());
        EXPECT_TRUE (list.deleteButton->isVisible());
        EXPECT_TRUE (list.details.getText().startsWith (juce::String ("File Name: ") + kind.fileName));
        // The details must not include this installation's device id. The id is sent with requests
        // but is never shown.
        EXPECT_FALSE (list.details.getText().contains (editor.getCloudDeviceId()));

        // Refused download first: nothing changes.
        CloudDriver::click (*list.downloadButton);
        ASSERT_TRUE (cloud.waitForDialog ("Download?"));
        cloud.answer (false);
        // Escape on the Download? question leaves the state as the change made it.
        EXPECT_NE (kind.state(), shared);

        CloudDriver::click (*list.downloadButton);
        ASSERT_TRUE (cloud.waitForDialog ("Download?"));
        cloud.answer (true);
        // Once confirmed, the file is applied and the panel closes, after which the state must
        // equal what was shared.
        EXPECT_TRUE (dispatchUntil ([&cloud]
                                    { return ! cloud.panel().isVisible(); },
                                    patienceMs));

        if (juce::String (kind.name) == "script")
        {
            // Placed in a tab of its own, not run: the other script's two rules stay.
            EXPECT_EQ (kind.state(), shared);
            EXPECT_EQ (scripts.getDirectives().size(), 2u);
        }
        else
        {
            EXPECT_EQ (kind.state(), shared);
        }

        // Deleted by its owner: the list comes back empty.
        ASSERT_TRUE (cloud.openList (kind.downloadButton));
        cloud.select (0);
        CloudDriver::click (*cloud.panel().downloadList.deleteButton);
        ASSERT_TRUE (cloud.waitForDialog ("Delete?"));
        // The question quotes the file name in full, between double quotes.
        EXPECT_EQ (cloud.dialog().text, "Are you sure you want to delete \"" + juce::String (kind.fileName) + "\" from the Cloud?");
        cloud.answer (true);
        ASSERT_TRUE (cloud.waitForDialog ("Cloud"));
        EXPECT_TRUE (cloud.dialog().text.contains ("deleted")) << cloud.dialog().text;
        cloud.answer (true);
        // Closing the "deleted" message fetches the list again; it must come back with no rows.
        ASSERT_TRUE (dispatchUntil ([&cloud]
                                    { return cloud.panel().session.fileList.tableVisible; },
                                    patienceMs));
        EXPECT_EQ (cloud.panel().downloadList.table.table.getNumRows(), 0);
    }

    // The service keeps the name for this installation: offered, locked.
    cloud.press ("btn_Cloud_MidiMap_Upload");
    ASSERT_TRUE (cloud.waitForFind());
    // After an upload the service keeps the uploader's name for this device id, so the form fills
    // it in and makes it read-only.
    EXPECT_EQ (cloud.panel().uploadForm.userNameField.getText(), "Organist");
    EXPECT_FALSE (cloud.panel().uploadForm.userNameField.isEnabled());
    EXPECT_TRUE (cloud.panel().uploadForm.userNameField.textField->isReadOnly());

    // A second cloud button replaces the panel.
    juce::Component::SafePointer<CloudManager> first (editor.cloudManager.get());
    cloud.press ("btn_Cloud_Program_Download");
    EXPECT_EQ (first, nullptr);
    EXPECT_TRUE (editor.cloudManager->downloadList.isVisible());
}

// A downloaded program sounds without being in the bank: the main page names
// it as the list did, and Write offers that name, never the name of the
// program it replaced.
TEST (CloudPanel, ADownloadedProgramIsNamedOnTheMainPageAndOfferedToWrite)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    CloudDriver cloud (fixture);
    const int count = processor.programBank->getPrograms().size();

    // Program index 4 is current, so the uploaded program is that one's sound.
    processor.setCurrentProgram (4);
    cloud.press ("btn_Cloud_Program_Upload");
    ASSERT_TRUE (cloud.upload ("Cloud Jazz Sound"));
    cloud.answer (true);

    // Another program plays when the download comes.
    editor.handleControlClick ("cmb_SelectProgram", 8.0);
    deliverPendingMessages();
    const auto replaced = processor.getProgramName (7);
    // Program 7's volume before the download, compared at the end to show that the download did
    // not write into that stored program.
    const float replacedVolume = fixture.parameterValue ("sld_Volume");
    ASSERT_EQ (editor.programPage->programCombo->getText(), replaced);

    ASSERT_TRUE (cloud.openList ("btn_Cloud_Program_Download"));
    cloud.select (0);
    CloudDriver::click (*cloud.panel().downloadList.downloadButton);
    ASSERT_TRUE (cloud.waitForDialog ("Download?"));
    cloud.answer (true);
    // Waits for the selector to show the downloaded name, then delivers messages once more so that
    // any update posted after it has run too.
    ASSERT_TRUE (dispatchUntil ([&editor]
                                { return editor.programPage->programCombo->getText() == "Cloud Jazz Sound"; },
                                patienceMs));
    deliverPendingMessages();

    EXPECT_EQ (editor.programPage->programCombo->getText(), "Cloud Jazz Sound");
    // The selector shows the downloaded name with ID 0, no item selected, and the processor's
    // current program index stays 7.
    EXPECT_EQ (editor.programPage->programCombo->selectedId, 0) << "no stored program is chosen";
    EXPECT_EQ (processor.getCurrentProgram(), 7) << "the bank is not touched";

    // The lists rebuilt (a program edited), or the window closed and opened
    // again: still named so.
    editor.programPage->programCellEdited (3, 2, "edited meanwhile");
    deliverPendingMessages();
    EXPECT_EQ (editor.programPage->programCombo->getText(), "Cloud Jazz Sound");

    // openEditor on an open fixture makes a new editor, which must show the same downloaded name.
    auto& reopened = fixture.openEditor();
    deliverPendingMessages();
    EXPECT_EQ (reopened.programPage->programCombo->getText(), "Cloud Jazz Sound");

    // Write offers the name. The replaced program's name asks first, as it
    // is not the sound's own.
    reopened.handleControlClick ("btn_Write", 0.0);
    // Write proposes the downloaded sound's name in the entry popup.
    EXPECT_EQ (reopened.entryPopup->getTextField().getText(), "Cloud Jazz Sound");
    reopened.programPage->saveProgramAs (replaced);
    EXPECT_EQ (reopened.dialog->title, "OVERWRITE PROGRAM?");
    // Saving under the replaced program's name asks before overwriting; Escape declines, so
    // nothing is written.
    cloud.answer (false);

    reopened.handleControlClick ("btn_Write", 0.0);
    // Accepting the proposed name appends a program at index count. It becomes current, and the
    // selector's ID is count + 1.
    reopened.entryPopup->acceptEntry();
    deliverPendingMessages();
    ASSERT_EQ (processor.programBank->getPrograms().size(), count + 1);
    EXPECT_EQ (processor.getProgramName (count), "Cloud Jazz Sound");
    EXPECT_EQ (processor.getCurrentProgram(), count);
    EXPECT_EQ (reopened.programPage->programCombo->selectedId, count + 1);

    // The replaced program kept its stored sound.
    processor.setCurrentProgram (7);
    deliverPendingMessages();
    // The replaced program still holds its stored volume, so the downloaded sound never went into
    // slot 7.
    EXPECT_EQ (fixture.parameterValue ("sld_Volume"), replacedVolume);
    EXPECT_EQ (reopened.programPage->programCombo->getText(), replaced);
}

TEST (CloudPanel, AnotherInstallationSeesNoDeleteAndCannotDelete)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    CloudDriver cloud (fixture);

    const auto ownerId = editor.getCloudDeviceId();
    EXPECT_TRUE (CloudDeviceId::isWellFormed (ownerId));
    // Reading the id twice gives the same value, so the first call stored it in the settings.
    EXPECT_EQ (editor.getCloudDeviceId(), ownerId) << "made once, then kept";

    cloud.press ("btn_Cloud_MidiMap_Upload");
    ASSERT_TRUE (cloud.upload ("Owners Map"));
    cloud.answer (true);

    // The same settings now belong to another installation.
    fixture.processor().setGlobalSetting (CloudDeviceId::settingKey, CloudDeviceId::create());
    ASSERT_NE (editor.getCloudDeviceId(), ownerId);

    ASSERT_TRUE (cloud.openList ("btn_Cloud_MidiMap_Download"));
    cloud.select (0);
    auto& fileList = cloud.panel().session.fileList;
    ASSERT_EQ (fileList.entries.size(), 1u);
    EXPECT_NE (fileList.entries.front().DeviceID, ownerId);
    EXPECT_TRUE (cloud.panel().downloadList.downloadButton->isVisible());
    // The entry's owner id is not the current id, so download is offered but delete is not.
    EXPECT_FALSE (cloud.panel().downloadList.deleteButton->isVisible());

    // Asked anyway, the service refuses; the file stays.
    cloud.panel().session.deleteFile (fileList.entries.front().ID);
    ASSERT_TRUE (dispatchUntil ([&cloud]
                                { return ! cloud.panel().session.isDeleting(); },
                                patienceMs));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_FALSE (cloud.dialog().isVisible());
    // No message appears for the refusal, and a plain GET of the owner's list still names the map.
    EXPECT_TRUE (cloudHttpGet (cloudListAddress (cloudMidiCcMap, ownerId)).contains ("Owners Map"));
}

TEST (CloudPanel, ServiceDownShowsTheFailureTextsAndClosesThePanel)
{
    EditorFixture fixture;
    fixture.openEditor();
    CloudDriver cloud (fixture);
    // A base URL where nothing listens, so every request fails.
    setServiceBaseUrl (closedAddress());

    Stopwatch elapsed;
    cloud.press ("btn_Cloud_Program_Upload");
    EXPECT_TRUE (cloud.panel().isVisible());
    ASSERT_TRUE (cloud.waitForDialog ("Cloud"));
    EXPECT_EQ (cloud.dialog().type, 0);
    EXPECT_EQ (cloud.dialog().title, "Cloud");
    EXPECT_EQ (cloud.dialog().text, "The Cloud service is temporarily unavailable.\nPlease retry later.");
    cloud.answer (true);
    // Closing the failure message also hides the panel.
    EXPECT_FALSE (cloud.panel().isVisible());

    // The list's own message replaces the first one; closing it closes the panel.
    cloud.press ("btn_Cloud_MidiProcessor_Download");
    ASSERT_TRUE (dispatchUntil ([&cloud]
                                { return cloud.dialog().title == "Error"; },
                                patienceMs));
    EXPECT_EQ (cloud.dialog().text,
               "The Cloud service is temporarily unavailable or there are no files of this type to download yet.\nPlease retry later.");
    cloud.answer (true);
    EXPECT_FALSE (cloud.panel().isVisible());
    printMeasured ("both failures told after", "serviceDownToldMs", elapsed.elapsedMs());

    // A panel deleted while its list request waits receives nothing later
    // (here the refusal would bring the list's error message).
    HeldReplyServer slow (ScriptedServer::httpResponse (500, "Internal error"), "a=list");
    setServiceBaseUrl (slow.getBaseUrl());
    // Counts detached request threads first, so the later wait can tell when this test's request
    // has ended.
    const int windingDownBefore = RequestThread::countDetachedRunning();
    cloud.press ("btn_Cloud_MidiMap_Download");
    ASSERT_TRUE (cloud.waitForDialog ("Cloud")); // the lookup failed
    // The list request has reached the server and is being held.
    ASSERT_TRUE (slow.waitForRequest ("a=list"));
    juce::Component::SafePointer<CloudManager> waiting (fixture.get().cloudManager.get());
    // The panel is deleted while its request is held, and the SafePointer confirms it is gone.
    fixture.get().cloudManager.reset();
    EXPECT_EQ (waiting, nullptr);

    // The request has ended, and whatever it brought has reached the window.
    slow.release();
    // After the release, the detached thread count falls back to its earlier value, which shows
    // that the held request has finished.
    ASSERT_TRUE (dispatchUntil ([windingDownBefore]
                                { return RequestThread::countDetachedRunning() <= windingDownBefore; },
                                patienceMs));
    ASSERT_TRUE (deliverPendingMessages());
    // A 500 on the list would bring an Error dialog to a live panel; the deleted panel shows none.
    EXPECT_NE (cloud.dialog().title, "Error");

    setServiceBaseUrl (defaultServiceBaseUrl);
}

TEST (CloudPanel, ScriptsWithErrorsAreNotOffered)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    CloudDriver cloud (fixture);

    // Sets a script with a syntax error as the current text.
    fixture.processor().jsProcessor->setScriptText ("MRV.fromCC(7).toCC(;\n");
    cloud.press ("btn_Cloud_MidiProcessor_Upload");

    EXPECT_EQ (cloud.dialog().type, TylDialogWindow::error);
    EXPECT_EQ (cloud.dialog().title, "SCRIPT ERROR");
    EXPECT_EQ (cloud.dialog().text, "The code you're trying to upload contains errors. Please check that your code runs without errors then try again.");
    ASSERT_NE (editor.cloudManager, nullptr);
    // The upload is refused before the form shows: the cloud manager exists but stays hidden
    // behind the error.
    EXPECT_FALSE (editor.cloudManager->isVisible());
}

TEST (CloudPanel, DownloadedFilesAreCheckedWholeBeforeAnythingChanges)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    auto& scripts = *processor.jsProcessor;

    // Program 0 as XML, used whole as good input and in pieces or under the wrong type as bad
    // input.
    const auto programText = processor.programBank->getProgramAsXml (0);

    // Volume 0.321 and the current map and script texts; every refused case must leave all three
    // as they are.
    fixture.processorSide().set ("sld_Volume", 0.321f);
    const auto mapBefore = processor.midiMapManager->createXmlText();
    const auto scriptBefore = scripts.getCurrentScriptText();

    struct Case { const char* why; int type; juce::String data; const char* error; };
    // Each case pairs a file type with data that fails one check, and a word that the error text
    // must contain.
    const Case refused[] = {
        { "not Base64",               cloudProgram,   "@@@ not base64 @@@",                                  "Program" },
        { "a bank's root, no program", cloudProgram,  encodeCloudData ("<MRVII><Nothing/></MRVII>"),         "Program" },
        { "another document",         cloudProgram,   encodeCloudData ("<MIDIMAP/>"),                        "Program" },
        { "cut off",                  cloudProgram,   encodeCloudData (programText.substring (0, 300)),      "Program" },
        { "a program as a map",       cloudMidiCcMap, encodeCloudData (programText),                         "MIDI Map" },
        { "not Base64",               cloudMidiCcMap, "%%%",                                                 "MIDI Map" },
        { "not Base64",               cloudScript,    "%%%",                                                 "Script" },
    };

    for (const auto& c : refused)
    {
        SCOPED_TRACE (juce::String (c.why) + " / " + c.error);
        // Closing the dialog and clearing its title each time makes sure the LOAD ERROR seen below
        // comes from this case.
        editor.dialog->close();
        editor.dialog->title = {};

        // read decodes the data for the given type; the apply call is then chosen by the case's
        // type.
        const auto file = CloudDownload::read (c.type, c.data);

        if (c.type == cloudProgram)
            editor.applyDownloadedProgram (file);
        else if (c.type == cloudMidiCcMap)
            editor.applyDownloadedMidiMap (file);
        else
            editor.applyDownloadedScript (file);

        EXPECT_EQ (editor.dialog->title, "LOAD ERROR");
        EXPECT_TRUE (editor.dialog->text.contains (c.error)) << editor.dialog->text;
        EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 0.321f);
        EXPECT_EQ (processor.midiMapManager->createXmlText(), mapBefore);
        EXPECT_EQ (scripts.getCurrentScriptText(), scriptBefore);
    }

    // Empty data or another type is not the handler's: nothing, not even a message.
    editor.dialog->close();
    // Empty data, or a file read as another type than the handler's, is ignored without any
    // message.
    editor.applyDownloadedProgram (CloudDownload::read (cloudProgram, {}));
    editor.applyDownloadedProgram (CloudDownload::read (cloudScript, encodeCloudData (programText)));
    editor.applyDownloadedScript (CloudDownload::read (cloudProgram, encodeCloudData (ccSevenScript)));
    EXPECT_FALSE (editor.dialog->isVisible());
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 0.321f);

    // A whole program becomes the sound.
    editor.applyDownloadedProgram (CloudDownload::read (cloudProgram, encodeCloudData (programText)));
    EXPECT_NE (fixture.parameterValue ("sld_Volume"), 0.321f);
}

// A hostile server's program whose name holds an entity as often as a
// download of the reply cap holds (the framework's reader spent about 12 s
// on it, on the message thread). It is decoded and read on the download's
// thread: the window serves its messages meanwhile, then the program becomes
// the sound.
TEST (CloudPanel, AHostileProgramIsReadOffTheMessageThread)
{
    // Base64 turns every 3 bytes into 4, so cap / 4 * 3 is the decoded size a capped reply can
    // carry. 256 bytes are kept for the markup around the name, and each "x&lt;" takes 5 bytes.
    const int entities = (int) ((HttpFetch::defaultMaximumReplyBytes / 4 * 3 - 256) / 5);
    const auto programText = "<MRVII><Program ID=\"0\" Name=\"" + juce::String::repeatedString ("x&lt;", entities)
                             + "\" Description=\"\" Favorite=\"0\" ProgramChange=\"-1\">"
                               "<Parameter ID=\"sld_Volume\" Value=\"0.25\"/></Program></MRVII>";
    const auto data = encodeCloudData (programText);
    ASSERT_LE (data.getNumBytesAsUTF8(), HttpFetch::defaultMaximumReplyBytes) << "within the cap: the reply is read";

    // Answers the user lookup, a one-entry list owned elsewhere, and the download with the hostile
    // data; anything else gets 404.
    ScriptedServer hostile ([&data] (const juce::String& requestLine) -> juce::String
                            {
        if (requestLine.contains ("a=find"))
            return ScriptedServer::httpResponse (200, "Organist");

        if (requestLine.contains ("a=list"))
            return ScriptedServer::httpResponse (200, "<FILELIST><FILE ID=\"9\" FileName=\"Hostile Sound\" UserName=\"Mallory\" "
                                                      "DeviceID=\"elsewhere\" Date=\"1/2/2025\"/></FILELIST>");

        if (requestLine.contains ("a=load"))
            return ScriptedServer::httpResponse (200, data);

        return ScriptedServer::httpResponse (404, "Not here"); });

    setServiceBaseUrl (hostile.getBaseUrl());
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    CloudDriver cloud (fixture);
    // The volume before the download; the hostile program sets it to 0.25.
    fixture.processorSide().set ("sld_Volume", 0.75f);

    ASSERT_TRUE (cloud.openList ("btn_Cloud_Program_Download"));
    cloud.select (0);

    // Only the download is as large as this.
    ReadGate gate (ReadGate::Reader::xmlTree, (size_t) programText.getNumBytesAsUTF8());
    CloudDriver::click (*cloud.panel().downloadList.downloadButton);
    ASSERT_TRUE (cloud.waitForDialog ("Download?"));
    cloud.answer (true);

    // The download has been decoded and its read has started, and it is now held at the gate.
    ASSERT_TRUE (dispatchUntil ([]
                                { return ReadGate::begun >= 1; },
                                patienceMs))
        << "the program was never read";
    constexpr int messagesWhileHeld = 50;
    // While the read is held, a chain of 50 messages must all be served, which could not happen if
    // the read held the message thread; the volume is still 0.75.
    EXPECT_EQ (serveMessageChain (messagesWhileHeld), messagesWhileHeld);
    EXPECT_FLOAT_EQ (fixture.parameterValue ("sld_Volume"), 0.75f) << "the program was still being read";

    {
        // Records the longest pause between message-thread turns while the program is applied.
        MessageThreadWatch window;
        ReadGate::release();
        ASSERT_TRUE (dispatchUntil ([&fixture]
                                    { return std::abs (fixture.parameterValue ("sld_Volume") - 0.25f) < 1.0e-6f; },
                                    patienceMs));
        dispatchFor (100);
        printLongestGap ("hostile program download", "hostileProgramLongestGapMs", window.longestGapMs());
    }

    // Exactly one read of this size, none of them on the message thread, and the selector shows
    // the list's name.
    EXPECT_EQ (ReadGate::onMessageThread, 0) << "the program was read on the message thread";
    EXPECT_EQ (ReadGate::begun, 1);
    EXPECT_EQ (editor.programPage->programCombo->getText(), "Hostile Sound");
    setServiceBaseUrl (defaultServiceBaseUrl);
}

TEST (CloudPanel, SnapshotsOfTheUploadFormAndTheDownloadList)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());

    // Two files of another installation and one of this one.
    CloudSession stranger (CloudDeviceId::create());
    stranger.showUploadForm (cloudProgram, {}, encodeCloudData ("<MRVII/>"));
    ASSERT_TRUE (stranger.upload ("JazzCat", "Smoky Club Ballad", "Soft upper, walking pedal"));
    ASSERT_TRUE (dispatchUntil ([&stranger]
                                { return ! stranger.isUploading(); },
                                patienceMs));
    stranger.showUploadForm (cloudProgram, {}, encodeCloudData ("<MRVII/>"));
    ASSERT_TRUE (stranger.upload ("JazzCat", "Full Organ Finale", "Everything out, fast rotor"));
    ASSERT_TRUE (dispatchUntil ([&stranger]
                                { return ! stranger.isUploading(); },
                                patienceMs));

    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    CloudDriver cloud (fixture);

    cloud.press ("btn_Cloud_Program_Upload");
    auto& form = cloud.panel().uploadForm;
    form.userNameField.textField->setText ("Organist", juce::sendNotification);
    form.descriptionField.textField->setText ("Gospel shout with fast rotor", juce::sendNotification);
    ASSERT_TRUE (cloud.waitForFadeIn());
    const auto formShot = uiTest::writeSnapshot (editor, "cloud_upload_form");
    EXPECT_TRUE (formShot.existsAsFile());
    // Once faded in, the form's area shows more than two colours.
    EXPECT_GT (uiTest::countColours (editor.createComponentSnapshot (form.getBounds())), 2);

    form.fileNameField.textField->setText ("Sunday Shout", juce::sendNotification);
    ASSERT_TRUE (cloud.upload ("Sunday Shout", "Gospel shout with fast rotor"));
    cloud.answer (true);

    ASSERT_TRUE (cloud.openList ("btn_Cloud_Program_Download"));
    // Three rows: the stranger's two and this editor's one.
    ASSERT_EQ (cloud.panel().downloadList.table.table.getNumRows(), 3);

    for (int row = 0; row < 3; ++row)
    {
        cloud.select (row);
        const bool own = cloud.panel().downloadList.table.onCellText (2, row) == "Organist";
        // The delete button shows only on rows whose uploader is the name this editor uploaded
        // under.
        EXPECT_EQ (cloud.panel().downloadList.deleteButton->isVisible(), own) << row;
    }

    cloud.select (0);
    ASSERT_TRUE (cloud.waitForFadeIn());
    EXPECT_TRUE (uiTest::writeSnapshot (editor, "cloud_download_list").existsAsFile());

    // Before the list arrives: the waiting text on black.
    ScriptedServer silent ({}, 0, true);
    setServiceBaseUrl (silent.getBaseUrl());
    cloud.panel().session.fileList.loadList (cloudProgram);
    EXPECT_FALSE (cloud.panel().downloadList.table.isVisible());
    uiTest::writeSnapshot (cloud.panel().downloadList, "cloud_download_list_waiting");
    // The panel is reset before the silent server and the URL change go out of scope.
    editor.cloudManager.reset();
    setServiceBaseUrl (defaultServiceBaseUrl);
}

TEST (CloudPanel, ASlowServerNeverHoldsTheWindowAndClosingThePanelEndsItsRequest)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    auto& processor = fixture.processor();
    CloudDriver cloud (fixture);

    // The editor's own update check is over before the service turns slow.
    ASSERT_TRUE (dispatchUntil ([&editor]
                                { return editor.updateCheckState >= 0; },
                                patienceMs));

    cloud.press ("btn_Cloud_MidiMap_Upload");
    ASSERT_TRUE (cloud.upload ("Slow Lane Map"));
    cloud.answer (true);
    ASSERT_TRUE (cloud.openList ("btn_Cloud_MidiMap_Download"));
    cloud.select (0);
    const auto mapBefore = processor.midiMapManager->createXmlText();

    // From here the service answers at 1000 bytes a second: a reply that
    // would take well over a minute, and never slow enough for the stream's
    // own stall limit, however late a loaded machine sends each piece.
    ScriptedServer trickling (ScriptedServer::longBody(), 0, false, 1000);
    setServiceBaseUrl (trickling.getBaseUrl());

    // Measures the longest pause on the message thread from the download click until the download
    // is given up.
    MessageThreadWatch window;
    Stopwatch elapsed;
    CloudDriver::click (*cloud.panel().downloadList.downloadButton);
    ASSERT_TRUE (cloud.waitForDialog ("Download?"));
    cloud.answer (true);

    // The window's thread serves its messages while the download trickles in.
    ASSERT_TRUE (dispatchUntil ([&trickling]
                                { return trickling.requestLines().size() == 1; },
                                patienceMs));
    // The single request so far is the download.
    EXPECT_TRUE (trickling.requestLines()[0].contains ("a=load"));
    // 50 chained messages are served while the download is still running.
    EXPECT_EQ (serveMessageChain (50), 50);
    EXPECT_TRUE (cloud.panel().session.isDownloading()) << "the download was still under way meanwhile";

    // A reply that never ends is given up; nothing changes.
    ASSERT_TRUE (dispatchUntil ([&cloud]
                                { return cloud.dialog().isVisible() && cloud.dialog().text == CloudSession::downloadFailedText; },
                                patienceMs));
    printMeasured ("the trickling download was given up after", "downloadGivenUpMs", elapsed.elapsedMs());
    printMeasured ("the window's longest wait meanwhile", "downloadLongestGapMs", window.longestGapMs());
    EXPECT_EQ (processor.midiMapManager->createXmlText(), mapBefore);

    // The download hung up (the server's next bytes found no one).
    ASSERT_TRUE (dispatchUntil ([&trickling]
                                { return trickling.connectionsEnded() == 1; },
                                patienceMs));

    // Closing the message asks for the list again, through the same server;
    // closing the panel while that trickles in ends it.
    cloud.answer (true);
    // The second request is the list, and it is still loading, with its connection open.
    ASSERT_TRUE (dispatchUntil ([&trickling]
                                { return trickling.requestLines().size() == 2; },
                                patienceMs));
    EXPECT_TRUE (trickling.requestLines()[1].contains ("a=list"));
    ASSERT_TRUE (cloud.panel().session.fileList.isLoading());
    ASSERT_EQ (trickling.connectionsEnded(), 1) << "the list still trickles in";
    // Counted before closing, so the wait below can tell when the cancelled list request has
    // ended.
    const int windingDownBefore = RequestThread::countDetachedRunning();

    Stopwatch closing;
    // Timed to show that closing does not wait for the request to finish.
    CloudDriver::click (*cloud.panel().downloadList.closeButton);
    printMeasured ("closing the panel took", "panelClosingMs", closing.elapsedMs());
    EXPECT_FALSE (cloud.panel().isVisible());
    // A second connection ends, so closing the panel cut off the trickling list request.
    EXPECT_TRUE (dispatchUntil ([&trickling]
                                { return trickling.connectionsEnded() == 2; },
                                patienceMs))
        << "the list's connection stayed open after the panel closed";
    printMeasured ("the list's connection ended after the panel closed", "listEndedAfterCloseMs", closing.elapsedMs());
    EXPECT_TRUE (dispatchUntil ([windingDownBefore]
                                { return RequestThread::countDetachedRunning() <= windingDownBefore; },
                                patienceMs));

    // Whatever the cancelled request brought has reached the window by now.
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_FALSE (cloud.panel().isVisible());
    EXPECT_FALSE (cloud.dialog().isVisible()) << "nothing of the cancelled request shows: " << cloud.dialog().title << " / " << cloud.dialog().text;

    setServiceBaseUrl (defaultServiceBaseUrl);
}

TEST (CloudPanel, RedirectsAreFailuresAndTheDeviceIdGoesNowhereElse)
{
    EditorFixture fixture;
    fixture.openEditor();
    CloudDriver cloud (fixture);

    // Where a redirect would lead: another web address, and an FTP login.
    ScriptedServer elsewhere (ScriptedServer::httpResponse (200, "Organist"));
    ScriptedServer ftpSide (juce::String ("220 Welcome\r\n"));
    const auto ftpAddress = ftpSide.getBaseUrl().replace ("http://", "ftp://");

    for (const auto& target : { elsewhere.getBaseUrl() + "collect.asp", ftpAddress })
    {
        SCOPED_TRACE (target);
        // Answers every request with a redirect to the current target.
        ScriptedServer redirecting (ScriptedServer::redirectTo (target));
        setServiceBaseUrl (redirecting.getBaseUrl());

        // The lookup fails ("Cloud"), then the list ("Error"): both carry the device id.
        cloud.press ("btn_Cloud_Program_Download");
        // Because no redirect is followed, the lookup and the list both fail, and the list's Error
        // dialog is shown last.
        ASSERT_TRUE (cloud.waitForDialog ("Error"));
        EXPECT_EQ (cloud.dialog().text, CloudFileList::listFailedText);
        cloud.answer (true);

        // The lookup, then the list and perhaps the lookup asked again while
        // the message showed, in either order (the editor's update check may
        // come by too).
        juce::StringArray lines;

        // Keeps only the panel's requests, those to cloud.asp, which filters out the update check.
        for (const auto& line : redirecting.requestLines())
            if (line.contains ("cloud.asp"))
                lines.add (line);

        ASSERT_GE (lines.size(), 2);
        EXPECT_TRUE (lines[0].contains ("a=find"));
        EXPECT_TRUE (lines.joinIntoString ("\n").contains ("a=list"));

        for (const auto& line : lines)
            EXPECT_TRUE (line.contains ("did=")) << line;
    }

    dispatchFor (200);
    // After 200 ms of dispatching neither target has had a request, so no redirect was followed.
    EXPECT_TRUE (elsewhere.requestLines().isEmpty());
    EXPECT_TRUE (ftpSide.requestLines().isEmpty());

    setServiceBaseUrl (defaultServiceBaseUrl);
}

TEST (CloudPanel, AnEmptyListSaysNoFilesAreSharedYet)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    CloudDriver cloud (fixture);

    ASSERT_TRUE (cloud.openList ("btn_Cloud_MidiMap_Download"));
    auto& list = cloud.panel().downloadList;
    EXPECT_EQ (list.table.table.getNumRows(), 0);
    // An empty list shows its note and no failure dialog.
    EXPECT_TRUE (list.emptyListNote.isVisible());
    EXPECT_EQ (list.emptyListNote.getText(), "No files shared yet");
    EXPECT_FALSE (cloud.dialog().isVisible()) << "an empty list is no failure";

    ASSERT_TRUE (cloud.waitForFadeIn());
    EXPECT_TRUE (uiTest::writeSnapshot (editor, "cloud_download_list_empty").existsAsFile());
    // White letters over the table's dark rows.
    const auto noteArea = editor.createComponentSnapshot (editor.getLocalArea (&list.emptyListNote, list.emptyListNote.getLocalBounds()));
    int whitePixels = 0;

    for (int y = 0; y < noteArea.getHeight(); ++y)
        for (int x = 0; x < noteArea.getWidth(); ++x)
            whitePixels += noteArea.getPixelAt (x, y).getBrightness() > 0.9f ? 1 : 0;

    EXPECT_GT (whitePixels, 100) << "the note is drawn";

    // Once a file is shared the note goes; a reply that is no file list says nothing of files.
    cloud.press ("btn_Cloud_MidiMap_Upload");
    ASSERT_TRUE (cloud.upload ("First Shared Map"));
    cloud.answer (true);
    ASSERT_TRUE (cloud.openList ("btn_Cloud_MidiMap_Download"));
    EXPECT_EQ (cloud.panel().downloadList.table.table.getNumRows(), 1);
    EXPECT_FALSE (cloud.panel().downloadList.emptyListNote.isVisible());

    auto& fileList = cloud.panel().session.fileList;
    // A reply whose root is not FILELIST leaves no entries, yet it must not bring back the note
    // claiming that nothing is shared.
    fileList.handleListReply (CloudFileList::parseFileList ("<NOTALIST/>"));
    EXPECT_TRUE (fileList.entries.empty());
    EXPECT_FALSE (cloud.panel().downloadList.emptyListNote.isVisible());
}

// A script is shared under its file's bare name: the folders above it, the
// user's login among them, stay on this computer.
TEST (CloudPanel, AScriptIsSharedUnderItsBareFileName)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    EditorFixture fixture;
    fixture.openEditor();
    CloudDriver cloud (fixture);

    ScratchFolder scratch;
    // The script sits under home/organist in a scratch folder, so its full path holds folder names
    // that must stay local.
    const auto script = scratch.getFolder().getChildFile ("home").getChildFile ("organist").getChildFile ("breath.js");
    ASSERT_TRUE (script.getParentDirectory().createDirectory());
    ASSERT_TRUE (script.replaceWithText (ccSevenScript));
    ASSERT_TRUE (fixture.processor().jsProcessor->loadScript (juce::URL (script), false));

    cloud.press ("btn_Cloud_MidiProcessor_Upload");
    ASSERT_TRUE (cloud.waitForFind());
    // The proposed name is the file's name without its folders or extension.
    EXPECT_EQ (cloud.panel().uploadForm.fileNameField.getText(), "breath");
    ASSERT_TRUE (cloud.upload (cloud.panel().uploadForm.fileNameField.getText()));
    cloud.answer (true);

    // What every user's list shows.
    CloudSession stranger (CloudDeviceId::create());
    // A fresh session under another id lists scripts as any other user would.
    stranger.fileList.loadList (cloudScript);
    ASSERT_TRUE (dispatchUntil ([&stranger]
                                { return stranger.fileList.tableVisible; },
                                patienceMs));
    ASSERT_EQ (stranger.fileList.entries.size(), 1u);
    EXPECT_EQ (stranger.fileList.entries[0].FileName, "breath");
    stranger.fileList.showDetails (0);
    EXPECT_FALSE (stranger.fileList.detailsText.contains ("organist"));
    // Neither the details nor the entry's name include any folder of the original path.
    EXPECT_FALSE (stranger.fileList.detailsText.contains (scratch.getFolder().getFullPathName()));
}

// A hostile server's megabytes of text where a sentence belongs: the window
// shows the beginning of each, as much as a message or a row holds, and so
// paints as quickly as ever.
TEST (CloudPanel, AServersLongTextsReachTheWindowCut)
{
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    CloudDriver cloud (fixture);

    // Megabytes on many lines; a reply holds 4 MB at most.
    const auto flood = [] (const juce::String& start, int megabytes)
    {
        const juce::String line ("Lorem ipsum dolor sit amet\n");
        return start + juce::String::repeatedString (line, megabytes * 1000000 / line.length());
    };

    // Made before the server starts: the server answers at once, well
    // within the requests' deadline, however loaded the machine.
    const auto floodedThanks = ScriptedServer::httpResponse (200, flood ("Thank you ", 3));
    juce::XmlElement fileList ("FILELIST");
    auto* file = fileList.createNewChildElement ("FILE");
    file->setAttribute ("ID", 1);
    file->setAttribute ("FileName", flood ("Name ", 1));
    file->setAttribute ("FileNotes", flood ("Notes ", 1));
    file->setAttribute ("UserName", flood ("User ", 1));
    file->setAttribute ("DeviceID", editor.getCloudDeviceId());
    file->setAttribute ("Date", "1/2/2025");
    // The whole list serialised as one line without an XML header, so the reply body is only the
    // FILELIST element.
    const auto floodedList = ScriptedServer::httpResponse (200, fileList.toString (juce::XmlElement::TextFormat().withoutHeader().singleLine()));

    ScriptedServer hostile ([&] (const juce::String& requestLine) -> juce::String
                            {
        if (requestLine.contains ("a=find"))
            return ScriptedServer::httpResponse (200, "Organist");

        if (requestLine.contains ("a=list"))
            return floodedList;

        // The upload's and the delete's answers (the version check is not this test's).
        if (requestLine.contains ("cloud.asp"))
            return floodedThanks;

        return ScriptedServer::httpResponse (404, "Not here"); });

    setServiceBaseUrl (hostile.getBaseUrl());

    // The shown text keeps the reply's beginning, is at most 303 characters long including the
    // trailing "...", and spans at most maximumLines lines.
    const auto expectCut = [] (const juce::String& shown, const juce::String& start, int maximumLines)
    {
        EXPECT_TRUE (shown.startsWith (start)) << shown.substring (0, 80);
        EXPECT_LE (shown.length(), 303);
        EXPECT_TRUE (shown.endsWith ("..."));
        EXPECT_LE (juce::StringArray::fromLines (shown).size(), maximumLines);
    };

    cloud.press ("btn_Cloud_MidiMap_Upload");
    ASSERT_TRUE (cloud.upload ("Flooded Map"));
    // The upload's flooded thanks arrive in the message cut to that size.
    expectCut (cloud.dialog().text, "Thank you Lorem ipsum", ServiceText::maximumLines);
    ASSERT_TRUE (cloud.waitForFadeIn());
    EXPECT_TRUE (uiTest::writeSnapshot (editor, "cloud_reply_cut").existsAsFile());
    cloud.answer (true);

    ASSERT_TRUE (cloud.openList ("btn_Cloud_MidiMap_Download"));
    auto& list = cloud.panel().downloadList;
    ASSERT_EQ (list.table.table.getNumRows(), 1);
    // Each table cell is cut to a single line.
    expectCut (list.table.onCellText (1, 0), "Name Lorem ipsum", 1);
    expectCut (list.table.onCellText (2, 0), "User Lorem ipsum", 1);

    cloud.select (0);
    EXPECT_LE (list.details.getText().length(), 1000);
    // The details keep one line each for name, notes and uploader, 1000 characters at most in all.
    EXPECT_EQ (juce::StringArray::fromLines (list.details.getText()).size(), 3) << "one line each for name, notes and uploader";
    ASSERT_TRUE (cloud.waitForFadeIn());
    EXPECT_TRUE (uiTest::writeSnapshot (editor, "cloud_list_cut").existsAsFile());

    CloudDriver::click (*list.deleteButton);
    ASSERT_TRUE (cloud.waitForDialog ("Delete?"));
    // The delete question quotes the cut file name, so it stays within 400 characters.
    EXPECT_LE (cloud.dialog().text.length(), 400);
    cloud.answer (true);
    ASSERT_TRUE (cloud.waitForDialog ("Cloud"));
    expectCut (cloud.dialog().text, "Thank you Lorem ipsum", ServiceText::maximumLines);
    cloud.answer (true);

    editor.cloudManager.reset();
    setServiceBaseUrl (defaultServiceBaseUrl);
}

// A list the client refuses says why under the table; entries without a
// file name are left out of the table, and the details line counts them.
TEST (CloudPanel, ARefusedListSaysWhyAndNamelessEntriesAreCounted)
{
    // Builds one FILE element with fixed user, device id and date. nameAttribute is inserted as
    // given, so passing "" leaves out FileName entirely.
    const auto file = [] (int id, const juce::String& nameAttribute)
    { return "<FILE ID=\"" + juce::String (id) + "\"" + nameAttribute + " UserName=\"Someone\" DeviceID=\"elsewhere\" Date=\"1/2/2025\"/>"; };

    struct Case
    {
        const char* what;
        juce::String reply;
        int rows;
        juce::String details;
    };

    const juce::String prompt = CloudFileList::selectPromptText;
    // In the last two cases, files 2 and 3 have no name or only whitespace, which leaves 2 rows
    // and 2 skipped. In the flood, 100001 entries arrive and the first 10000 are read: 1 named and
    // 9999 nameless, with 100001 - 10000 = 90001 not read.
    const Case cases[] = {
        { "nested past the bound", "<FILELIST>" + juce::String::repeatedString ("<a>", 40) + juce::String::repeatedString ("</a>", 40) + "</FILELIST>",
          0, "The list from the Cloud service could not be read: elements nested too deeply." },
        { "entity declarations", "<!DOCTYPE FILELIST [<!ENTITY e \"eeeeeeee\"><!ENTITY f \"&e;&e;&e;&e;\">]><FILELIST>" + file (1, " FileName=\"&f;\"") + "</FILELIST>",
          0, "The list from the Cloud service could not be read: a document type declaration." },
        { "another root", "<NOTALIST>" + file (1, " FileName=\"Named\"") + "</NOTALIST>",
          0, "The list from the Cloud service could not be read: its root element is not FILELIST." },
        { "some nameless", "<FILELIST>" + file (1, " FileName=\"First\"") + file (2, "") + file (3, " FileName=\" &#10; \"") + file (4, " FileName=\"Fourth\"") + "</FILELIST>",
          2, prompt + "\n2 entries without a file name skipped." },
        { "a flood of nameless ones", "<FILELIST>" + file (7, " FileName=\"Named\"") + juce::String::repeatedString ("<FILE ID=\"1\"/>", 100000) + "</FILELIST>",
          1, prompt + "\n9999 entries without a file name skipped. 90001 entries past the first 10000 not read." },
    };

    // Read by the server's handler and written by the test loop, possibly on different threads, so
    // it is atomic.
    std::atomic<int> caseIndex { 0 };
    ScriptedServer server ([&cases, &caseIndex] (const juce::String& requestLine) -> juce::String
                           {
        if (requestLine.contains ("a=find"))
            return ScriptedServer::httpResponse (200, "Organist");

        if (requestLine.contains ("a=list"))
            return ScriptedServer::httpResponse (200, cases[caseIndex.load()].reply);

        return ScriptedServer::httpResponse (404, "Not here"); });

    setServiceBaseUrl (server.getBaseUrl());
    EditorFixture fixture;
    auto& editor = fixture.openEditor();
    CloudDriver cloud (fixture);

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.what);
        // Each reply is within the cap, so the client reads it whole and any refusal comes from
        // parsing.
        ASSERT_LE (c.reply.getNumBytesAsUTF8(), HttpFetch::defaultMaximumReplyBytes);
        caseIndex = i;

        ASSERT_TRUE (cloud.openList ("btn_Cloud_Program_Download"));
        auto& list = cloud.panel().downloadList;
        EXPECT_EQ (list.table.table.getNumRows(), c.rows);
        EXPECT_EQ (list.details.getText(), c.details);
        // The empty-list note stays hidden even when a refused list leaves zero rows.
        EXPECT_FALSE (list.emptyListNote.isVisible()) << "the note would say no files were shared";
        EXPECT_FALSE (cloud.dialog().isVisible());

        // Every row shown has a non-empty file name.
        for (int row = 0; row < c.rows; ++row)
            EXPECT_TRUE (list.fileList.getCellText (1, row).isNotEmpty()) << row;

        // Case 4 is the flood of nameless entries, whose details show both counts.
        if (i == 4)
        {
            ASSERT_TRUE (cloud.waitForFadeIn());
            EXPECT_TRUE (uiTest::writeSnapshot (editor, "cloud_download_list_nameless_skipped").existsAsFile());
        }
    }

    setServiceBaseUrl (defaultServiceBaseUrl);
}
