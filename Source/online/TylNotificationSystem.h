#pragma once

#include "online/AsyncHttpStringGet.h"
#include "parameters/StoredFileReports.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

// One notification from the service.
struct NotificationEntry
{
    int ID = 0;
    juce::String dateTimeCreated;   // kept, not shown
    juce::String text;
    juce::String link;
};

// The notifications of this product for this system that the user has not
// opened yet. The processor creates it (and so asks the service, once) and
// owns it; the editor shows it as the bell on its main page
// (TylNotificationSystemView), with the list over it. Opening an entry opens
// its link in the browser (http and https only), records its ID in
// "notifications.bin" in the settings folder so that it is never offered
// again, and removes it.
//
// Message thread: the reply (read on the request's thread), the time-out and
// every change of the entries and of the record arrive there.
class TylNotificationSystem
{
public:
    static constexpr const char* noNotificationsText = "No new notifications.";
    // The product code and the system an entry may name to be offered here.
    static constexpr const char* productCode = "MRV2";
    static constexpr const char* systemName = "Linux";

    // Starts the request to serviceBaseUrl() + "check_notifications.asp".
    explicit TylNotificationSystem (const juce::String& settingsFolder);
    ~TylNotificationSystem();

    // Called with the number of unread entries whenever a reply brought some.
    std::function<void (int count)> onUnreadNotifications;

    // Called after the entries changed (the bell's list follows them).
    std::function<void()> onEntriesChanged;

    // Any thread (the request's): a reply body read as a list, keeping only
    // the entries of this product for this system.
    static AsyncHttpStringGet::Reply readReply (const juce::String& body);

    // A reply (or an error text) of the request, as readReply made it: "OK"
    // when it was a notification list, "KO" when it was not, the error text
    // itself for one. The entries the user has opened are left out.
    juce::String handleReply (const AsyncHttpStringGet::Reply& reply);

    // The list's choice: opens the entry with this ID (nothing when there is
    // none), records it as read and removes it.
    void openNotification (int id);

    // Records an ID in the record file.
    void markAsRead (int id);

    // How a link is opened; the platform's launcher unless a test says otherwise.
    std::function<bool (const juce::String& link)> openLink;

    juce::String url;
    juce::File recordFile;

    // One line each time the record could not be used (see StoredFileReports).
    StoredFileReports fileReports;
    juce::StringArray readIds;
    juce::Array<NotificationEntry> entries;

private:
    void handleResult (const juce::String& result);
    void entriesChanged();

    std::unique_ptr<AsyncHttpStringGet> request;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TylNotificationSystem)
};
