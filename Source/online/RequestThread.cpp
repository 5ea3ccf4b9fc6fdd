#include "online/RequestThread.h"

#include <algorithm>
#include <mutex>
#include <vector>

// One job on one thread of its own. The worker owns the job and its fetch, so
// it can outlive the RequestThread that started it.
class RequestThread::Worker : public juce::Thread
{
public:
    // Called on the worker's thread with the job's result, unless cancelled.
    using Delivery = std::function<void (std::shared_ptr<void>)>;

    Worker (const juce::String& name, ErasedJob jobToRun, Delivery deliveryToUse)
        : juce::Thread (name), job (std::move (jobToRun)), delivery (std::move (deliveryToUse))
    {
    }

    // Only ever deleted once its thread has ended; waiting here is a guard.
    ~Worker() override { waitForThreadToExit (-1); }

    // Any thread: ends the request early and drops its result. Once this
    // returns, the worker posts nothing more.
    void cancel()
    {
        {
            const std::lock_guard<std::mutex> guard (deliveryLock);
            cancelled = true;
        }

        signalThreadShouldExit();
        fetch.cancel();
    }

private:
    void run() override
    {
        auto result = job != nullptr ? job (fetch) : nullptr;

        if (result == nullptr)
            return;

        const std::lock_guard<std::mutex> guard (deliveryLock);

        if (! cancelled && delivery != nullptr)
            delivery (std::move (result));
    }

    HttpFetch fetch;
    const ErasedJob job;
    const Delivery delivery;

    std::mutex deliveryLock; // cancelled, and the delivery that reads it
    bool cancelled = false;

    JUCE_DECLARE_NON_COPYABLE (Worker)
};

// The detached workers still winding down, process-wide. Finished ones are
// dropped whenever another joins them; the last ones are waited for when the
// library is unloaded (or the program ends), so that none of our code runs on
// after that.
class RequestThread::DetachedWorkers
{
public:
    static DetachedWorkers& getInstance()
    {
        static DetachedWorkers workers;
        return workers;
    }

    ~DetachedWorkers()
    {
        for (auto& detached : workers)
            detached->waitForThreadToExit (-1);
    }

    void adopt (std::shared_ptr<Worker> detached)
    {
        const std::lock_guard<std::mutex> guard (lock);
        dropFinished();
        workers.push_back (std::move (detached));
    }

    int countRunning()
    {
        const std::lock_guard<std::mutex> guard (lock);
        dropFinished();
        return (int) workers.size();
    }

private:
    // A worker's thread reaches the framework's registry of threads as it
    // starts, which may be while ours waits for it at the end. That registry
    // is a static made on first use, and statics go in the reverse order of
    // their making: made here, before this list is done, it outlives it.
    DetachedWorkers() { juce::Thread::getCurrentThread(); }

    void dropFinished()
    {
        workers.erase (std::remove_if (workers.begin(), workers.end(),
                                       [] (const auto& detached)
                                       { return ! detached->isThreadRunning(); }),
                       workers.end());
    }

    std::mutex lock;
    std::vector<std::shared_ptr<Worker>> workers;
};

//==============================================================================
RequestThread::RequestThread (const juce::String& name, Ending endingToUse)
    : threadName (name), ending (endingToUse)
{
}

RequestThread::~RequestThread()
{
    stop();
}

void RequestThread::start (Job job, ResultHandler onResult)
{
    std::function<void (juce::String&)> handler;

    if (onResult != nullptr)
        handler = [onResult = std::move (onResult)] (juce::String& result)
        { onResult (result); };

    start<juce::String> (std::move (job), std::move (handler));
}

void RequestThread::startJob (ErasedJob job, ErasedHandler onResult)
{
    stop();

    resultHandler = std::move (onResult);
    const int sentFor = generation.load();

    // The result travels to the message thread in the message itself; it is
    // used there only while this object exists and no later job or stop has
    // come since. Dropped, it goes with the message.
    auto delivery = [owner = juce::WeakReference<RequestThread> (this), sentFor] (std::shared_ptr<void> result)
    {
        juce::MessageManager::callAsync ([owner, sentFor, result = std::move (result)]
                                         {
            if (auto* self = owner.get())
                self->deliver (sentFor, result.get()); });
    };

    worker = std::make_shared<Worker> (threadName, std::move (job), std::move (delivery));
    worker->startThread();
}

void RequestThread::stop()
{
    ++generation;

    if (worker == nullptr)
        return;

    worker->cancel();

    if (ending == Ending::joined)
        worker->waitForThreadToExit (-1);
    else if (worker->isThreadRunning())
        DetachedWorkers::getInstance().adopt (std::move (worker));

    worker.reset();
}

bool RequestThread::waitUntilDone (int timeoutMs)
{
    return worker == nullptr || worker->waitForThreadToExit (timeoutMs);
}

bool RequestThread::isBusy() const
{
    return worker != nullptr && worker->isThreadRunning();
}

int RequestThread::countDetachedRunning()
{
    return DetachedWorkers::getInstance().countRunning();
}

void RequestThread::deliver (int sentFor, void* result)
{
    if (generation.load() != sentFor || resultHandler == nullptr)
        return;

    // A copy: the handler may start the next job, which replaces resultHandler.
    const auto handler = resultHandler;
    handler (result);
}
