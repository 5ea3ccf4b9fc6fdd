#pragma once

#include "editor/online/CloudDownload.h"
#include "editor/online/CloudFileList.h"
#include "online/RequestThread.h"
#include "editor/online/ThreadedHttp.h"

#include <functional>
#include <memory>
#include <vector>

// Names that may not be uploaded for a file type, and what the user is told.
struct ReservedNameList
{
    int fileType = 0;
    juce::StringArray names;
    juce::String message;
};

// The cloud panel's work, apart from its drawing: the user lookup (the find
// request, on a thread named "TylCloudManager", at construction), the upload
// with its checks, the download list's data, downloads and deletions, and
// every message the panel shows. The panel component sets the hooks below
// and forwards its form's and list's clicks here.
//
// Message thread only. Every request runs on a thread of its own, within
// HttpFetch's deadline, and its outcome comes back to the message thread;
// the window is never held up by the network. What needs the find's answer
// (the known user name, the unavailable message, the list request) waits for
// it without blocking: it runs when the answer arrives, or after findWaitMs
// regardless. Closing the panel (cancelRequests) or deleting the session
// cancels every request in flight and drops its outcome.
class CloudSession : private juce::Timer
{
public:
    explicit CloudSession (const juce::String& deviceId);
    ~CloudSession() override;

    //==============================================================================
    // Hooks, set by the panel; message thread; an empty one is skipped.

    // The dialog box: type (TylDialogWindow's), title, text, and what runs
    // when it closes (may be empty).
    std::function<void (int dialogType, const juce::String& title, const juce::String& text,
                        std::function<void (bool confirmed)> onClose)> showDialog;

    // Hide the list, put the proposed name into the form's file-name field
    // (with change notification), show the form.
    std::function<void (const juce::String& fileName)> showUploadView;

    // Hide the form, show the list.
    std::function<void()> showListView;

    // Bring the panel to the front and fade it in; fade it out.
    std::function<void()> fadeIn;
    std::function<void()> fadeOut;

    // Put the known user name into the form's user-name field, read-only.
    std::function<void (const juce::String& userName)> lockUserName;

    // Clear the form's file-name and description fields.
    std::function<void()> clearUploadFields;

    // A downloaded file, decoded and read on the download's thread; set by the editor.
    std::function<void (const CloudDownload& file)> onDownload;

    //==============================================================================
    // Operations (message thread).

    // Shows the upload form for the type with the proposed name and the
    // Base64 data to send; the find's outcome follows when it is known.
    void showUploadForm (int type, const juce::String& proposedFileName, const juce::String& data);

    // Shows the download list of the type; once the find's outcome is known
    // the list is requested.
    void showDownloadList (int type);

    // Names that may not be uploaded as programs.
    void addReservedNames (const juce::StringArray& names, const juce::String& message);

    // The form's send button (texts already trimmed): the checks, then the
    // upload. False when a check refused it (its message is shown).
    bool upload (const juce::String& userNameToUse, const juce::String& fileName, const juce::String& description);

    // The list's download button or double click, and its delete button.
    void confirmDownload (int fileId, const juce::String& fileName);
    void confirmDelete (int fileId, const juce::String& fileName);

    // The confirmed actions: each starts its request; its outcome is shown
    // when it comes back.
    void downloadFile (int fileId, const juce::String& fileName);
    void deleteFile (int fileId);

    // The panel closed: every request in flight is cancelled (it ends within
    // about a second, without holding up the caller) and nothing of it is shown.
    void cancelRequests();

    //==============================================================================
    const juce::String& getDeviceId() const noexcept { return deviceId; }
    const juce::String& getUserName() const noexcept { return userName; }
    int getFileType() const noexcept { return fileType; }
    bool hasFindFailed() const noexcept { return findFailed; }
    const juce::String& getDefaultFileName() const noexcept { return defaultFileName; }
    bool isFinding() const { return findRequest.isBusy(); }
    bool isWaitingForFind() const noexcept { return stepAfterFind != nullptr; }   // a show step still waits
    bool isUploading() const { return uploadRequest != nullptr && uploadRequest->isRunning(); }
    bool isDownloading() const { return downloadRequest.isBusy(); }
    bool isDeleting() const { return deleteRequest.isBusy(); }

    // The download list's data; the list component shows it.
    CloudFileList fileList;

    static constexpr int findWaitMs = 5000;
    static constexpr int maximumUserNameChars = 32;
    static constexpr int minimumNameChars = 4;
    static constexpr int minimumDescriptionChars = 10;

    static constexpr const char* unavailableText = "The Cloud service is temporarily unavailable.\nPlease retry later.";
    static constexpr const char* uploadFailedText = "There was an error while uploading your file. Please retry later.";
    static constexpr const char* downloadFailedText = "There was an error while downloading the file. Please retry later.";

    // The question before a download of a type.
    static juce::String downloadQuestionFor (int type);

    // The question before a file is deleted, naming it.
    static juce::String deleteQuestionFor (const juce::String& fileName);

    // The headings of the upload form and of the download list of a type:
    // "UPLOAD A PROGRAM TO THE CLOUD", "PROGRAMS IN THE CLOUD".
    static juce::String uploadHeadingFor (int type);
    static juce::String listHeadingFor (int type);

    // Told on the form before anything is sent.
    static juce::String uploadRulesText();

private:
    void startFind();
    static juce::String readFindReply (const juce::String& reply);
    void handleFindReply (const juce::String& reply);
    void afterFind (std::function<void()> step);
    void findSettled();
    void timerCallback() override;
    void showFindOutcome();
    void handleUploadReply (const juce::String& reply, const juce::String& userNameUsed);
    void handleDownload (const CloudDownload& file, const juce::String& fileName);
    void handleDeleteReply (const juce::String& reply);
    void dialog (int dialogType, const juce::String& title, const juce::String& text,
                 std::function<void (CloudSession&, bool)> onClose = {});
    void callFadeOut();

    const juce::String deviceId;

    // What the find tells (reset by a failed find and by an accepted upload).
    juce::String userName;
    int fileType = 0;
    bool findFailed = false;

    // Until the latest find has answered (or findWaitMs has passed), the step
    // of a show operation that needs its answer waits here.
    bool findAnswered = false;
    std::function<void()> stepAfterFind;

    juce::String defaultFileName;
    juce::String uploadData;
    std::vector<ReservedNameList> reservedNames;
    std::unique_ptr<ThreadedHttp> uploadRequest;

    // Each job owns what it uses: closing the panel never waits for the network.
    RequestThread findRequest { "TylCloudManager", RequestThread::Ending::detached };
    RequestThread downloadRequest { "TylCloudDownload", RequestThread::Ending::detached };
    RequestThread deleteRequest { "TylCloudDelete", RequestThread::Ending::detached };

    JUCE_DECLARE_WEAK_REFERENCEABLE (CloudSession)
    JUCE_DECLARE_NON_COPYABLE (CloudSession)
};
