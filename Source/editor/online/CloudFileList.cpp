#include "editor/online/CloudFileList.h"

#include "editor/online/CloudRequests.h"
#include "editor/online/ServiceText.h"
#include "parameters/StoredFiles.h"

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

    request.start ([address] (HttpFetch& fetch) -> std::optional<juce::String> { return cloudHttpGet (address, fetch); },
                   [this] (const juce::String& reply) { handleListReply (reply); });
}

void CloudFileList::cancelRequest()
{
    request.stop();
}

void CloudFileList::handleListReply (const juce::String& reply)
{
    if (reply.isNotEmpty() && reply != cloudErrorText)
    {
        parseFileList (reply);
        tableVisible = true;
        changed();
        return;
    }

    entries.clear();
    ++entriesVersion;
    emptyListNoteVisible = false;
    changed();

    if (onError != nullptr)
        onError (listFailedText);
}

void CloudFileList::parseFileList (const juce::String& documentText)
{
    entries.clear();
    selectedFileId = 0;
    selectedFileName = {};
    detailsText = {};
    emptyListNoteVisible = false;

    // The guarded parser: the reply comes from the network.
    const auto document = StoredFiles::parseXml (documentText);

    if (document != nullptr && document->getTagName().equalsIgnoreCase ("FILELIST"))
    {
        for (const auto* file : document->getChildIterator())
        {
            if (! file->getTagName().equalsIgnoreCase ("FILE"))
                continue;

            // What the rows and the details show is kept as shown: one line
            // each, as much as fits a row.
            entries.push_back ({ file->getIntAttribute ("ID"),
                                 ServiceText::forOneLine (file->getStringAttribute ("FileName")),
                                 ServiceText::forOneLine (file->getStringAttribute ("FileNotes")),
                                 ServiceText::forOneLine (file->getStringAttribute ("UserName")),
                                 file->getStringAttribute ("DeviceID"),
                                 file->getStringAttribute ("Date") });
        }

        detailsText = selectPromptText;
        emptyListNoteVisible = entries.empty();
    }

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
