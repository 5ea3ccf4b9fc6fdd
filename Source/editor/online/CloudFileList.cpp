#include "editor/online/CloudFileList.h"

#include "editor/online/CloudRequests.h"
#include "editor/online/ServiceText.h"
#include "online/ReplyList.h"

CloudFileList::CloudFileList (const juce::String& deviceId)
    : ownDeviceId (deviceId.removeCharacters ("\r\n").trim())
{
}

CloudFileList::~CloudFileList()
{
    request.stop();
}

void CloudFileList::changed()
{
    if (onChanged != nullptr)
        onChanged();
}

void CloudFileList::loadList (int type)
{
    detailsText = {};
    tableVisible = false;
    emptyListNoteVisible = false;
    deleteButtonVisible = false;
    downloadButtonVisible = false;
    fileType = type;
    changed();

    const auto address = cloudListAddress (type, ownDeviceId);

    request.start<CloudFileListReply> ([address] (HttpFetch& fetch) -> std::optional<CloudFileListReply>
                                       { return parseFileList (cloudHttpGet (address, fetch)); },
                                       [this] (CloudFileListReply& reply)
                                       { handleListReply (std::move (reply)); });
}

void CloudFileList::cancelRequest()
{
    request.stop();
}

CloudFileListReply CloudFileList::parseFileList (const juce::String& reply)
{
    CloudFileListReply read;
    read.failed = reply.isEmpty() || reply == cloudErrorText;

    if (read.failed)
        return read;

    const auto document = ReplyList::read (reply);
    read.isFileList = document.has_value() && document->rootTag.equalsIgnoreCase ("FILELIST");

    if (! read.isFileList)
        return read;

    for (const auto& file : document->items)
    {
        if (! file.hasTagName ("FILE"))
            continue;

        // What the rows and the details show is kept as shown: one line
        // each, as much as fits a row.
        read.entries.push_back ({ file.getAttribute ("ID").getIntValue(),
                                  ServiceText::forOneLine (file.getAttribute ("FileName")),
                                  ServiceText::forOneLine (file.getAttribute ("FileNotes")),
                                  ServiceText::forOneLine (file.getAttribute ("UserName")),
                                  file.getAttribute ("DeviceID"),
                                  file.getAttribute ("Date") });
    }

    return read;
}

void CloudFileList::handleListReply (CloudFileListReply reply)
{
    if (reply.failed)
    {
        entries.clear();
        ++entriesVersion;
        emptyListNoteVisible = false;
        changed();

        if (onError != nullptr)
            onError (listFailedText);

        return;
    }

    entries = std::move (reply.entries);
    selectedFileId = 0;
    selectedFileName = {};
    detailsText = reply.isFileList ? juce::String (selectPromptText) : juce::String();
    emptyListNoteVisible = reply.isFileList && entries.empty();
    tableVisible = true;
    ++entriesVersion;
    changed();
}

juce::String CloudFileList::getCellText (int column, int row) const
{
    if (row < 0 || row >= (int) entries.size())
        return {};

    const auto& entry = entries[(size_t) row];

    switch (column)
    {
        case 1:  return entry.FileName;
        case 2:  return entry.UserName;
        case 3:  return cloudDateText (entry.Date);
        default: return {};
    }
}

void CloudFileList::showDetails (int row)
{
    if (row < 0 || row >= (int) entries.size())
        return;

    const auto& entry = entries[(size_t) row];

    // Users delete only their own files (the service checks it again).
    deleteButtonVisible = ownDeviceId.isNotEmpty() && entry.DeviceID == ownDeviceId;
    downloadButtonVisible = true;
    selectedFileId = entry.ID;
    selectedFileName = entry.FileName;
    detailsText = "File Name: " + entry.FileName
                + "\nDescription: " + entry.FileNotes
                + "\nUploaded on: " + cloudDateText (entry.Date) + " by " + entry.UserName;
    changed();
}
