#pragma once

#include "online/HttpFetch.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// A thread of its own for blocking online requests, one at a time, whose
// results reach the message thread. It is never killed: stopping it (a new
// start, stop() or deleting it) cancels the request in flight through its
// HttpFetch, which makes the request return at once. A result is delivered
// only while it is the latest job's and the object still exists, so a
// deleted owner never receives one.
//
// What a stop waits for depends on the job. A job that touches its owner
// (joined) is waited for, so the owner may go right after. A job that owns
// everything it uses, its captures taken by value (detached), is left to end
// by itself: a stop returns at once, and the thread is joined later, by the
// next request that starts or stops, or when the library is unloaded. Hosts
// destroy instances while their requests wait on the network; a detached
// request keeps that from holding them up.
class RequestThread
{
public:
    // Runs on the thread; returns the result to hand over, or nothing.
    using Job = std::function<std::optional<juce::String> (HttpFetch&)>;

    // Runs on the message thread.
    using ResultHandler = std::function<void (const juce::String&)>;

    enum class Ending { joined, detached };

    explicit RequestThread (const juce::String& name, Ending ending = Ending::joined);
    ~RequestThread();

    // Message thread: stops a job still running, then runs this one.
    void start (Job job, ResultHandler onResult = {});

    // The same for a result of any type: a reply read on the thread reaches
    // the message thread read, so the message thread never reads it.
    template <typename Result>
    void start (std::function<std::optional<Result> (HttpFetch&)> job, std::function<void (Result&)> onResult)
    {
        startJob ([job = std::move (job)] (HttpFetch& fetch) -> std::shared_ptr<void>
                  {
                      auto result = job (fetch);
                      return result.has_value() ? std::make_shared<Result> (std::move (*result)) : nullptr; },
                  [handler = std::move (onResult)] (void* result)
                  {
                      if (handler != nullptr)
                          handler (*static_cast<Result*> (result));
                  });
    }

    // Any thread but this one's: cancels the job and drops its result; waits
    // for a joined job to end.
    void stop();

    // True once no job runs (at once when none does); false on time-out.
    bool waitUntilDone (int timeoutMs);

    bool isBusy() const;

    // Requests stopped but not yet joined (detached ones winding down).
    static int countDetachedRunning();

private:
    class Worker;
    class DetachedWorkers;

    // The result travels as the object the job made; only the handler of the
    // same start() knows its type.
    using ErasedJob = std::function<std::shared_ptr<void> (HttpFetch&)>;
    using ErasedHandler = std::function<void (void* result)>;

    void startJob (ErasedJob job, ErasedHandler onResult);
    void deliver (int sentFor, void* result);

    const juce::String threadName;
    const Ending ending;
    std::shared_ptr<Worker> worker;
    ErasedHandler resultHandler;
    std::atomic<int> generation { 0 };

    JUCE_DECLARE_WEAK_REFERENCEABLE (RequestThread)
    JUCE_DECLARE_NON_COPYABLE (RequestThread)
};
