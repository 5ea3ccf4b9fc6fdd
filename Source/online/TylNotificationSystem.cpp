#include "online/TylNotificationSystem.h"

#include "online/NotificationRecord.h"
#include "online/ServiceAddress.h"
#include "parameters/StoredFiles.h"
#include "platform/WebLinkLauncher.h"

TylNotificationSystem::TylNotificationSystem (const juce::String& settingsFolder)
    : openLink ([] (const juce::String& link) { return platform::openWebLink (link); }),
      url (serviceBaseUrl() + "check_notifications.asp"),
      recordFile (juce::File (settingsFolder).getChildFile (NotificationRecord::fileName))
{
    request = std::make_unique<AsyncHttpStringGet> (url, [this] (juce::String reply)
    {
        handleResult (handleReply (reply));
    });
}

TylNotificationSystem::~TylNotificationSystem()
{
    request.reset();
}

juce::String TylNotificationSystem::handleReply (const juce::String& reply)
{
    if (reply.startsWith ("Error"))
        return reply;

    // The guarded parser: the reply comes from the network.
    const auto document = StoredFiles::parseXml (reply);

    if (document == nullptr || ! document->getTagName().equalsIgnoreCase ("Notifications"))
        return "KO";

    entries.clear();
    readIds = NotificationRecord::read (recordFile, &fileReports);

    for (const auto* entry : document->getChildIterator())
    {
        if (! entry->getTagName().equalsIgnoreCase ("Entry"))
            continue;

        const auto product = entry->getStringAttribute ("Product_Code");
        const auto system = entry->getStringAttribute ("OS_Name");

        if (product.isNotEmpty() && product != productCode)
            continue;

        if (system.isNotEmpty() && ! system.containsIgnoreCase (systemName))
            continue;

        const int id = entry->getIntAttribute ("ID");

        if (NotificationRecord::piecesContain (readIds, id))
            continue;

        entries.add ({ id, entry->getStringAttribute ("Date_Time_Created"), entry->getAllSubText(), entry->getStringAttribute ("Link") });
    }

    return "OK";
}

void TylNotificationSystem::handleResult (const juce::String& result)
{
    // Failures, refusals and empty lists show nothing.
    if (result != "OK" || entries.isEmpty())
        return;

    if (onUnreadNotifications != nullptr)
        onUnreadNotifications (entries.size());

    entriesChanged();
}

void TylNotificationSystem::openNotification (int id)
{
    int index = -1;

    for (int i = 0; i < entries.size() && index < 0; ++i)
        if (entries.getReference (i).ID == id)
            index = i;

    if (index < 0)
        return;

    // An entry whose link cannot be opened is still read and removed.
    if (openLink != nullptr)
        openLink (entries.getReference (index).link);

    markAsRead (id);
    entries.remove (index);
    entries.minimiseStorageOverheads();
    entriesChanged();
}

void TylNotificationSystem::markAsRead (int id)
{
    // A record that cannot be written is reported: the entry comes back at
    // the next start.
    NotificationRecord::append (recordFile, id, &fileReports);
    readIds = NotificationRecord::read (recordFile, &fileReports);
}

void TylNotificationSystem::entriesChanged()
{
    if (onEntriesChanged != nullptr)
        onEntriesChanged();
}
