#pragma once

#include "editor/online/CloudFileList.h"
#include "ui/controls/SingleFrameImgButton.h"
#include "ui/controls/TylTableList.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The cloud panel's download list: a heading, the files of one type in a
// table (name, uploader, date), the selected file's details, and the
// download, delete and close buttons. It shows what its CloudFileList knows and follows it after
// every change; until a list has arrived it reads "Contacting the server,
// please wait...", and a list without files says "No files shared yet".
// Message thread only.
class CloudDownloadList : public juce::Component
{
public:
    explicit CloudDownloadList (CloudFileList& listToShow);
    ~CloudDownloadList() override;

    // The download button and a double click on a file's name.
    std::function<void (int fileId, const juce::String& fileName)> onDownload;

    // The delete button, shown only for the user's own files.
    std::function<void (int fileId, const juce::String& fileName)> onDelete;

    // The close button.
    std::function<void()> onClose;

    // What the list shows, above it ("PROGRAMS IN THE CLOUD").
    void setHeading (const juce::String& text);

    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr const char* waitingText = "Contacting the server, please wait...";

    CloudFileList& fileList;
    juce::Label heading;
    TylTableList table;
    juce::Label details;
    juce::Label emptyListNote;
    std::unique_ptr<SingleFrameImgButton> deleteButton, downloadButton, closeButton;

private:
    void showFileList();
    void download();

    int shownEntriesVersion = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CloudDownloadList)
};
