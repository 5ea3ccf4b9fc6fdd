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

    const auto document = ReplyList::read (reply, &read.problem);

    if (! document.has_value())
        return read;

    read.isFileList = document->rootTag.equalsIgnoreCase ("FILELIST");

    if (! read.isFileList)
    {
        read.problem = "its root element is not FILELIST";
        return read;
    }

    read.entriesLeftOut = document->itemsLeftOut;

    for (const auto& file : document->items)
    {
        if (! file.hasTagName ("FILE"))
            continue;

        // What the rows and the details show is kept as shown: one line
        // each, as much as fits a row.
        auto fileName = ServiceText::forOneLine (file.getAttribute ("FileName"));

        // Nothing to show in its row, nor to tell it from another.
        if (fileName.trim().isEmpty())
        {
            ++read.entriesWithoutName;
            continue;
        }

        read.entries.push_back ({ file.getAttribute ("ID").getIntValue(),
                                  std::move (fileName),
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

    const auto notListed = entriesNotListedText (reply.entriesWithoutName, reply.entriesLeftOut);

    if (! reply.isFileList)
        detailsText = refusedListText (reply.problem);
    else if (notListed.isEmpty())
        detailsText = selectPromptText;
    else
        detailsText = juce::String (selectPromptText) + "\n" + notListed;

    emptyListNoteVisible = reply.isFileList && entries.empty() && notListed.isEmpty();
    tableVisible = true;
    ++entriesVersion;
    changed();
}

juce::String CloudFileList::refusedListText (const juce::String& problem)
{
    return "The list from the Cloud service could not be read: " + problem + ".";
}

juce::String CloudFileList::entriesNotListedText (int withoutName, int leftOut)
{
    juce::StringArray parts;

    if (withoutName > 0)
        parts.add (juce::String (withoutName) + (withoutName == 1 ? " entry" : " entries") + " without a file name skipped.");

    if (leftOut > 0)
        parts.add (juce::String (leftOut) + (leftOut == 1 ? " entry" : " entries") + " past the first "
                   + juce::String (ReplyList::maximumItems) + " not read.");

    return parts.joinIntoString (" ");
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
