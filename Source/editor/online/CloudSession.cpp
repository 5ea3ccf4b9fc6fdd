#include "editor/online/CloudSession.h"

#include "editor/online/CloudRequests.h"
#include "editor/online/ServiceText.h"

#include <utility>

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
    cancelRequests();
}

void CloudSession::cancelRequests()
{
    stopTimer();
    stepAfterFind = nullptr;
    findRequest.stop();
    downloadRequest.stop();
    deleteRequest.stop();
    fileList.cancelRequest();
    uploadRequest.reset();
}

void CloudSession::startFind()
{
    findAnswered = false;

    findRequest.start ([address = cloudFindAddress (deviceId)] (HttpFetch& fetch) -> std::optional<juce::String>
                       { return readFindReply (cloudHttpGet (address, fetch)); },
                       [this] (const juce::String& reply)
                       { handleFindReply (reply); });
}

juce::String CloudSession::readFindReply (const juce::String& reply)
{
    // Judged whole here, on the request's thread: a failure goes on as cloudErrorText.
    const bool isUserName = reply.length() <= maximumFindReplyChars && ! reply.containsAnyOf ("<>");
    return isUserName ? reply : juce::String (cloudErrorText);
}

void CloudSession::handleFindReply (const juce::String& reply)
{
    // An empty reply is a device without a user name yet, not a failure.
    findFailed = reply == cloudErrorText;
    userName = findFailed ? juce::String() : reply;

    if (findFailed)
        fileType = 0;

    findSettled();
}

void CloudSession::afterFind (std::function<void()> step)
{
    if (findAnswered)
    {
        step();
        return;
    }

    // A later show operation takes the place of an earlier one still waiting.
    stepAfterFind = std::move (step);
    startTimer (findWaitMs);
}

void CloudSession::findSettled()
{
    stopTimer();
    findAnswered = true;

    if (auto step = std::exchange (stepAfterFind, nullptr))
        step();
}

void CloudSession::timerCallback()
{
    // The find has not answered in time: the panel goes on regardless, and
    // the find still writes what it learns when it answers.
    stopTimer();

    if (auto step = std::exchange (stepAfterFind, nullptr))
        step();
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
    fileType = type;
    defaultFileName = proposedFileName;
    uploadData = data;

    if (showUploadView != nullptr)
        showUploadView (defaultFileName);

    if (fadeIn != nullptr)
        fadeIn();

    // The type again once the find has answered: a failed find clears it.
    afterFind ([this, type]
    {
        fileType = type;
        showFindOutcome();
    });
}

void CloudSession::showDownloadList (int type)
{
    fileType = type;

    if (showListView != nullptr)
        showListView();

    if (fadeIn != nullptr)
        fadeIn();

    // The list is asked for once the find has answered, so that a failed
    // list's message comes after (and replaces) the unavailable one.
    afterFind ([this, type]
    {
        fileType = type;
        fileList.loadList (type);
        showFindOutcome();
    });
}

void CloudSession::showFindOutcome()
{
    if (findFailed)
    {
        dialog (informationDialog, "Cloud", unavailableText, [] (CloudSession& session, bool) { session.callFadeOut(); });

        // Asked again while the message shows.
        startFind();
        return;
    }

    if (userName.isNotEmpty() && lockUserName != nullptr)
        lockUserName (userName);
}

void CloudSession::addReservedNames (const juce::StringArray& names, const juce::String& message)
{
    reservedNames.push_back ({ cloudProgram, names, message });
}

bool CloudSession::upload (const juce::String& userNameToUse, const juce::String& fileName, const juce::String& description)
{
    const int type = fileType;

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

    userName = userNameUsed;
    fileType = 0;

    uploadData = {};

    if (clearUploadFields != nullptr)
        clearUploadFields();

    // Cut already, on the request's thread.
    dialog (informationDialog, "Cloud", reply, [] (CloudSession& session, bool)
            { session.callFadeOut(); });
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

juce::String CloudSession::deleteQuestionFor (const juce::String& fileName)
{
    return fileName.isEmpty() ? juce::String ("Are you sure you want to delete this file?")
                              : "Are you sure you want to delete \"" + fileName + "\" from the Cloud?";
}

namespace
{
    // A type's name in the panel's headings, singular and plural.
    std::pair<const char*, const char*> typeNames (int type)
    {
        switch (type)
        {
            case cloudProgram: return { "A PROGRAM", "PROGRAMS" };
            case cloudMidiCcMap: return { "A MIDI MAP", "MIDI MAPS" };
            case cloudMidiNoteMap: return { "A MIDI NOTE MAP", "MIDI NOTE MAPS" };
            case cloudMidiFile: return { "A MIDI FILE", "MIDI FILES" };
            case cloudScript: return { "A SCRIPT", "SCRIPTS" };
            default: return { "A FILE", "FILES" };
        }
    }
}

juce::String CloudSession::uploadHeadingFor (int type)
{
    return "UPLOAD " + juce::String (typeNames (type).first) + " TO THE CLOUD";
}

juce::String CloudSession::listHeadingFor (int type)
{
    return juce::String (typeNames (type).second) + " IN THE CLOUD";
}

juce::String CloudSession::uploadRulesText()
{
    return "User Name and File Name: at least " + juce::String (minimumNameChars) + " characters. Description: at least "
           + juce::String (minimumDescriptionChars) + " characters.";
}

void CloudSession::confirmDelete (int fileId, const juce::String& fileName)
{
    const auto question = deleteQuestionFor (fileName);

    dialog (questionDialog, "Delete?", question, [fileId] (CloudSession& session, bool confirmed)
    {
        if (confirmed)
            session.deleteFile (fileId);
    });
}

void CloudSession::downloadFile (int fileId, const juce::String& fileName)
{
    // Decoded and read on the request's thread: however large or hostile the
    // file, the message thread only applies it.
    downloadRequest.start<CloudDownload> ([address = cloudLoadAddress (deviceId, fileId), type = fileType] (HttpFetch& fetch) -> std::optional<CloudDownload>
                                          {
                                              const auto reply = cloudHttpGet (address, fetch);

                                              if (reply == cloudErrorText)
                                              {
                                                  CloudDownload failed;
                                                  failed.failed = true;
                                                  return failed;
                                              }

                                              return CloudDownload::read (type, reply); },
                                          [this, fileName] (CloudDownload& file)
                                          { handleDownload (file, fileName); });
}

void CloudSession::handleDownload (const CloudDownload& file, const juce::String& fileName)
{
    if (file.failed)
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
        onDownload (file);
}

void CloudSession::deleteFile (int fileId)
{
    deleteRequest.start ([address = cloudDeleteAddress (deviceId, fileId)] (HttpFetch& fetch) -> std::optional<juce::String>
                         {
                             const auto reply = cloudHttpGet (address, fetch);
                             return reply == cloudErrorText ? reply : ServiceText::forMessage (reply); },
                         [this] (const juce::String& reply)
                         { handleDeleteReply (reply); });
}

void CloudSession::handleDeleteReply (const juce::String& reply)
{
    if (reply == cloudErrorText)
        return;

    // Cut already, on the request's thread.
    dialog (informationDialog, "Cloud", reply, [] (CloudSession& session, bool)
            { session.fileList.loadList (session.getFileType()); });
}
