#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

// One HTTP request through the framework's URL streams, as every online
// request of the instrument makes it: a connection time-out, a bound on the
// reply's size, and a way for another thread to end it early. The thread
// that makes the request blocks; cancel() from any other thread makes it
// return within about a second (the stream's own wait), never by killing it.
class HttpFetch
{
public:
    // Larger replies are failures: nothing the service sends comes close.
    static constexpr size_t defaultMaximumReplyBytes = 4 * 1024 * 1024;

    struct Reply
    {
        bool opened = false;      // a connection was made and a status came back
        int statusCode = 0;
        bool complete = false;    // the whole body arrived, within the bound, not cancelled
        juce::String body;        // UTF-8 when valid, else each byte as a character

        bool succeeded() const noexcept { return opened && complete && statusCode == 200; }
    };

    HttpFetch() = default;

    // Makes the request: a POST when the URL carries POST data, else a GET.
    // timeoutMs bounds the connection and any stall of the reply (whole
    // seconds, rounded up).
    Reply perform (const juce::URL& url, int timeoutMs, size_t maximumReplyBytes = defaultMaximumReplyBytes);

    // Any thread: ends the request in progress, and every later one, until reset().
    void cancel();
    void reset();
    bool isCancelled() const noexcept { return cancelled.load(); }

    // The text of a reply body as received.
    static juce::String textFromBytes (const void* data, size_t numBytes);

private:
    std::mutex streamLock;                          // guards current against cancel()
    juce::WebInputStream* current = nullptr;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (HttpFetch)
};
