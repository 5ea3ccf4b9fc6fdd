/*
 * Drives the notification system against a live service, scripted servers and hand-fed replies,
 * and checks what it offers and what it records. The live service filters entries by product and
 * system and leaves out IDs already in the record file; opening an entry calls openLink, removes
 * it from entries and appends its ID to that record. The record file's failure cases are covered:
 * a missing, damaged, oversized, unwritable or unreadable record, or one that is a pipe or a link.
 * A helper constructs a system under a closed address so handleReply can be fed by hand, and
 * LivingOpener stands in for a browser that outlives the request.
 */
#include "online/AsyncHttpStringGet.h"
#include "online/NotificationRecord.h"
#include "online/TylNotificationSystem.h"
#include "editor/online/OnlineTestSupport.h"
#include "platform/WebLinkLauncher.h"
#include "processor/ProcessorTestSupport.h"
#include "support/FileSizeLimit.h"
#include "support/LoopbackServer.h"
#include "support/StoredFileCases.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>

using namespace onlineTest;

namespace
{
    // Collects the entries' IDs in the order the system keeps them, so a whole offer can be
    // compared as one array.
    juce::Array<int> idsOf (const TylNotificationSystem& notifications)
    {
        juce::Array<int> ids;

        for (const auto& entry : notifications.entries)
            ids.add (entry.ID);

        return ids;
    }

    // A notification system whose own request fails at once; replies are fed by hand.
    std::unique_ptr<TylNotificationSystem> offlineNotifications (const ScratchFolder& settings)
    {
        // The closed address is in force only while the system is constructed, so its own request
        // fails at once; restoring the default right after keeps later systems in the same process
        // on the usual address.
        setServiceBaseUrl (closedAddress());
        auto notifications = std::make_unique<TylNotificationSystem> (settings.getPath());
        setServiceBaseUrl (defaultServiceBaseUrl);
        return notifications;
    }

    // An opener that lives on after it was started, as a browser does,
    // holding whatever it inherited: it waits on a named pipe until the test
    // releases it (its script is fixed; the link is only its $1).
    class LivingOpener
    {
    public:
        // Makes the named pipe the opener's shell reads from, with read and write for the owner
        // only.
        LivingOpener() { ::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600); }

        // Releasing here keeps a still-waiting shell from blocking for ever after a test fails
        // early.
        ~LivingOpener() { release(); }

        // With sh -c the first argument after the script becomes $0, so the script reads one line
        // from the pipe and then exits; anything appended after the pipe's path lands in $1 and is
        // ignored.
        juce::StringArray command() const { return { "/bin/sh", "-c", "read line < \"$0\"", pipe.getFullPathName() }; }

        // True once the opener waits on the pipe.
        bool waitUntilWaiting()
        {
            // A non-blocking open for writing on a FIFO fails until some process has it open for
            // reading, so the first success means the shell is waiting; 2000 tries at 10 ms allow
            // about 20 seconds.
            for (int attempt = 0; attempt < 2000 && writer < 0; ++attempt)
            {
                writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);

                if (writer < 0)
                    juce::Thread::sleep (10);
            }

            return writer >= 0;
        }

        // True when the opener still waited (a pipe nobody reads takes nothing).
        bool release()
        {
            // Writing to a pipe whose reader is gone raises SIGPIPE, which would end the test
            // process; ignored, the write just fails and release returns false.
            std::signal (SIGPIPE, SIG_IGN);
            const bool taken = writer >= 0 && ::write (writer, "\n", 1) == 1;

            if (writer >= 0)
                ::close (writer);

            // Reset so a second release, as from the destructor, writes nothing and returns false.
            writer = -1;
            return taken;
        }

    private:
        ScratchFolder scratch;
        juce::File pipe { scratch.getFolder().getChildFile ("opener-waits") };
        int writer = -1;
    };

    // Three entries with IDs 12, 15 and 20, fed by hand to systems whose own request failed; the
    // record cases below mark these IDs.
    const char* const threeEntries = R"(<?xml version="1.0" encoding="UTF-8"?>
<Notifications>
  <Entry ID="12" Link="https://example.org/12">Twelve</Entry>
  <Entry ID="15" Link="https://example.org/15">Fifteen</Entry>
  <Entry ID="20" Link="https://example.org/20">Twenty</Entry>
</Notifications>)";
}

// Seven entries go to the live service, and a record holding "7" marks the last as opened. The
// expected offer 1, 2, 5 shows the filtering: 3 names another product, 4 and 6 name other systems,
// and 5 matches "ubuntu LINUX" regardless of case.
TEST (Notifications, OfferUnreadEntriesOfThisProductAndSystemOnly)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());

    const struct { const char* text; const char* product; const char* system; } offered[] = {
        { "For MRV2 on Linux",   "MRV2", "Linux" },          // 1
        { "For everyone",        "",     "" },               // 2
        { "Another product",     "XYZ9", "" },               // 3
        { "Only macOS",          "",     "macOS" },          // 4
        { "Any case",            "MRV2", "ubuntu LINUX" },   // 5
        { "Windows only",        "MRV2", "Windows 11" },     // 6
        { "Opened before",       "",     "" },               // 7
    };

    for (const auto& entry : offered)
        ASSERT_EQ (service.addNotification (entry.text, "https://example.org/news", entry.product, entry.system), 0);

    ScratchFolder settings;
    // Seeds the record before the system starts, so its first reply is already filtered by it.
    ASSERT_TRUE (settings.getFolder().getChildFile (NotificationRecord::fileName).replaceWithText ("7"));

    auto notifications = std::make_unique<TylNotificationSystem> (settings.getPath());
    int unread = -1;
    notifications->onUnreadNotifications = [&unread] (int count) { unread = count; };
    ASSERT_TRUE (dispatchUntil ([&unread]
                                { return unread >= 0; },
                                patienceMs));

    EXPECT_EQ (unread, 3);
    EXPECT_EQ (idsOf (*notifications), juce::Array<int> ({ 1, 2, 5 }));
    EXPECT_EQ (notifications->entries[0].text, "For MRV2 on Linux");

    juce::StringArray opened;
    notifications->openLink = [&opened] (const juce::String& link) { opened.add (link); return true; };
    // Opening ID 2 passes its link to openLink, drops it from the entries and appends it after the
    // existing 7, giving "7,2".
    notifications->openNotification (2);

    EXPECT_EQ (opened, juce::StringArray ({ "https://example.org/news" }));
    EXPECT_EQ (idsOf (*notifications), juce::Array<int> ({ 1, 5 }));
    EXPECT_EQ (settings.getFolder().getChildFile (NotificationRecord::fileName).loadFileAsString(), "7,2");

    // The next start does not offer what was opened.
    notifications = std::make_unique<TylNotificationSystem> (settings.getPath());
    unread = -1;
    notifications->onUnreadNotifications = [&unread] (int count) { unread = count; };
    ASSERT_TRUE (dispatchUntil ([&unread]
                                { return unread >= 0; },
                                patienceMs));
    // The fresh system reads "7,2" and leaves out both.
    EXPECT_EQ (idsOf (*notifications), juce::Array<int> ({ 1, 5 }));
}

// Each case starts from a given record, feeds the three entries, then marks one ID and reads the
// record back.
TEST (Notifications, RecordFileIsReadWithinBoundsAndRewrittenWhole)
{
    ScratchFolder settings;
    const auto record = settings.getFolder().getChildFile (NotificationRecord::fileName);
    const auto setAside = settings.getFolder().getChildFile (juce::String (NotificationRecord::fileName) + NotificationRecord::unreadableSuffix);

    struct Case { const char* why; std::optional<juce::String> content; bool damaged; juce::Array<int> offered; int opened; const char* afterwards; };
    // "empty record" and "no record" both offer everything, and marking 7 writes "7" although 7 is
    // not among the entries. A damaged record, with a stray character or 80000 bytes of "1,",
    // offers everything, is set aside, and the record starts afresh with only the marked ID.
    const Case cases[] = {
        { "no record",     std::nullopt,                               false, { 12, 15, 20 }, 7,  "7" },
        { "empty record",  juce::String(),                             false, { 12, 15, 20 }, 7,  "7" },
        { "two read",      juce::String ("12,15"),                     false, { 20 },         20, "12,15,20" },
        { "damaged",       juce::String ("12,x\x01"),                  true,  { 12, 15, 20 }, 12, "12" },
        { "far too large", juce::String::repeatedString ("1,", 40000), true,  { 12, 15, 20 }, 15, "15" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // Clears what the previous case left, so each case sees only its own record and set-aside
        // copy.
        record.deleteFile();
        setAside.deleteFile();

        if (c.content)
        {
            // Written as raw bytes so the damaged case keeps its control character exactly.
            ASSERT_TRUE (record.replaceWithData (c.content->toRawUTF8(), c.content->getNumBytesAsUTF8()));
        }

        auto notifications = offlineNotifications (settings);
        EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply (threeEntries)), "OK");
        EXPECT_EQ (idsOf (*notifications), c.offered);

        // A damaged record is kept aside, once, and starts afresh.
        EXPECT_EQ (setAside.existsAsFile(), c.damaged);

        notifications->openLink = [] (const juce::String&) { return true; };
        notifications->markAsRead (c.opened);
        EXPECT_EQ (record.loadFileAsString(), c.afterwards);
    }
}

// A record that cannot be written (a full disk) says why, and the entry
// opened is offered again at the next start.
TEST (Notifications, ARecordThatCannotBeWrittenIsReported)
{
    // Starts from "12,15", so only 20 is offered, and marking it would write "12,15,20".
    ScratchFolder settings;
    const auto record = settings.getFolder().getChildFile (NotificationRecord::fileName);
    ASSERT_TRUE (record.replaceWithText ("12,15"));

    auto notifications = offlineNotifications (settings);
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply (threeEntries)), "OK");
    notifications->openLink = [] (const juce::String&)
    { return true; };

    {
        // The limit holds only inside this scope, which ends before the record is read back.
        const FileSizeLimit fullDisk (5);
        notifications->markAsRead (20);
    }

    // The failed write leaves the earlier content whole rather than a cut-off list.
    EXPECT_EQ (record.loadFileAsString(), "12,15");
    // One report names the file, the cause and the ID that will be offered again.
    EXPECT_EQ (notifications->fileReports.getLines(),
               juce::StringArray ("notifications.bin: could not be written (the file would be larger than this system lets "
                                  "it grow); the opened notification 20 is offered again at the next start"));

    // The record still lacks 20, so the next start offers it again.
    const auto nextStart = offlineNotifications (settings);
    EXPECT_EQ (nextStart->handleReply (TylNotificationSystem::readReply (threeEntries)), "OK");
    EXPECT_EQ (idsOf (*nextStart), juce::Array<int> ({ 20 }));
}

// What stands where the record belongs may be no record of ours: a named
// pipe, or a link to a file of the user's outside the settings folder (no
// list of IDs) or to a named pipe. The reply that reads the record at the
// start never waits on it, and none of them is renamed, copied or written
// over, the link nor what it leads to: each is reported once and left as it
// is, and opening an entry records nothing.
TEST (Notifications, ARecordThatIsNoRecordOfOursIsLeftAsItIsNotWaitedOn)
{
    // One entry for this product and system, so each start should count exactly one unread.
    LiveService service;
    ASSERT_TRUE (service.isListening());
    ASSERT_EQ (service.addNotification ("News", "https://example.org/news", "MRV2", "Linux"), 0);

    struct Case
    {
        const char* what;
        const char* target; // in the user's folder; none: the pipe stands in the record's place
        const char* report;
    };

    const Case cases[] = {
        { "a named pipe", nullptr,
          "notifications.bin: not a regular file (a named pipe); left as it is and not written over" },
        { "a link to the user's notes", "notes.txt",
          "notifications.bin: not a list of notification IDs; it is reached through a symbolic link, so it is left "
          "as it is and not written over" },
        { "a link to a named pipe", "pipe",
          "notifications.bin: not a regular file (a named pipe); left as it is and not written over" },
    };

    const juce::String notes ("Shopping: milk, bread.");

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder settings, usersFolder;
        const auto record = settings.getFolder().getChildFile (NotificationRecord::fileName);
        // With no target, the pipe is made at the record's own path; otherwise the record becomes
        // a link into the user's folder.
        const auto target = c.target != nullptr ? usersFolder.getFolder().getChildFile (c.target) : record;
        std::optional<storedFileCases::NamedPipe> pipe;

        if (target.getFileName() == "notes.txt")
        {
            ASSERT_TRUE (target.replaceWithText (notes));
        }
        else
        {
            ASSERT_TRUE (pipe.emplace (target).wasMade());
        }

        if (target != record)
        {
            // Makes a symbolic link at the record's path that leads to the target.
            ASSERT_TRUE (target.createSymbolicLink (record, false));
        }

        std::unique_ptr<TylNotificationSystem> notifications;
        int unread = -1;

        // Starting and opening entry 1 both reach the record; this whole step must end within the
        // time given below.
        const auto startAndOpenOne = [&]
        {
            notifications = std::make_unique<TylNotificationSystem> (settings.getPath());
            notifications->onUnreadNotifications = [&unread] (int count) { unread = count; };
            // The result is not asserted here; the unread count is checked once the step has
            // finished.
            dispatchUntil ([&unread]
                           { return unread >= 0; },
                           patienceMs);

            notifications->openLink = [] (const juce::String&) { return true; };
            notifications->openNotification (1);
        };
        // Handed to finishesWithin along with the step, so a read blocked on the pipe can be let
        // go rather than hang the run.
        const auto letThePipeGo = [&pipe]
        {
            if (pipe)
                pipe->release();
        };

        // A wait on the pipe would never end: twice the patience tells it
        // from a slow reply.
        ASSERT_TRUE (storedFileCases::finishesWithin (2.0 * patienceMs / 1000.0, startAndOpenOne, letThePipeGo));

        // The reply is still used: one unread entry, though the record could not be read.
        EXPECT_EQ (unread, 1);
        // Exactly one report per case, though both the start and the opening touched the record.
        EXPECT_EQ (notifications->fileReports.getLines(), juce::StringArray (c.report));

        if (pipe)
        {
            EXPECT_TRUE (pipe->isStillThere());
        }
        else
        {
            EXPECT_EQ (target.loadFileAsString(), notes);
        }

        // A link at the record's path is still a link, so the target was not replaced through it.
        EXPECT_EQ (record.isSymbolicLink(), target != record);

        // No set-aside copy appears in either folder: a foreign record is not treated as damaged.
        for (const auto* folder : { &settings, &usersFolder })
            EXPECT_EQ (folder->getFolder().getNumberOfChildFiles (juce::File::findFiles, "*.unreadable*"), 0);
    }
}

// Replies that fail or are not a notification list leave the entries empty and never call
// onUnreadNotifications.
TEST (Notifications, FailedOrForeignRepliesShowNothing)
{
    ScratchFolder settings;
    auto notifications = offlineNotifications (settings);
    int calls = 0;
    notifications->onUnreadNotifications = [&calls] (int) { ++calls; };

    // Transport errors come back unchanged as the result of handleReply.
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply ("Error TIMEOUT")), "Error TIMEOUT");
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply ("Error 500")), "Error 500");
    // Well-formed XML with another root is refused as "KO", as is text that is not XML.
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply ("<html><body>Welcome</body></html>")), "KO");
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply ("not XML at all")), "KO");
    // A document declaring an entity is refused even though its root is a valid list.
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply ("<!DOCTYPE x [<!ENTITY a \"b\">]><Notifications/>")), "KO");
    // An empty list is accepted, and onUnreadNotifications stays uncalled when nothing is unread.
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply ("<Notifications/>")), "OK");
    EXPECT_TRUE (notifications->entries.isEmpty());
    EXPECT_EQ (calls, 0);

    // An entry without a link is still read and removed.
    EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply ("<notifications><ENTRY ID=\"3\">No link</ENTRY><Other ID=\"4\"/></notifications>")), "OK");
    // Element names match regardless of case, and other elements are skipped.
    ASSERT_EQ (idsOf (*notifications), juce::Array<int> ({ 3 }));

    juce::StringArray opened;
    // openLink reports failure here, yet the entry is still removed below.
    notifications->openLink = [&opened] (const juce::String& link) { opened.add (link); return false; };
    // An unknown ID calls nothing and changes nothing.
    notifications->openNotification (99);   // no such entry: nothing
    notifications->openNotification (3);
    // The missing link reaches openLink as an empty string.
    EXPECT_EQ (opened, juce::StringArray ({ "" }));
    EXPECT_TRUE (notifications->entries.isEmpty());
}

TEST (Notifications, ALateReplyFirstTimesOutThenIsUsed)
{
    // The server holds its answer until the time-out has been told.
    const juce::String list = "<Notifications><Entry ID=\"1\">Late news</Entry></Notifications>";
    // Holds its answer until release, so the request's time-out elapses first.
    HeldReplyServer slow (ScriptedServer::httpResponse (200, list));

    juce::StringArray messages;
    AsyncHttpStringGet request (slow.getBaseUrl() + "check_notifications.asp", [&messages] (const AsyncHttpStringGet::Reply& reply)
                                { messages.add (reply.message); });
    ASSERT_TRUE (dispatchUntil ([&messages]
                                { return ! messages.isEmpty(); },
                                patienceMs));
    // The callback first gets the time-out message.
    EXPECT_EQ (messages, juce::StringArray ("Error TIMEOUT"));
    EXPECT_EQ (slow.requestLines().size(), 1) << "the request was under way";

    // Once released, the full body reaches the same callback as a second message, so a reply can
    // be told twice.
    slow.release();
    ASSERT_TRUE (dispatchUntil ([&messages]
                                { return messages.size() == 2; },
                                patienceMs));
    EXPECT_EQ (messages, juce::StringArray ("Error TIMEOUT", list));

    // A refusal is told as such (after the time-out, on a machine too busy
    // to answer within it).
    ScriptedServer failing (ScriptedServer::httpResponse (500, "oops"));
    // Cleared so only messages from the refused request are counted.
    messages.clear();
    AsyncHttpStringGet refused (failing.getBaseUrl() + "check_notifications.asp", [&messages] (const AsyncHttpStringGet::Reply& reply)
                                { messages.add (reply.message); });
    // A time-out can come first on a busy machine, so the wait is for "Error 500", and any
    // time-out is dropped before the comparison.
    ASSERT_TRUE (dispatchUntil ([&messages]
                                { return messages.contains ("Error 500"); },
                                patienceMs));
    EXPECT_EQ (messages.strings.getLast(), "Error 500");
    messages.removeString ("Error TIMEOUT");
    EXPECT_EQ (messages, juce::StringArray ("Error 500"));
}

TEST (Notifications, TheProcessorAnnouncesUnreadOnes)
{
    LiveService service;
    ASSERT_TRUE (service.isListening());
    ASSERT_EQ (service.addNotification ("Welcome", "https://example.org/", "MRV2", ""), 0);

    ScratchConfigHome config;
    const auto address = service.getBaseUrl().toStdString();
    // The service address goes into the global settings, so the processor's own notification
    // system asks this service.
    config.writeGlobals ({ { serviceBaseUrlKey, address.c_str() } });

    processorTest::keepVersion1TablesAlive();
    PluginProjectAudioProcessor processor;
    processorTest::MessageLog log;
    processor.addActionListener (&log);

    // The processor announces unread entries with one "ShowNotifications" action message.
    EXPECT_TRUE (dispatchUntil ([&log]
                                { return log.count ("ShowNotifications") == 1; },
                                patienceMs));
    ASSERT_NE (processor.notifications, nullptr);
    EXPECT_EQ (processor.notifications->entries.size(), 1);

    // The log is destroyed before the processor, so it is detached first to leave no listener
    // behind.
    processor.removeActionListener (&log);
}

// The notification request still trickles in when the user opens a link (the
// browser starts and lives on) and the instrument goes: the server sees the
// request's connection end at once, though the browser, and a process forked
// meanwhile, live on.
TEST (Notifications, ARequestGivenUpEndsForTheServerThoughALinkOpenedMeanwhileLivesOn)
{
    loopbackTest::LoopbackServer server;
    ASSERT_TRUE (server.isListening());
    setServiceBaseUrl (server.address());

    ScratchFolder settings;
    auto notifications = std::make_unique<TylNotificationSystem> (settings.getPath());
    ASSERT_TRUE (server.acceptRequest (patienceMs));
    // rfind at position 0 tests that the request text starts with this request line.
    EXPECT_TRUE (server.requestText().rfind ("GET /check_notifications.asp ", 0) == 0) << server.requestText();
    server.startTrickle (ScriptedServer::longBody().toStdString(), 50, 100);

    LivingOpener browser;
    ASSERT_TRUE (platform::openWebLink ("https://example.org/news", browser.command()));
    ASSERT_TRUE (browser.waitUntilWaiting());
    // A process forked while the request is still under way.
    const loopbackTest::ForkedHolder forked;

    // Destroying the system while the body still trickles must end the request's connection.
    notifications.reset();

    EXPECT_TRUE (server.clientHungUp (patienceMs)) << "the request's connection stayed open";
    EXPECT_TRUE (forked.isAlive());
    EXPECT_TRUE (browser.release()) << "the browser lived on meanwhile";
    // Restores the default address for the tests that follow.
    setServiceBaseUrl (defaultServiceBaseUrl);
}

// The record is kept aside as every stored file is: a second damaged record
// goes beside the first copy, and one that cannot be opened is the user's,
// neither moved nor written over.
TEST (Notifications, ADamagedRecordIsKeptBesideEarlierCopiesAndAnUnopenableOneStays)
{
    ScratchFolder settings;
    const auto record = settings.getFolder().getChildFile (NotificationRecord::fileName);
    const auto firstCopy = settings.getFolder().getChildFile ("notifications.bin.unreadable");
    const auto secondCopy = settings.getFolder().getChildFile ("notifications.bin.unreadable-2");

    // The two damaged records in turn: the first is moved to ".unreadable" and the second to
    // ".unreadable-2" beside it.
    for (const char* damaged : { "12,x", "15,?" })
    {
        ASSERT_TRUE (record.replaceWithText (damaged));
        auto notifications = offlineNotifications (settings);
        EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply (threeEntries)), "OK");
        EXPECT_EQ (idsOf (*notifications), juce::Array<int> ({ 12, 15, 20 }));
    }

    EXPECT_EQ (firstCopy.loadFileAsString(), "12,x");
    EXPECT_EQ (secondCopy.loadFileAsString(), "15,?");
    // After being set aside the record is gone until the next mark writes it.
    EXPECT_FALSE (record.exists()) << "the next mark starts it afresh";

    ASSERT_TRUE (record.replaceWithText ("12"));
    {
        // If permissions do not stop this process reading the record, the unopenable case cannot
        // be made, and the rest is skipped.
        UnreadableFile locked (record);
        if (! locked.isUnreadable())
            GTEST_SKIP() << "this process reads files whatever their permissions";

        auto notifications = offlineNotifications (settings);
        EXPECT_EQ (notifications->handleReply (TylNotificationSystem::readReply (threeEntries)), "OK");
        notifications->openLink = [] (const juce::String&)
        { return true; };
        notifications->openNotification (15);
    }

    // An unreadable record is not written over, even after an entry is opened.
    EXPECT_EQ (record.loadFileAsString(), "12") << "never written over";
    // Three files: the two set-aside copies and the record itself.
    EXPECT_EQ (settings.getFolder().getNumberOfChildFiles (juce::File::findFiles), 3) << "nor moved aside";
}
