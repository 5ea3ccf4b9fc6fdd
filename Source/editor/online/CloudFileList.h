#pragma once

#include "online/RequestThread.h"

#include <functional>
#include <vector>

// One stored file as a list reply describes it.
struct CloudFileEntry
{
    int ID = 0;
    juce::String FileName, FileNotes, UserName, DeviceID, Date;
};

// A list reply as the list's thread reads it.
struct CloudFileListReply
{
    bool failed = true;      // no reply, cloudErrorText or an empty body
    bool isFileList = false; // a FILELIST document
    std::vector<CloudFileEntry> entries;

    juce::String problem;       // why a reply that is no file list was refused, in the reader's words
    int entriesWithoutName = 0; // FILE entries with no file name, left out of entries
    int entriesLeftOut = 0;     // past the entries the reader keeps, never read
};

// What the cloud panel's download list knows and shows, without drawing it:
// the list request of one file type (on a thread named
// "TylCloudDownloadThread"), the parsed entries in reply order, the table's
// cell texts, the selected entry with its details text, and which of the
// table, the note of an empty list, the delete button and the download
// button are visible. The list component mirrors these after every onChanged.
//
// Message thread, except the request and the reading of its reply.
class CloudFileList
{
public:
    // The device id as the panel has it; compared with each entry's DeviceID
    // (with line breaks removed and trimmed) to offer deleting own files.
    explicit CloudFileList (const juce::String& deviceId);
    ~CloudFileList();

    // After any change of the members below.
    std::function<void()> onChanged;

    // A list request that brought nothing (failure or an empty reply).
    std::function<void (juce::String message)> onError;

    static constexpr const char* listFailedText =
        "The Cloud service is temporarily unavailable or there are no files of this type to download yet.\nPlease retry later.";
    static constexpr const char* selectPromptText = "Select a file to download.";

    // Over the table when the service lists no files of the type.
    static constexpr const char* emptyListText = "No files shared yet";

    // In the details line when the reply was no file list; the list stays empty.
    static juce::String refusedListText (const juce::String& problem);

    // After the select prompt, when some entries were not listed; empty when none.
    static juce::String entriesNotListedText (int withoutName, int leftOut);

    // Clears the details, hides the table and both buttons, then requests
    // the list of the type; the reply arrives through handleListReply.
    void loadList (int type);

    // Cancels the list request in flight; its reply is dropped.
    void cancelRequest();

    // Any thread (the list's): the reply read, with the entries of a
    // FILELIST document (tag names in any case), each text as much as one
    // line shows; an entry without a file name is counted, not listed (it
    // would be a blank row). Anything else has no entries, and problem says
    // why.
    static CloudFileListReply parseFileList (const juce::String& reply);

    // The list request's reply, as parseFileList read it: the table shows
    // its entries, the details line the select prompt and how many entries
    // were not listed (for a reply that is no file list: no rows, and the
    // details line says why); an empty reply or cloudErrorText empties the
    // list and calls onError.
    void handleListReply (CloudFileListReply reply);

    // Column 1 the file name, 2 the user name, 3 the date; empty past the entries.
    juce::String getCellText (int column, int row) const;

    // The table's selection: nothing for a row without an entry.
    void showDetails (int row);

    bool isLoading() const { return request.isBusy(); }

    std::vector<CloudFileEntry> entries;
    int entriesVersion = 0;          // counts every refill of entries
    int fileType = 0;
    const juce::String ownDeviceId;
    int selectedFileId = 0;
    juce::String selectedFileName;
    juce::String detailsText;
    bool tableVisible = false;
    bool emptyListNoteVisible = false;   // a file list arrived and holds no files
    bool deleteButtonVisible = false;
    bool downloadButtonVisible = false;

private:
    void changed();

    RequestThread request { "TylCloudDownloadThread", RequestThread::Ending::detached };

    JUCE_DECLARE_NON_COPYABLE (CloudFileList)
};
