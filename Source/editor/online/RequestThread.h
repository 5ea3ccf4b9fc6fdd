#pragma once

#include "editor/online/HttpFetch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <optional>

// A thread of its own for blocking online requests, one at a time, whose
// results reach the message thread. It is never killed: stopping it (a new
// start, stop() or deleting it) cancels the request in flight through its
// HttpFetch, which makes the request return within about a second, and then
// joins the thread. A result is delivered only while it is the latest job's
// and the object still exists, so a deleted owner never receives one.
class RequestThread : private juce::Thread
{
public:
    // Runs on the thread; returns the result to hand over, or nothing.
    using Job = std::function<std::optional<juce::String> (HttpFetch&)>;

    // Runs on the message thread.
    using ResultHandler = std::function<void (const juce::String&)>;

    explicit RequestThread (const juce::String& name);
    ~RequestThread() override;

    // Message thread: stops a job still running, then runs this one.
    void start (Job job, ResultHandler onResult = {});

    // Any thread but this one's: cancels and joins; its result is dropped.
    void stop();

    // True once no job runs (at once when none does); false on time-out.
    bool waitUntilDone (int timeoutMs);

    bool isBusy() const { return isThreadRunning(); }

private:
    void run() override;

    HttpFetch fetch;
    Job job;
    ResultHandler resultHandler;

    std::atomic<int> generation { 0 };
    int jobGeneration = 0;

    // Copied by the thread for each delivery (set in the constructor's body,
    // once the master below exists).
    juce::WeakReference<RequestThread> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (RequestThread)
    JUCE_DECLARE_NON_COPYABLE (RequestThread)
};
