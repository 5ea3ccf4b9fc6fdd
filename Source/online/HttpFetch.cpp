#include "online/HttpFetch.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <thread>

// The deadline of one exchange, kept on a small thread of its own: the
// fetching thread sits inside the stream's connect or read, which return only
// when the stream is cancelled. The watch lives inside perform() and is
// joined before perform() returns, so it never outlives its fetch.
class HttpFetch::DeadlineWatch
{
public:
    DeadlineWatch (HttpFetch& fetchToWatch, int deadlineMs)
        : fetch (fetchToWatch),
          deadline (std::chrono::steady_clock::now() + std::chrono::milliseconds (deadlineMs)),
          watcher ([this] { watch(); })
    {
    }

    // The fetching thread, once the exchange has ended either way.
    ~DeadlineWatch()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            finished = true;
        }

        wake.notify_one();
        watcher.join();
    }

    // Written by the watcher before it cancels; read by the fetching thread
    // after the stream has returned.
    bool hasExpired() const noexcept { return expired.load(); }

private:
    void watch()
    {
        std::unique_lock<std::mutex> guard (lock);

        if (wake.wait_until (guard, deadline, [this] { return finished; }))
            return;

        expired = true;
        guard.unlock();
        fetch.cancelCurrentStream();
    }

    HttpFetch& fetch;
    const std::chrono::steady_clock::time_point deadline;
    std::mutex lock;                   // finished, between the two threads
    std::condition_variable wake;
    bool finished = false;
    std::atomic<bool> expired { false };

    std::thread watcher;               // last: starts once the members above exist
};

HttpFetch::Reply HttpFetch::perform (const juce::URL& url, int timeoutMs, size_t maximumReplyBytes)
{
    Reply reply;
    std::unique_ptr<juce::WebInputStream> stream;

    {
        const std::lock_guard<std::mutex> guard (streamLock);

        if (cancelled)
            return reply;

        stream = std::make_unique<juce::WebInputStream> (url, url.getPostDataAsMemoryBlock().getSize() > 0);
        current = stream.get();
    }

    stream->withConnectionTimeout (timeoutMs);

    // A redirect could carry the device id in its query to any address, or
    // to another protocol altogether: it comes back as its own status.
    stream->withNumRedirectsToFollow (0);

    {
        const DeadlineWatch watch (*this, exchangeDeadlineMs);

        if (stream->connect (nullptr) && ! stream->isError() && ! cancelled && ! watch.hasExpired())
        {
            reply.opened = true;
            reply.statusCode = stream->getStatusCode();

            // Only a 200 body is ever used: another status is not read on.
            const auto announcedLength = stream->getTotalLength();
            bool withinBound = reply.statusCode == 200
                               && (announcedLength < 0 || (juce::uint64) announcedLength <= maximumReplyBytes);

            juce::MemoryBlock body;
            char buffer[16384];

            while (withinBound && ! cancelled && ! watch.hasExpired() && ! stream->isExhausted())
            {
                const int bytesRead = stream->read (buffer, (int) sizeof (buffer));

                if (bytesRead <= 0)
                    break;

                if (body.getSize() + (size_t) bytesRead > maximumReplyBytes)
                    withinBound = false;
                else
                    body.append (buffer, (size_t) bytesRead);
            }

            // A transfer that broke off midway reports an error on the stream.
            reply.complete = withinBound && ! cancelled && ! watch.hasExpired() && ! stream->isError();

            if (reply.complete)
                reply.body = textFromBytes (body.getData(), body.getSize());
        }

        reply.timedOut = watch.hasExpired();
    }

    {
        const std::lock_guard<std::mutex> guard (streamLock);
        current = nullptr;
    }

    return reply;
}

void HttpFetch::cancel()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    cancelled = true;

    if (current != nullptr)
        current->cancel();
}

void HttpFetch::cancelCurrentStream()
{
    const std::lock_guard<std::mutex> guard (streamLock);

    if (current != nullptr)
        current->cancel();
}

void HttpFetch::reset()
{
    const std::lock_guard<std::mutex> guard (streamLock);
    cancelled = false;
}

juce::String HttpFetch::textFromBytes (const void* data, size_t numBytes)
{
    const auto* text = static_cast<const char*> (data);

    if (juce::CharPointer_UTF8::isValidString (text, (int) numBytes))
        return juce::String::fromUTF8 (text, (int) numBytes);

    // Malformed UTF-8 would mislead the framework's text handling: each byte
    // becomes the character of that number instead.
    juce::String latin1;
    latin1.preallocateBytes (numBytes * 2);

    for (size_t i = 0; i < numBytes; ++i)
        latin1 += (juce::juce_wchar) (juce::uint8) text[i];

    return latin1;
}
