#include "editor/EditorTestSupport.h"
#include "online/NotificationRecord.h"
#include "editor/online/OnlineTestSupport.h"
#include "ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

using editorTest::EditorFixture;
using editorTest::Layout;
using namespace onlineTest;

namespace
{
const juce::Rectangle<int> bellBounds { 40, 185, 32, 32 };

int widthAtListFont (const juce::String& text)
{
    return (int) std::ceil (juce::Font (24.0f).getStringWidthFloat (text));
}

// Chooses a list item as a click on it would.
void choose (TylCustomComboBox& list, int index)
{
    auto* item = list.getItem (index);
    ASSERT_NE (item, nullptr);
    item->onClick (item->id);
    deliverPendingMessages();
}

// Until the list is open and has come to rest, as a snapshot should show it.
bool waitForOpenList (TylCustomComboBox& list)
{
    return dispatchUntil ([&list]
                          { return list.isListOpen() && ! juce::Desktop::getInstance().getAnimator().isAnimating(); },
                          patienceMs);
}

bool badgeShown (TylNotificationSystemView& bell)
{
    // Left of the badge's number, inside its circle.
    return bell.createComponentSnapshot (bell.getLocalBounds()).getPixelAt (18, 8) == juce::Colour (0xFFFF0000);
}

constexpr const char* programsNews = "New factory programs: gospel and theatre organs";
constexpr const char* rotaryNews = "Version 2.4 brings a new rotary speaker model";
}

TEST (NotificationBell, ShowsUnreadNotificationsOnTheMainPageAndNeverOffersReadOnesAgain)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    ASSERT_EQ (service.addNotification (programsNews, "https://example.org/programs", "MRV2", ""), 0);
    ASSERT_EQ (service.addNotification (rotaryNews, "https://example.org/2.4", "", "Linux"), 0);
    ASSERT_EQ (service.addNotification ("For another product", "https://example.org/other", "XYZ9", ""), 0);

    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& processor = fixture.processor();
    auto& notifications = *processor.notifications;
    ASSERT_TRUE (dispatchUntil ([&notifications]
                                { return notifications.entries.size() == 2; },
                                patienceMs));

    juce::StringArray opened;
    notifications.openLink = [&opened] (const juce::String& link) { opened.add (link); return true; };

    // The bell of the editor now open (made by it when it shows the bell).
    auto placedBell = [&fixture]() -> TylNotificationSystemView*
    {
        auto* bell = fixture.get().processorViews->getNotificationBell();
        return bell != nullptr && bell->getParentComponent() != nullptr ? bell : nullptr;
    };

    fixture.openEditor();
    ASSERT_TRUE (dispatchUntil ([&placedBell]
                                { return placedBell() != nullptr; },
                                patienceMs));
    auto* shownBell = placedBell();
    auto& bell = *shownBell;

    // The bell and its list over it, on the MAIN page; the bell swings.
    auto* mainPage = fixture.ui().tabs->getTabContentComponent (0);
    auto& list = *bell.list;
    EXPECT_EQ (bell.getParentComponent(), mainPage);
    EXPECT_EQ (list.getParentComponent(), mainPage);
    EXPECT_EQ (bell.getBounds(), bellBounds);
    EXPECT_EQ (list.getBounds(), bellBounds);
    EXPECT_GT (bell.swingAmount, 0.01f);
    EXPECT_FALSE (badgeShown (bell)) << "no badge while it swings";

    ASSERT_EQ (list.getNumItems(), 2);
    EXPECT_EQ (list.getItemText (0), programsNews);
    EXPECT_EQ (list.getItemText (1), rotaryNews);
    EXPECT_EQ (bell.listItemWidth, juce::jmax (widthAtListFont (programsNews), widthAtListFont (rotaryNews)));
    EXPECT_EQ (list.itemHeight, 32);
    EXPECT_EQ (list.itemWidth, juce::jmin (bell.listItemWidth + 10, mainPage->getWidth() - 40 - 32));
    EXPECT_EQ (list.getTitle(), "There are unread notifications");

    // At rest: the badge counts the unread ones.
    bell.swingAmount = 0.0f;
    EXPECT_TRUE (badgeShown (bell));
    uiTest::writeSnapshot (bell, "notification_bell");

    list.layoutItems();
    ASSERT_TRUE (waitForOpenList (list));
    uiTest::writeSnapshot (*mainPage, "notification_list");

    // Opening one: its link, its record, one fewer.
    choose (list, 0);
    EXPECT_EQ (opened, juce::StringArray ({ "https://example.org/programs" }));
    ASSERT_EQ (notifications.entries.size(), 1);
    EXPECT_EQ (notifications.entries[0].text, rotaryNews);
    ASSERT_EQ (list.getNumItems(), 1);
    EXPECT_EQ (notifications.recordFile.loadFileAsString(), "1");
    EXPECT_TRUE (badgeShown (bell));

    // The next editor places the bell again with what is left.
    fixture.closeEditor();
    EXPECT_EQ (notifications.onEntriesChanged, nullptr) << "no bell follows the entries with the editor closed";
    fixture.openEditor();
    ASSERT_TRUE (dispatchUntil ([&placedBell]
                                { return placedBell() != nullptr; },
                                patienceMs));
    auto& nextBell = *placedBell();
    auto& nextList = *nextBell.list;
    EXPECT_EQ (nextList.getNumItems(), 1);

    // The last one: the list says so and the badge goes.
    choose (nextList, 0);
    EXPECT_EQ (opened.size(), 2);
    EXPECT_TRUE (notifications.entries.isEmpty());
    ASSERT_EQ (nextList.getNumItems(), 1);
    EXPECT_EQ (nextList.getItemText (0), TylNotificationSystem::noNotificationsText);
    EXPECT_EQ (nextBell.listItemWidth, widthAtListFont (TylNotificationSystem::noNotificationsText));
    EXPECT_EQ (nextList.getTitle(), "There aren't any new notifications");
    EXPECT_FALSE (badgeShown (nextBell));
    EXPECT_EQ (notifications.recordFile.loadFileAsString(), "1,2");

    // Choosing "No new notifications." opens nothing.
    choose (nextList, 0);
    EXPECT_EQ (opened.size(), 2);

    // A later start offers only what is new.
    ASSERT_EQ (service.addNotification ("Spring sale", "https://example.org/sale", "", ""), 0);
    TylNotificationSystem nextStart (processor.settingsFolder);
    int unread = -1;
    nextStart.onUnreadNotifications = [&unread] (int count) { unread = count; };
    ASSERT_TRUE (dispatchUntil ([&unread]
                                { return unread >= 0; },
                                patienceMs));
    EXPECT_EQ (unread, 1);
    ASSERT_EQ (nextStart.entries.size(), 1);
    EXPECT_EQ (nextStart.entries[0].text, "Spring sale");
}

TEST (NotificationBell, StaysAwayWithoutUnreadNotifications)
{
    // A service with nothing to tell, and one that is down.
    LiveService service;
    ASSERT_TRUE (service.isListening());

    for (const auto& address : { service.getBaseUrl(), closedAddress() })
    {
        SCOPED_TRACE (address);
        setServiceBaseUrl (address);
        EditorFixture fixture;
        auto& notifications = *fixture.processor().notifications;
        fixture.openEditor();
        fixture.get().actionListenerCallback ("ShowNotifications");
        dispatchFor (300);

        EXPECT_TRUE (notifications.entries.isEmpty());
        // No bell, and so no list, is made or placed.
        EXPECT_EQ (fixture.get().processorViews->getNotificationBell(), nullptr);
    }
}

// A hostile server's notifications: megabytes of text in one, and thousands
// of them. The list offers the first few, each cut to what a row shows, so
// the main page opens and paints as quickly as ever.
TEST (NotificationBell, AServersFloodIsListedCutAndAFewAtATime)
{
    // Written into a stream: appended to a string piece by piece, megabytes
    // would be scanned and copied whole at every piece.
    juce::MemoryOutputStream reply;
    reply << "<Notifications>";
    reply << "<Entry ID=\"1\" Link=\"https://example.org/1\">Big news "
          << juce::String::repeatedString ("Lorem ipsum dolor sit amet\n", 3000000 / 27) << "</Entry>";

    for (int id = 2; id <= 5000; ++id)
        reply << "<Entry ID=\"" << id << "\" Link=\"https://example.org/" << id << "\">News " << id << "</Entry>";

    reply << "</Notifications>";
    ScriptedServer hostile (ScriptedServer::httpResponse (200, reply.toString()));
    setServiceBaseUrl (hostile.getBaseUrl());

    EditorFixture fixture (Layout::embeddedWhenPresent);
    auto& notifications = *fixture.processor().notifications;
    ASSERT_TRUE (dispatchUntil ([&notifications]
                                { return notifications.entries.size() == 5000; },
                                patienceMs));

    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();
    editor.actionListenerCallback ("ShowNotifications");
    auto* bell = editor.processorViews->getNotificationBell();
    ASSERT_NE (bell, nullptr);
    auto& list = *bell->list;

    ASSERT_EQ (list.getNumItems(), 20);
    const auto first = list.getItem (0)->getText();
    EXPECT_TRUE (first.startsWith ("Big news Lorem ipsum")) << first.substring (0, 60);
    EXPECT_LE (first.length(), 303);
    EXPECT_FALSE (first.containsAnyOf ("\r\n"));
    EXPECT_EQ (list.getItem (19)->getText(), "News 20");
    EXPECT_LE (bell->listItemWidth, widthAtListFont (first));

    // Opened by a click, as the user sees it.
    list.mouseUp (uiTest::mouseEventFor (list));
    EXPECT_TRUE (waitForOpenList (list));
    EXPECT_TRUE (uiTest::writeSnapshot (editor, "notification_flood").existsAsFile());
    list.closeList();

    // Read one, and the next comes into the list.
    notifications.openLink = [] (const juce::String&)
    { return true; };
    choose (list, 0);
    ASSERT_EQ (list.getNumItems(), 20);
    EXPECT_EQ (list.getItem (0)->getText(), "News 2");
    EXPECT_EQ (list.getItem (19)->getText(), "News 21");

    fixture.closeEditor();
    setServiceBaseUrl (defaultServiceBaseUrl);
}
