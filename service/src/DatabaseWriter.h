#pragma once

#include "MemoryBudget.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// The service's one thread for changes to the database (saves, deletions).
// Changes wait for each other in any case (one writer at a time, each
// commit synced to disk); made on the server's threads, each would also
// hold up every other connection of the thread it ran on, lists and
// downloads included, for as long as the disk takes to sync.
//
// The queue is bounded: at most maximumWaiting jobs in all and
// maximumWaitingPerAddress from one client address wait their turn, and a
// job that has waited longer than maximumWait when its turn comes is not
// run (its client is about to give up on it).
//
// Each job queued is called exactly once, on the writer's thread: with
// true to do its work, or with false when it is not to be run (waited too
// long, or the writer stopped before its turn). Any thread submits.
class DatabaseWriter
{
public:
    using Clock = std::chrono::steady_clock;
    using Job = std::function<void (bool inTurn)>;

    struct Limits
    {
        std::size_t maximumWaiting = 0;
        std::size_t maximumWaitingPerAddress = 0;
        Clock::duration maximumWait {};
    };

    explicit DatabaseWriter (Limits limits);
    ~DatabaseWriter();

    DatabaseWriter (const DatabaseWriter&) = delete;
    DatabaseWriter& operator= (const DatabaseWriter&) = delete;

    // Queues the job when there is room for it and the writer runs. Calls
    // whenQueued first, under the queue's lock, so that it always comes
    // before any part of the job. False (nothing called) when refused.
    bool trySubmit (const std::string& addressKey, Job job, const std::function<void()>& whenQueued = {});

    // The job under way ends, those still waiting are called with false,
    // and the thread ends; later submissions are refused. Once, from one
    // thread (the destructor calls it otherwise).
    void stop();

private:
    struct Waiting
    {
        std::string addressKey;
        Clock::time_point queued;
        Job job;
    };

    void run();

    const Limits limits;
    std::mutex lock;
    std::condition_variable changed;
    std::deque<Waiting> waiting;
    MemoryBudget waitingJobs { limits.maximumWaiting, limits.maximumWaitingPerAddress }; // counts jobs, not bytes
    bool stopping = false;
    std::thread thread;   // last: it starts once the rest is set up
};
