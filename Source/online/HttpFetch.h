#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <mutex>

// One HTTP request through the framework's URL streams, as every online
// request of the instrument makes it: a connection time-out, a deadline for
// the whole exchange, a bound on the reply's size, no redirects followed, and
// a way for another thread to end it early. The thread that makes the
// request blocks (never the message thread); cancel() from any other thread,
// or the deadline, makes it return within about a second (the stream's own
// wait), never by killing it.
class HttpFetch
{
public:
    // Larger replies are failures: nothing the service sends comes close.
    static constexpr size_t defaultMaximumReplyBytes = 4 * 1024 * 1024;

    // From the first connection attempt to the last byte. The stream's own
    // time-outs only notice a stall; a server that trickles its reply (a few
    // hundred bytes a second) never stalls, and is given up on here.
    static constexpr int exchangeDeadlineMs = 10000;

    struct Reply
    {
        bool opened = false;      // a connection was made and a status came back
        int statusCode = 0;       // a redirect (3xx) is returned as it is, not followed
        bool complete = false;    // a status-200 body arrived whole, within the bound and the deadline
        bool timedOut = false;    // the deadline ended the exchange
        juce::String body;        // UTF-8 when valid, else each byte as a character; read only for status 200

        bool succeeded() const noexcept { return opened && complete && statusCode == 200; }
    };

    HttpFetch() = default;

    // Makes the request: a POST when the URL carries POST data, else a GET.
    // timeoutMs bounds the connection and any stall of the reply (whole
    // seconds, rounded up); exchangeDeadlineMs bounds the whole of it.
    Reply perform (const juce::URL& url, int timeoutMs, size_t maximumReplyBytes = defaultMaximumReplyBytes);

    // Any thread: ends the request in progress, and every later one, until reset().
    void cancel();
    void reset();
    bool isCancelled() const noexcept { return cancelled.load(); }

    // The text of a reply body as received.
    static juce::String textFromBytes (const void* data, size_t numBytes);

private:
    class DeadlineWatch;

    void cancelCurrentStream();

    std::mutex streamLock;                          // guards current against cancel() and the deadline
    juce::WebInputStream* current = nullptr;
    std::atomic<bool> cancelled { false };

    JUCE_DECLARE_NON_COPYABLE (HttpFetch)
};
