#include "editor/online/RequestThread.h"

RequestThread::RequestThread (const juce::String& name) : juce::Thread (name)
{
    selfReference = this;
}

RequestThread::~RequestThread()
{
    stop();
}

void RequestThread::start (Job newJob, ResultHandler onResult)
{
    stop();

    job = std::move (newJob);
    resultHandler = std::move (onResult);
    jobGeneration = generation.load();
    startThread();
}

void RequestThread::stop()
{
    ++generation;
    signalThreadShouldExit();
    fetch.cancel();
    waitForThreadToExit (-1);
    fetch.reset();
}

bool RequestThread::waitUntilDone (int timeoutMs)
{
    return waitForThreadToExit (timeoutMs);
}

void RequestThread::run()
{
    auto result = job != nullptr ? job (fetch) : std::nullopt;

    if (! result.has_value() || threadShouldExit())
        return;

    juce::MessageManager::callAsync ([weakSelf = selfReference, sentFor = jobGeneration, text = std::move (*result)]
    {
        auto* self = weakSelf.get();

        if (self != nullptr && self->generation.load() == sentFor && self->resultHandler != nullptr)
            self->resultHandler (text);
    });
}
