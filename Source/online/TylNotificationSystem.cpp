#include "online/TylNotificationSystem.h"

#include "online/NotificationRecord.h"
#include "online/ServiceAddress.h"
#include "platform/WebLinkLauncher.h"

#include <algorithm>

TylNotificationSystem::TylNotificationSystem (const juce::String& settingsFolder)
    : openLink ([] (const juce::String& link) { return platform::openWebLink (link); }),
      url (serviceBaseUrl() + "check_notifications.asp"),
      recordFile (juce::File (settingsFolder).getChildFile (NotificationRecord::fileName))
{
    request = std::make_unique<AsyncHttpStringGet> (
        url, [this] (const AsyncHttpStringGet::Reply& reply)
        { handleResult (handleReply (reply)); },
        readReply);
}

TylNotificationSystem::~TylNotificationSystem()
{
    request.reset();
}

AsyncHttpStringGet::Reply TylNotificationSystem::readReply (const juce::String& body)
{
    auto reply = AsyncHttpStringGet::replyFor (body);

    if (! reply.list.has_value())
        return reply;

    auto& items = reply.list->items;

    const auto offeredHere = [] (const ReplyList::Item& entry)
    {
        const auto product = entry.getAttribute ("Product_Code");
        const auto system = entry.getAttribute ("OS_Name");

        return entry.hasTagName ("Entry")
               && (product.isEmpty() || product == productCode)
               && (system.isEmpty() || system.containsIgnoreCase (systemName));
    };

    items.erase (std::remove_if (items.begin(), items.end(), [&] (const auto& entry)
                                 { return ! offeredHere (entry); }),
                 items.end());
    return reply;
}

juce::String TylNotificationSystem::handleReply (const AsyncHttpStringGet::Reply& reply)
{
    if (reply.message.startsWith ("Error"))
        return reply.message;

    if (! reply.list.has_value() || ! reply.list->rootTag.equalsIgnoreCase ("Notifications"))
        return "KO";

    entries.clear();
    readIds = NotificationRecord::read (recordFile, &fileReports);

    // Looked up, not searched: a reply may list thousands, the record as many.
    const auto opened = NotificationRecord::idsIn (readIds);

    for (const auto& entry : reply.list->items)
    {
        const int id = entry.getAttribute ("ID").getIntValue();

        if (opened.count ((juce::int64) id) == 0)
            entries.add ({ id, entry.getAttribute ("Date_Time_Created"), entry.text, entry.getAttribute ("Link") });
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
