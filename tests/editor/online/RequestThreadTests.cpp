#include "online/RequestThread.h"
#include "editor/online/OnlineTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sched.h>
#include <future>
#include <memory>

using namespace onlineTest;

namespace
{
    // A job that stands for a request stalled on the network and slow to
    // notice a cancel: it ends only when the test lets it, then returns its
    // text. It owns what it uses.
    struct StalledJob
    {
        std::shared_ptr<juce::WaitableEvent> started = std::make_shared<juce::WaitableEvent> (true);
        std::shared_ptr<juce::WaitableEvent> release = std::make_shared<juce::WaitableEvent> (true);

        RequestThread::Job job (const juce::String& result) const
        {
            return [begun = started, end = release, result] (HttpFetch&) -> std::optional<juce::String>
            {
                begun->signal();
                end->wait (-1);
                return result;
            };
        }
    };

    // Deletes the request on another thread, as a host does, and says whether
    // that returned while the stalled job still ran; the job is let go after.
    bool deletionReturnsWhileTheJobRuns (std::unique_ptr<RequestThread>& request, const StalledJob& stalled)
    {
        auto deletion = std::async (std::launch::async, [&request] { request.reset(); });
        const bool returned = deletion.wait_for (std::chrono::milliseconds (patienceMs)) == std::future_status::ready;
        stalled.release->signal();
        deletion.wait();
        return returned;
    }
}

TEST (RequestThread, ADetachedJobLetsItsOwnerGoAtOnceAndIsJoinedAfterItEnds)
{
    const int alreadyRunning = RequestThread::countDetachedRunning();

    StalledJob stalled;
    juce::StringArray delivered;
    auto request = std::make_unique<RequestThread> ("Detached", RequestThread::Ending::detached);
    request->start (stalled.job ("too late"), [&delivered] (const juce::String& result) { delivered.add (result); });
    ASSERT_TRUE (stalled.started->wait (patienceMs));

    EXPECT_TRUE (deletionReturnsWhileTheJobRuns (request, stalled));

    // The job ends by itself once let go, its result is never delivered, and
    // its thread is joined.
    EXPECT_TRUE (dispatchUntil ([alreadyRunning]
                                { return RequestThread::countDetachedRunning() == alreadyRunning; },
                                patienceMs));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_TRUE (delivered.isEmpty());
}

TEST (RequestThread, ANewStartDeliversOnlyTheNewJobsResult)
{
    const int alreadyRunning = RequestThread::countDetachedRunning();

    StalledJob stalled;
    juce::StringArray delivered;
    RequestThread request ("Detached", RequestThread::Ending::detached);
    request.start (stalled.job ("old"), [&delivered] (const juce::String& result) { delivered.add ("first: " + result); });
    ASSERT_TRUE (stalled.started->wait (patienceMs));

    // Starting again does not wait for the stalled job either.
    request.start ([] (HttpFetch&) -> std::optional<juce::String> { return juce::String ("new"); },
                   [&delivered] (const juce::String& result) { delivered.add ("second: " + result); });
    EXPECT_TRUE (dispatchUntil ([&delivered]
                                { return ! delivered.isEmpty(); },
                                patienceMs));

    stalled.release->signal();
    EXPECT_TRUE (dispatchUntil ([alreadyRunning]
                                { return RequestThread::countDetachedRunning() == alreadyRunning; },
                                patienceMs));
    ASSERT_TRUE (deliverPendingMessages());
    EXPECT_EQ (delivered, juce::StringArray ("second: new"));
}

TEST (RequestThread, AJoinedJobHasEndedWhenItsOwnerIsGone)
{
    // A joined job may write into its owner up to its last line: deleting the
    // request waits for it, however long it takes to notice the cancel.
    auto lastLineRan = std::make_shared<std::atomic<bool>> (false);
    auto started = std::make_shared<juce::WaitableEvent> (true);

    auto request = std::make_unique<RequestThread> ("Joined");
    request->start ([lastLineRan, started] (HttpFetch& fetch) -> std::optional<juce::String>
    {
        started->signal();

        while (! fetch.isCancelled())
            juce::Thread::sleep (5);

        juce::Thread::sleep (200);
        *lastLineRan = true;
        return std::nullopt;
    });
    ASSERT_TRUE (started->wait (patienceMs));

    request.reset();
    EXPECT_TRUE (lastLineRan->load());
}

// A host that closes instances and quits at once: the requests just stopped
// may not have begun on their threads when the program ends, and begin while
// it waits for them. That must end the program cleanly, not crash it.
TEST (RequestThread, AProgramEndingRightAfterItStoppedRequestsEndsCleanly)
{
    constexpr int requestsStoppedAtTheEnd = 16;

    const auto endRightAfterStoppingRequests = []
    {
        // The requests winding down are listed before any request's thread
        // has begun, as when the first instance is closed at once.
        RequestThread::countDetachedRunning();

        // On one core a new thread begins only when this one gives way, so
        // the last ones usually begin after the program's end began.
        cpu_set_t oneCore;
        CPU_ZERO (&oneCore);
        CPU_SET (0, &oneCore);
        sched_setaffinity (0, sizeof (oneCore), &oneCore);

        const auto quickJob = [] (HttpFetch&) -> std::optional<juce::String>
        { return std::nullopt; };

        {
            RequestThread first ("First", RequestThread::Ending::detached);
            first.start (quickJob);
        }

        // Its thread has begun and ended: the framework has met our threads.
        dispatchUntil ([]
                       { return RequestThread::countDetachedRunning() == 0; },
                       patienceMs);

        for (int i = 0; i < requestsStoppedAtTheEnd; ++i)
        {
            RequestThread last ("Last", RequestThread::Ending::detached);
            last.start (quickJob);
        }

        std::exit (0);
    };

    // Each child starts afresh, its threads and statics its own; a few of
    // them, as whether a thread begins that late is the scheduler's choice.
    GTEST_FLAG_SET (death_test_style, "threadsafe");

    for (int round = 0; round < 4; ++round)
        EXPECT_EXIT (endRightAfterStoppingRequests(), ::testing::ExitedWithCode (0), "") << "round " << round;
}
