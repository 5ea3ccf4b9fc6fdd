#pragma once

#include "editor/online/CloudDownloadList.h"
#include "editor/online/CloudSession.h"
#include "editor/online/CloudUploadForm.h"
#include "ui/TylDialogWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The cloud panel: a black panel the editor lays over its whole interface
// for one cloud command. It shows either the upload form or the download
// list of one file type, fades in and out over 200 ms, tells every outcome
// in the editor's dialog box and hands downloaded files to onDownload. Its
// CloudSession does the requests; the panel shows them. Closing the panel
// cancels its requests in flight. The editor makes a new panel for every
// cloud command, which deletes the previous one: a deleted panel's requests
// are cancelled and their results dropped.
//
// Message thread only (the session's requests run on threads of their own
// and come back to it).
class CloudManager : public juce::Component
{
public:
    // deviceId: this installation's identity at the service (CloudDeviceId).
    // The user lookup starts at once. The owner adds the panel hidden.
    explicit CloudManager (const juce::String& deviceId);
    ~CloudManager() override;

    // A downloaded file, decoded and read off the message thread; set by the editor.
    std::function<void (const CloudDownload& file)> onDownload;

    // Shows every message of the panel; set by the editor. May go before the panel.
    juce::Component::SafePointer<TylDialogWindow> dialog;

    // The upload form of a type with the proposed name and the Base64 data to send.
    void showUploadForm (int fileType, const juce::String& defaultFileName, const juce::String& data);

    // The download list of a type; its request starts.
    void showDownloadList (int fileType);

    // Names that may not be uploaded as programs, and what the user is told.
    void addReservedNames (const juce::StringArray& names, const juce::String& message);

    void fadeIn();
    void fadeOut();

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int fadeMs = 200;

    CloudSession session;
    CloudUploadForm uploadForm;
    CloudDownloadList downloadList { session.fileList };

private:
    void connectSession();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudManager)
};
