/*
 * Drives CloudSession through every panel hook, with PanelRecorder capturing dialogs, fade-outs,
 * locked user names and downloads. Against a LiveService it covers the upload, list, details,
 * download and delete steps for each file type, and what another device can and cannot see or
 * delete. It also checks the order of the upload checks, the messages shown once the service is
 * gone, and that closing a session mid-request delivers nothing. Requests answer asynchronously on
 * the message thread, so each step pumps messages with dispatchUntil until a condition on the
 * session or recorder holds, within patienceMs.
 */
#include "editor/online/CloudDeviceId.h"
#include "editor/online/CloudRequests.h"
#include "editor/online/CloudSession.h"
#include "editor/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

using namespace onlineTest;

namespace
{
    // What the panel would show: every hook of a session, recorded.
    struct PanelRecorder
    {
        // One recorded dialog, with its close callback kept so the test can answer it later as the
        // user would.
        struct Dialog
        {
            int type;
            juce::String title, text;
            std::function<void (bool)> onClose;
        };

        explicit PanelRecorder (CloudSession& sessionToWatch) : session (sessionToWatch)
        {
            // Replaces the session's hooks with lambdas that capture this, so every call lands in
            // the recorder's fields.
            session.showDialog = [this] (int type, const juce::String& title, const juce::String& text, std::function<void (bool)> onClose)
            {
                dialogs.push_back ({ type, title, text, std::move (onClose) });
            };
            session.fadeOut = [this] { ++fadeOuts; };
            session.lockUserName = [this] (const juce::String& name) { lockedUserName = name; };
            // Keeps only the file type and the still-encoded data of each download.
            session.onDownload = [this] (const CloudDownload& file)
            { downloads.push_back ({ file.fileType, file.data }); };
        }

        // Requires at least one recorded dialog.
        const Dialog& last() const { return dialogs.back(); }

        // Closes the newest dialog as the user would.
        void answer (bool confirmed)
        {
            // Copies the callback before calling it, because the call can record a new dialog, and
            // push_back may then reallocate the vector under a reference.
            auto onClose = dialogs.back().onClose;

            // A dialog shown without a close callback is closed with nothing to run.
            if (onClose != nullptr)
                onClose (confirmed);
        }

        // Counts every dialog recorded so far, not just new ones, so callers pass the running
        // total.
        bool waitForDialogs (size_t count)
        {
            return dispatchUntil ([this, count]
                                  { return dialogs.size() >= count; },
                                  patienceMs);
        }

        CloudSession& session;
        std::vector<Dialog> dialogs;
        int fadeOuts = 0;
        juce::String lockedUserName;
        std::vector<std::pair<int, juce::String>> downloads;
    };

    // The list is loaded once the session's table has become visible.
    bool waitForList (CloudSession& session)
    {
        return dispatchUntil ([&session]
                              { return session.fileList.tableVisible; },
                              patienceMs);
    }

    // The show operations go on once the user lookup has answered.
    bool waitForFind (CloudSession& session)
    {
        return dispatchUntil ([&session]
                              { return ! session.isWaitingForFind(); },
                              patienceMs);
    }

    // Until the download and delete requests have ended and what they bring
    // has reached the message thread.
    bool waitForFileRequests (CloudSession& session)
    {
        // Both flags must be clear before pending messages are flushed, so no result can still
        // arrive after this returns.
        return dispatchUntil ([&session]
                              { return ! session.isDownloading() && ! session.isDeleting(); },
                              patienceMs)
               && deliverPendingMessages();
    }

    // A file text for each type, with letters beyond ASCII.
    juce::String fileTextFor (int type)
    {
        // The type number is in the text, so a download returning another type's file fails the
        // comparison.
        return juce::String::fromUTF8 ("<File Type=\"") + juce::String (type)
             + juce::String::fromUTF8 ("\" Name=\"Gr\xc3\xbc\xc3\x9f Gott \xe2\x80\x93 \xc3\xa9t\xc3\xa9\"/>");
    }
}

TEST (CloudSessionWithService, SharesListsDownloadsAndDeletesEveryFileType)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    // One device id is shared by every type, but each type gets a fresh session and recorder.
    const auto deviceId = CloudDeviceId::create();

    for (const int type : { cloudProgram, cloudMidiCcMap, cloudMidiNoteMap, cloudMidiFile, cloudScript })
    {
        SCOPED_TRACE (type);
        const auto fileName = "Shared " + juce::String (type);

        CloudSession session (deviceId);
        PanelRecorder panel (session);

        // Opening the upload form starts the user-name lookup; having no dialog afterwards means
        // the lookup succeeded.
        session.showUploadForm (type, fileName, encodeCloudData (fileTextFor (type)));
        ASSERT_TRUE (waitForFind (session));
        EXPECT_TRUE (panel.dialogs.empty());   // the service answered the find

        // upload returns true once its checks pass and the request is sent. The result comes later
        // as a dialog, whose answer fades the panel out and keeps the user name.
        ASSERT_TRUE (session.upload ("Organist", fileName, "Ten or more characters"));
        ASSERT_TRUE (panel.waitForDialogs (1));
        EXPECT_EQ (panel.last().title, "Cloud");
        EXPECT_TRUE (panel.last().text.contains ("is now shared"));
        panel.answer (true);
        EXPECT_EQ (panel.fadeOuts, 1);
        EXPECT_EQ (session.getUserName(), "Organist");

        session.showDownloadList (type);
        ASSERT_TRUE (waitForList (session));
        // Each iteration deletes its upload before the next one, so every type's list holds only
        // this file.
        ASSERT_EQ (session.fileList.entries.size(), 1u);

        const auto& entry = session.fileList.entries.front();
        EXPECT_EQ (entry.FileName, fileName);
        EXPECT_EQ (entry.UserName, "Organist");
        EXPECT_EQ (entry.DeviceID, deviceId);
        // Column 3 shows the upload day as a date without time, which here is today.
        EXPECT_EQ (session.fileList.getCellText (3, 0), juce::Time::getCurrentTime().toString (true, false));

        session.fileList.showDetails (0);
        // The entry's DeviceID matches this session, so deleting is offered.
        EXPECT_TRUE (session.fileList.deleteButtonVisible);
        EXPECT_EQ (session.fileList.detailsText,
                   "File Name: " + fileName + "\nDescription: Ten or more characters\nUploaded on: "
                   + session.fileList.getCellText (3, 0) + " by Organist");

        // Asks a question chosen by file type; answering yes starts the download, which reaches
        // onDownload with the type and Base64 data.
        session.confirmDownload (session.fileList.selectedFileId, session.fileList.selectedFileName);
        EXPECT_EQ (panel.last().title, "Download?");
        EXPECT_EQ (panel.last().text, CloudSession::downloadQuestionFor (type));
        panel.answer (true);
        ASSERT_TRUE (dispatchUntil ([&panel]
                                    { return ! panel.downloads.empty(); },
                                    patienceMs));
        ASSERT_EQ (panel.downloads.size(), 1u);
        EXPECT_EQ (panel.downloads.front().first, type);
        EXPECT_EQ (decodeCloudData (panel.downloads.front().second), fileTextFor (type));

        // After the confirmation, a success dialog follows, and answering it reloads the list,
        // which is then empty.
        session.confirmDelete (entry.ID, entry.FileName);
        EXPECT_EQ (panel.last().title, "Delete?");
        EXPECT_EQ (panel.last().text, "Are you sure you want to delete \"" + fileName + "\" from the Cloud?");
        panel.answer (true);
        ASSERT_TRUE (dispatchUntil ([&panel]
                                    { return panel.last().title == "Cloud"; },
                                    patienceMs));
        EXPECT_EQ (panel.last().title, "Cloud");
        EXPECT_TRUE (panel.last().text.contains ("deleted"));
        panel.answer (true);   // the list is loaded again
        ASSERT_TRUE (waitForList (session));
        EXPECT_TRUE (session.fileList.entries.empty());
    }

    // The name the service keeps for the device is offered, locked, next time.
    CloudSession again (deviceId);
    PanelRecorder panel (again);
    again.showUploadForm (cloudProgram, "Next", "QUJD");
    ASSERT_TRUE (waitForFind (again));
    EXPECT_EQ (panel.lockedUserName, "Organist");
}

TEST (CloudSessionWithService, AnotherDeviceSeesNeitherTheIdNorADeleteAndCannotDelete)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    const auto ownerId = CloudDeviceId::create();

    {
        CloudSession owner (ownerId);
        PanelRecorder panel (owner);
        owner.showUploadForm (cloudProgram, "Mine", encodeCloudData ("<Program/>"));
        ASSERT_TRUE (owner.upload ("Owner", "Mine", "Only mine to delete"));
        // Waits for the upload's answer before the owner session ends.
        ASSERT_TRUE (panel.waitForDialogs (1));
    }

    CloudSession stranger (CloudDeviceId::create());
    PanelRecorder panel (stranger);
    stranger.showDownloadList (cloudProgram);
    ASSERT_TRUE (waitForList (stranger));
    ASSERT_EQ (stranger.fileList.entries.size(), 1u);

    const auto entry = stranger.fileList.entries.front();
    // The stranger sees the file but not the owner's id, neither in the entry nor in the raw list
    // reply.
    EXPECT_NE (entry.DeviceID, ownerId);
    EXPECT_FALSE (cloudHttpGet (cloudListAddress (cloudProgram, stranger.getDeviceId())).contains (ownerId));

    stranger.fileList.showDetails (0);
    EXPECT_FALSE (stranger.fileList.deleteButtonVisible);
    EXPECT_TRUE (stranger.fileList.downloadButtonVisible);

    // Asked anyway, the service refuses, and a refused delete shows nothing.
    stranger.deleteFile (entry.ID);
    ASSERT_TRUE (waitForFileRequests (stranger));
    EXPECT_TRUE (panel.dialogs.empty());
    // The file is still listed for its owner.
    EXPECT_TRUE (cloudHttpGet (cloudListAddress (cloudProgram, ownerId)).contains ("FileName=\"Mine\""));
}

TEST (CloudSessionWithService, UploadChecksComeFirstInTheirOrder)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());

    CloudSession session (CloudDeviceId::create());
    PanelRecorder panel (session);
    // A reserved name gets its own message, given here.
    session.addReservedNames ({ "Factory One" }, "Please don't upload Factory Programs. Make your own programs and give them a new name.");
    session.showUploadForm (cloudProgram, "", "QUJD");

    struct Case { const char* userName; const char* fileName; const char* description; const char* message; };
    // Each case passes every earlier check and fails exactly the next, so the messages must come
    // in this order. Lengths are in characters: "Jür" is 3 characters though 4 bytes in UTF-8.
    const Case cases[] = {
        { "",                      "File", "Ten or more!", "Please enter a User Name." },
        { "Abc",                   "File", "Ten or more!", "Please enter at least 4 characters for the User Name." },
        { "J\xc3\xbcr",            "File", "Ten or more!", "Please enter at least 4 characters for the User Name." },
        { "Abcd",                  "",     "Ten or more!", "Please enter a File Name." },
        { "Abcd",                  "Fil",  "Ten or more!", "Please enter at least 4 characters for the File Name." },
        { "Abcd",                  "File", "Too short",    "Please enter at least 10 characters for the Description." },
        { "Abcd",           "Factory One", "Ten or more!", "Please don't upload Factory Programs. Make your own programs and give them a new name." },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (session.upload (juce::String::fromUTF8 (c.userName), c.fileName, c.description)) << c.message;
        // Every failed check shows an Error dialog of type 1.
        EXPECT_EQ (panel.last().type, 1);
        EXPECT_EQ (panel.last().title, "Error");
        EXPECT_EQ (panel.last().text, c.message);
    }

    // The reserved names are compared with case.
    EXPECT_TRUE (session.upload ("Abcd", "factory one", "Ten or more!"));

    CloudSession nothingToSend (CloudDeviceId::create());
    PanelRecorder emptyPanel (nothingToSend);
    // With empty data the fields pass their checks, but the upload is refused with the unavailable
    // message.
    nothingToSend.showUploadForm (cloudProgram, "Name", "");
    EXPECT_FALSE (nothingToSend.upload ("Abcd", "File", "Ten or more!"));
    EXPECT_EQ (emptyPanel.last().text, "The Cloud service is momentarily unavailable.");
}

TEST (CloudSessionWithoutService, ShowsTheFailureMessagesWithinTheTimeOuts)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    const auto deviceId = CloudDeviceId::create();

    // The panel opened while the service answered; then the service went away.
    CloudSession uploader (deviceId);
    PanelRecorder uploadPanel (uploader);
    uploader.showUploadForm (cloudProgram, "Name", "QUJD");
    ASSERT_TRUE (waitForFind (uploader));
    ASSERT_TRUE (uploadPanel.dialogs.empty());
    // The lookup has already succeeded, so the upload passes its checks and only the request
    // itself can fail.
    service.kill();

    Stopwatch elapsed;
    // upload still returns true because the request was sent; the failure comes later as an Error
    // dialog.
    ASSERT_TRUE (uploader.upload ("Abcd", "File", "Ten or more!"));
    ASSERT_TRUE (uploadPanel.waitForDialogs (1));
    EXPECT_EQ (uploadPanel.last().type, 1);
    EXPECT_EQ (uploadPanel.last().title, "Error");
    EXPECT_EQ (uploadPanel.last().text, CloudSession::uploadFailedText);

    uploader.downloadFile (7, "Name");
    ASSERT_TRUE (uploadPanel.waitForDialogs (2));
    EXPECT_EQ (uploadPanel.last().title, "Cloud");
    EXPECT_EQ (uploadPanel.last().text, CloudSession::downloadFailedText);

    uploader.deleteFile (7);
    ASSERT_TRUE (waitForFileRequests (uploader));
    // The dialog count stays at two.
    EXPECT_EQ (uploadPanel.dialogs.size(), 2u);   // a failed delete shows nothing

    // Panels opened while it is away.
    CloudSession opener (deviceId);
    PanelRecorder openerPanel (opener);
    opener.showUploadForm (cloudProgram, "Name", "QUJD");
    ASSERT_TRUE (waitForFind (opener));
    // Opening the form without the service gives a single type 0 dialog titled Cloud, and
    // answering it fades the panel out once.
    ASSERT_EQ (openerPanel.dialogs.size(), 1u);
    EXPECT_EQ (openerPanel.last().type, 0);
    EXPECT_EQ (openerPanel.last().title, "Cloud");
    EXPECT_EQ (openerPanel.last().text, CloudSession::unavailableText);
    openerPanel.answer (true);
    EXPECT_EQ (openerPanel.fadeOuts, 1);

    CloudSession downloader (deviceId);
    PanelRecorder listPanel (downloader);
    // The list shows the unavailable message, then the list error, and answering the last fades
    // out once.
    downloader.showDownloadList (cloudProgram);
    ASSERT_TRUE (listPanel.waitForDialogs (2));
    EXPECT_EQ (listPanel.dialogs[0].text, CloudSession::unavailableText);
    EXPECT_EQ (listPanel.last().title, "Error");
    EXPECT_EQ (listPanel.last().text, CloudFileList::listFailedText);
    listPanel.answer (true);
    EXPECT_EQ (listPanel.fadeOuts, 1);

    // One stopwatch, started before the upload, spans every failure above.
    printMeasured ("every failure told after", "failuresToldMs", elapsed.elapsedMs());
}

TEST (CloudSessionWithoutService, ClosingThePanelDuringRequestsReturnsAndDeliversNothing)
{
    // The list's request reaches the server, which holds its answer (a
    // refusal, which would show a message) until the session is gone.
    HeldReplyServer held (ScriptedServer::httpResponse (500, "Internal error"), "a=list");
    setServiceBaseUrl (held.getBaseUrl());
    const int windingDownBefore = RequestThread::countDetachedRunning();

    auto session = std::make_unique<CloudSession> (CloudDeviceId::create());
    int hookCalls = 0;
    // Every hook call is counted from here on.
    session->showDialog = [&hookCalls] (int, const juce::String&, const juce::String&, std::function<void (bool)>) { ++hookCalls; };
    session->fileList.onChanged = [&hookCalls] { ++hookCalls; };
    session->fileList.loadList (cloudProgram);
    // Calls made while the load starts are not counted; only calls after the session is gone would
    // matter.
    hookCalls = 0;
    ASSERT_TRUE (held.waitForRequest ("a=list"));

    Stopwatch closing;
    // Destroying the session while its list request is held must return promptly.
    session.reset();
    printMeasured ("closing the session took", "sessionClosingMs", closing.elapsedMs());

    // The request has ended, and whatever it brought has reached the message thread.
    held.release();
    ASSERT_TRUE (dispatchUntil ([windingDownBefore]
                                { return RequestThread::countDetachedRunning() <= windingDownBefore; },
                                patienceMs));
    ASSERT_TRUE (deliverPendingMessages());
    // Once the thread has ended and the messages are flushed, no hook of the destroyed session has
    // run.
    EXPECT_EQ (hookCalls, 0);
    setServiceBaseUrl (defaultServiceBaseUrl);
}
