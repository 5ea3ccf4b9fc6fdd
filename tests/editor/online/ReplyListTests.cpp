#include "editor/EditorTestSupport.h"
#include "editor/online/OnlineTestSupport.h"
#include "editor/online/ServiceText.h"
#include "online/ReplyList.h"
#include "platform/WebLinkLauncher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using editorTest::EditorFixture;
using editorTest::Layout;
using namespace onlineTest;

namespace
{
    // Entities where a sentence belongs, as much as a reply holds: the
    // framework's reader copied the value whole for each one.
    juce::String hostileValue()
    {
        juce::MemoryOutputStream value;

        for (int i = 0; i < 838000; ++i)
            value << "x&lt;";

        return value.toString();
    }

    // What the value reads as: "x<" for each entity.
    constexpr int hostileValueChars = 2 * 838000;

    juce::String repeated (const juce::String& piece, int times)
    {
        juce::MemoryOutputStream text;

        for (int i = 0; i < times; ++i)
            text << piece;

        return text.toString();
    }
}

TEST (ReplyList, ReadsTheItemsOfAListWithTheirAttributesAndText)
{
    // An "e" with an acute accent, as UTF-8 and as a character reference.
    const auto list = ReplyList::read (juce::String::fromUTF8 ("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                                               "<FILELIST>\n"
                                                               "  <FILE ID=\"7\" FileName=\"Tom &amp; Jerry \xc3\xa9 &#233;\" Date=\"1/2/2025\">"
                                                               "Notes <b>bold</b> &lt;end&gt;<!-- left out --></FILE>\n"
                                                               "  <file ID=\"8\">\n"
                                                               "    <nested>inside</nested>\n"
                                                               "  </file>\n"
                                                               "  <Other/>\n"
                                                               "</FILELIST>"));

    ASSERT_TRUE (list.has_value());
    EXPECT_EQ (list->rootTag, "FILELIST");
    ASSERT_EQ (list->items.size(), 3u);
    EXPECT_EQ (list->itemsLeftOut, 0);

    const auto& first = list->items[0];
    EXPECT_TRUE (first.hasTagName ("file"));
    EXPECT_EQ (first.getAttribute ("ID"), "7");
    // The text came decoded from the fetch: a declared encoding changes nothing.
    EXPECT_EQ (first.getAttribute ("FileName"), juce::String::fromUTF8 ("Tom & Jerry \xc3\xa9 \xc3\xa9"));
    EXPECT_EQ (first.getAttribute ("fileName"), "") << "attribute names are exact";
    EXPECT_EQ (first.text, "Notes bold <end>");

    // Runs of white space alone between tags are no text.
    EXPECT_EQ (list->items[1].tagName, "file");
    EXPECT_EQ (list->items[1].text, "inside");
    EXPECT_EQ (list->items[2].tagName, "Other");
}

TEST (ReplyList, ReadsAHostileValueWhole)
{
    const auto list = ReplyList::read ("<FILELIST><FILE FileName=\"" + hostileValue() + "\"/></FILELIST>");

    ASSERT_TRUE (list.has_value());
    ASSERT_EQ (list->items.size(), 1u);
    const auto name = list->items[0].getAttribute ("FileName");
    EXPECT_EQ (name.length(), hostileValueChars);
    EXPECT_TRUE (name.startsWith ("x<x<"));
    EXPECT_TRUE (name.endsWith ("x<"));
}

// Each refused with the reason: what is not XML, what would bring entities
// of the sender's own, and what would take more than a list's room.
TEST (ReplyList, RefusesWhatIsNoListWithinItsBounds)
{
    const auto nested = [] (int depth)
    { return repeated ("<a>", depth) + repeated ("</a>", depth); };

    const auto withAttributes = [] (int count)
    {
        juce::String element ("<I");

        for (int i = 0; i < count; ++i)
            element << " a" << i << "=\"\"";

        return element + "/>";
    };

    const struct
    {
        const char* what;
        juce::String text;
        const char* reason;
    } cases[] = {
        { "empty", "", "not well-formed XML (no element found at line 1, column 0)" },
        { "plain text", "Thank you", "not well-formed XML (syntax error at line 1, column 0)" },
        { "cut off", "<L><I>", "not well-formed XML (no element found at line 1, column 6)" },
        { "text after the list", "<L/>more", "not well-formed XML (junk after document element at line 1, column 4)" },
        { "an undefined entity", "<L>&nbsp;</L>", "not well-formed XML (undefined entity at line 1, column 3)" },
        { "a document type", "<!DOCTYPE x [<!ENTITY a \"b\">]><L>&a;</L>", "a document type declaration" },
        { "nested too deeply", nested (ReplyList::maximumDepth + 1), "elements nested too deeply" },
        { "nested a million deep", nested (1000000), "elements nested too deeply" },
        { "too many attributes", "<L>" + withAttributes (ReplyList::maximumAttributes + 1) + "</L>", "an element with too many attributes" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::String problem;
        EXPECT_FALSE (ReplyList::read (c.text, &problem).has_value());
        EXPECT_EQ (problem, c.reason);
    }

    // The list's own element is the first level.
    const auto atTheBounds = ReplyList::read ("<L>" + withAttributes (ReplyList::maximumAttributes) + nested (ReplyList::maximumDepth - 1) + "</L>");
    ASSERT_TRUE (atTheBounds.has_value());
    EXPECT_EQ (atTheBounds->items[0].attributes.size(), (size_t) ReplyList::maximumAttributes);
}

TEST (ReplyList, KeepsTheFirstItemsOfAFloodAndCountsTheRest)
{
    const auto list = ReplyList::read ("<L>" + repeated ("<I>x</I>", ReplyList::maximumItems + 5) + "</L>");

    ASSERT_TRUE (list.has_value());
    EXPECT_EQ (list->items.size(), (size_t) ReplyList::maximumItems);
    EXPECT_EQ (list->itemsLeftOut, 5);
    EXPECT_EQ (list->items.back().text, "x");
}

//==============================================================================
namespace
{
    constexpr int messagesWhileHeld = 50;
}

// A hostile server's notification list and file list, each as much as a
// reply holds of entities in one value (the framework's reader spent half a
// minute on either, on the message thread, in every instance a host made).
// Both are read on their requests' threads: the window's thread serves its
// messages while a reply is read, and then shows what it held, cut.
TEST (ReplyList, AHostileReplyIsReadOffTheMessageThreadThroughTheEditor)
{
    const auto value = hostileValue();
    const auto notifications = "<Notifications><Entry ID=\"1\" Link=\"" + value + "\">News</Entry></Notifications>";
    const auto fileList = "<FILELIST><FILE ID=\"3\" FileName=\"" + value + "\" Date=\"1/2/2025\"/></FILELIST>";

    for (const auto* reply : { &notifications, &fileList })
        ASSERT_LE (reply->getNumBytesAsUTF8(), HttpFetch::defaultMaximumReplyBytes) << "within the cap: the reply is read";

    ScriptedServer hostile ([&] (const juce::String& requestLine) -> juce::String
                            {
        if (requestLine.contains ("check_notifications.asp"))
            return ScriptedServer::httpResponse (200, notifications);

        if (requestLine.contains ("a=find"))
            return ScriptedServer::httpResponse (200, "Organist");

        if (requestLine.contains ("a=list"))
            return ScriptedServer::httpResponse (200, fileList);

        return ScriptedServer::httpResponse (404, "Not here"); });

    setServiceBaseUrl (hostile.getBaseUrl());
    ReadGate gate (ReadGate::Reader::replyList);

    // The processor asks for the notifications as it is made.
    EditorFixture fixture (Layout::embeddedWhenPresent);
    fixture.processor().setGlobalSetting ("HideWelcome", "1");
    auto& editor = fixture.openEditor();
    auto& model = *fixture.processor().notifications;

    ASSERT_TRUE (dispatchUntil ([]
                                { return ReadGate::begun >= 1; },
                                patienceMs))
        << "the notification reply was never read";
    EXPECT_EQ (serveMessageChain (messagesWhileHeld), messagesWhileHeld);
    EXPECT_TRUE (model.entries.isEmpty()) << "the reply was still being read";

    // The processor announces the entry; the open editor places the bell.
    const auto placedBell = [&editor]
    { return editor.processorViews->getNotificationBell(); };

    {
        MessageThreadWatch window;
        ReadGate::release();
        ASSERT_TRUE (dispatchUntil ([&placedBell]
                                    { return placedBell() != nullptr && placedBell()->getParentComponent() != nullptr; },
                                    patienceMs));
        deliverPendingMessages();
        printMeasured ("the window's longest wait for the notification reply", "notificationReplyLongestGapMs", window.longestGapMs());
    }

    // The entry is offered with its link as it came; the list shows its text.
    ASSERT_EQ (model.entries.size(), 1);
    const auto& entry = model.entries.getReference (0);
    EXPECT_EQ (entry.text, "News");
    EXPECT_EQ (entry.link.length(), hostileValueChars);
    EXPECT_EQ (placedBell()->list->getItemText (0), "News");
    // Such a link is opened nowhere: it is no web address.
    EXPECT_FALSE (platform::isOpenableWebLink (entry.link));

    // The file list, through the cloud panel.
    ReadGate::released = false;
    const int readsBefore = ReadGate::begun;
    editor.handleControlClick ("btn_Cloud_Program_Download", 1.0);
    auto& files = editor.cloudManager->session.fileList;

    ASSERT_TRUE (dispatchUntil ([readsBefore]
                                { return ReadGate::begun > readsBefore; },
                                patienceMs))
        << "the list reply was never read";
    EXPECT_EQ (serveMessageChain (messagesWhileHeld), messagesWhileHeld);
    EXPECT_FALSE (files.tableVisible) << "the reply was still being read";

    {
        MessageThreadWatch window;
        ReadGate::release();
        ASSERT_TRUE (dispatchUntil ([&files]
                                    { return files.tableVisible; },
                                    patienceMs));
        ASSERT_TRUE (dispatchUntil ([&editor]
                                    { return editor.cloudManager->getAlpha() >= 1.0f && ! juce::Desktop::getInstance().getAnimator().isAnimating(); },
                                    patienceMs)); // faded in
        printMeasured ("the window's longest wait for the file list reply", "fileListReplyLongestGapMs", window.longestGapMs());
    }

    // The name is shown as much as one row holds, cut where "..." says so.
    auto& table = editor.cloudManager->downloadList.table;
    ASSERT_EQ (table.table.getNumRows(), 1);
    const auto shownName = table.onCellText (1, 0);
    EXPECT_EQ (shownName, repeated ("x<", ServiceText::maximumChars / 2) + "...");
    EXPECT_TRUE (uiTest::writeSnapshot (editor, "cloud_list_hostile_name").existsAsFile());

    EXPECT_EQ (ReadGate::onMessageThread, 0) << "a reply was read on the message thread";
    editor.cloudManager.reset();
    setServiceBaseUrl (defaultServiceBaseUrl);
}
