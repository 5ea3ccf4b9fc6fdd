#pragma once

#include "platform/HttpExchange.h"

#include <juce_core/juce_core.h>

// One HTTP request, as every online request of the instrument makes it: a
// connection time-out, a deadline for the whole exchange, a bound on the
// reply's size, no redirects followed, and a way for another thread to end it
// early. The thread that makes the request blocks (never the message thread);
// cancel() from any other thread, or the deadline, makes it return at once,
// never by killing it. The exchange itself is platform::HttpExchange's: its
// connections are never inherited by a program started meanwhile, and end
// for the server the moment the request is given up.
class HttpFetch
{
public:
    // Larger replies are failures: nothing the service sends comes close.
    static constexpr size_t defaultMaximumReplyBytes = 4 * 1024 * 1024;

    // From the first connection attempt to the last byte. The connection's
    // own time-outs only notice a stall; a server that trickles its reply (a
    // few hundred bytes a second) never stalls, and is given up on here.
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

    // Sets up the network library on this thread, once per process, before
    // any request thread can (see HttpExchange::prepareLibrary).
    HttpFetch() = default;

    // Makes the request: a POST when the URL carries POST data, else a GET.
    // timeoutMs bounds the connection and any stall of the reply (whole
    // seconds, rounded up); exchangeDeadlineMs bounds the whole of it.
    Reply perform (const juce::URL& url, int timeoutMs, size_t maximumReplyBytes = defaultMaximumReplyBytes);

    // Any thread: ends the request in progress, and every later one, until reset().
    void cancel() { exchange.cancel(); }
    void reset() { exchange.reset(); }
    bool isCancelled() const noexcept { return exchange.isCancelled(); }

    // The text of a reply body as received.
    static juce::String textFromBytes (const void* data, size_t numBytes);

private:
    platform::HttpExchange exchange;

    JUCE_DECLARE_NON_COPYABLE (HttpFetch)
};
