#include "editor/online/CloudSession.h"

#include "editor/online/CloudRequests.h"

namespace
{
    // TylDialogWindow's types.
    constexpr int informationDialog = 0;
    constexpr int selfClosingDialog = 1;
    constexpr int questionDialog = 3;

    constexpr int maximumFindReplyChars = 32;
}

CloudSession::CloudSession (const juce::String& id)
    : fileList (id), deviceId (id)
{
    fileList.onError = [this] (juce::String message)
    {
        dialog (informationDialog, "Error", message, [] (CloudSession& session, bool) { session.callFadeOut(); });
    };

    startFind();
}

CloudSession::~CloudSession()
{
    findRequest.stop();
    uploadRequest.reset();
}

juce::String CloudSession::getUserName() const
{
    const std::lock_guard<std::mutex> guard (found->lock);
    return found->userName;
}

int CloudSession::getFileType() const
{
    const std::lock_guard<std::mutex> guard (found->lock);
    return found->fileType;
}

bool CloudSession::hasFindFailed() const
{
    const std::lock_guard<std::mutex> guard (found->lock);
    return found->findFailed;
}

void CloudSession::startFind()
{
    int sentFor = 0;

    {
        const std::lock_guard<std::mutex> guard (found->lock);
        sentFor = ++found->findsStarted;
    }

    findRequest.start ([state = found, sentFor, address = cloudFindAddress (deviceId)] (HttpFetch& fetch) -> std::optional<juce::String>
    {
        const auto reply = cloudHttpGet (address, fetch);

        // An empty reply is a device without a user name yet, not a failure.
        const bool failed = reply == cloudErrorText || reply.length() > maximumFindReplyChars || reply.containsAnyOf ("<>");

        const std::lock_guard<std::mutex> guard (state->lock);

        // A find asked again makes this one's answer stale.
        if (state->findsStarted != sentFor)
            return std::nullopt;

        state->userName = failed ? juce::String() : reply;
        state->findFailed = failed;

        if (failed)
            state->fileType = 0;

        return std::nullopt;
    });
}

void CloudSession::dialog (int dialogType, const juce::String& title, const juce::String& text,
                           std::function<void (CloudSession&, bool)> onClose)
{
    if (showDialog == nullptr)
        return;

    // The dialog box is the editor's and may outlive this session.
    std::function<void (bool)> closeHandler;

    if (onClose != nullptr)
        closeHandler = [session = juce::WeakReference<CloudSession> (this), onClose] (bool confirmed)
        {
            if (auto* self = session.get())
                onClose (*self, confirmed);
        };

    showDialog (dialogType, title, text, closeHandler);
}

void CloudSession::callFadeOut()
{
    if (fadeOut != nullptr)
        fadeOut();
}

void CloudSession::showUploadForm (int type, const juce::String& proposedFileName, const juce::String& data)
{
    // Not asked to stop: after the wait the panel goes on regardless.
    findRequest.waitUntilDone (findWaitMs);

    {
        const std::lock_guard<std::mutex> guard (found->lock);
        found->fileType = type;
    }

    defaultFileName = proposedFileName;
    uploadData = data;

    if (showUploadView != nullptr)
        showUploadView (defaultFileName);

    showPanel();
}

void CloudSession::showDownloadList (int type)
{
    findRequest.waitUntilDone (findWaitMs);

    {
        const std::lock_guard<std::mutex> guard (found->lock);
        found->fileType = type;
    }

    if (showListView != nullptr)
        showListView();

    fileList.loadList (type);
    showPanel();
}

void CloudSession::showPanel()
{
    if (fadeIn != nullptr)
        fadeIn();

    if (hasFindFailed())
    {
        dialog (informationDialog, "Cloud", unavailableText, [] (CloudSession& session, bool) { session.callFadeOut(); });

        // Asked again while the message shows.
        startFind();
        return;
    }

    if (const auto knownName = getUserName(); knownName.isNotEmpty() && lockUserName != nullptr)
        lockUserName (knownName);
}

void CloudSession::addReservedNames (const juce::StringArray& names, const juce::String& message)
{
    reservedNames.push_back ({ cloudProgram, names, message });
}

bool CloudSession::upload (const juce::String& userNameToUse, const juce::String& fileName, const juce::String& description)
{
    const int type = getFileType();

    const auto refuse = [this] (const juce::String& text)
    {
        dialog (selfClosingDialog, "Error", text);
        return false;
    };

    // Lengths in characters (code points), as juce::String counts them.
    if (userNameToUse.isEmpty())                          return refuse ("Please enter a User Name.");
    if (userNameToUse.length() < minimumNameChars)        return refuse ("Please enter at least 4 characters for the User Name.");
    if (fileName.isEmpty())                               return refuse ("Please enter a File Name.");
    if (fileName.length() < minimumNameChars)             return refuse ("Please enter at least 4 characters for the File Name.");
    if (description.length() < minimumDescriptionChars)   return refuse ("Please enter at least 10 characters for the Description.");
    if (type == 0 || uploadData.isEmpty())                return refuse ("The Cloud service is momentarily unavailable.");

    for (const auto& reserved : reservedNames)
        if (reserved.fileType == type && reserved.names.contains (fileName, false))
            return refuse (reserved.message);

    const auto body = cloudSaveBody (deviceId, userNameToUse, type, fileName, description, uploadData);

    // Replaces (and so cancels) an upload still running.
    uploadRequest = std::make_unique<ThreadedHttp> (body, [this, userNameToUse] (juce::String reply)
    {
        handleUploadReply (reply, userNameToUse);
    });

    return true;
}

void CloudSession::handleUploadReply (const juce::String& reply, const juce::String& userNameUsed)
{
    if (reply == cloudErrorText)
    {
        dialog (selfClosingDialog, "Error", uploadFailedText);
        return;
    }

    {
        const std::lock_guard<std::mutex> guard (found->lock);
        found->userName = userNameUsed;
        found->fileType = 0;
    }

    uploadData = {};

    if (clearUploadFields != nullptr)
        clearUploadFields();

    dialog (informationDialog, "Cloud", reply, [] (CloudSession& session, bool) { session.callFadeOut(); });
}

juce::String CloudSession::downloadQuestionFor (int type)
{
    switch (type)
    {
        case cloudProgram:     return "Download this Program? It will be held in a temporary memory. Use WRITE to keep it locally after download.";
        case cloudMidiCcMap:   return "Download this Midi CC Map?\nYour current Midi CC Map will be replaced immediately.";
        case cloudMidiNoteMap: return "Download this Midi Note Map?\nYour current Midi Note Map will be replaced immediately.";
        case cloudMidiFile:    return "Download this MidiFile?\nIt will be copied in your library. If a file with the same name is already there, it will be overwritten.";
        case cloudScript:      return "Download this Script?\nA new editor will open.";
        default:               return "Are you sure you want to download this file from the Cloud?\nAny unsaved work will be lost and replaced with this new file.";
    }
}

void CloudSession::confirmDownload (int fileId, const juce::String& fileName)
{
    dialog (questionDialog, "Download?", downloadQuestionFor (getFileType()), [fileId, fileName] (CloudSession& session, bool confirmed)
    {
        if (confirmed)
            session.downloadFile (fileId, fileName);
    });
}

void CloudSession::confirmDelete (int fileId)
{
    dialog (questionDialog, "Delete?", "Are you sure you want to delete this file?", [fileId] (CloudSession& session, bool confirmed)
    {
        if (confirmed)
            session.deleteFile (fileId);
    });
}

void CloudSession::downloadFile (int fileId, const juce::String& fileName)
{
    // The message thread waits for this request (a 1000 ms time-out).
    const auto reply = cloudHttpGet (cloudLoadAddress (deviceId, fileId));

    if (reply == cloudErrorText)
    {
        dialog (informationDialog, "Cloud", downloadFailedText, [] (CloudSession& session, bool)
        {
            session.fileList.loadList (session.getFileType());
        });
        return;
    }

    defaultFileName = fileName;
    callFadeOut();

    if (onDownload != nullptr)
        onDownload (getFileType(), reply);
}

void CloudSession::deleteFile (int fileId)
{
    const auto reply = cloudHttpGet (cloudDeleteAddress (deviceId, fileId));

    if (reply == cloudErrorText)
        return;

    dialog (informationDialog, "Cloud", reply, [] (CloudSession& session, bool)
    {
        session.fileList.loadList (session.getFileType());
    });
}
