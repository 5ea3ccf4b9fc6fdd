#pragma once

#include "online/ReplyList.h"
#include "online/RequestThread.h"

#include <juce_events/juce_events.h>

#include <functional>

// The notification request: one GET on a thread named "AsyncHttpGet",
// started at construction. The callback runs on the message thread with the
// body (status 200), read on the request's thread, or "Error " and the
// status; when nothing has come after two ticks of a one-second timer it runs
// with "Error TIMEOUT". The request goes on after that: a reply that arrives
// later is still passed on, so the callback may run twice. Nothing is sent
// when no connection was made, and nothing at all for an address that does
// not begin with "http".
// Deleting it stops the timer and cancels the request; it does not wait for
// the request's thread, which ends by itself (see RequestThread).
class AsyncHttpStringGet : private juce::Timer
{
public:
    static constexpr int timeoutSeconds = 2;
    static constexpr int tickIntervalMs = 1000;

    // How long the request itself waits for a connection and for a reply that
    // stalls: longer than the time-out above, so that a late reply is still
    // used (the connection's own time-out would otherwise end it at two seconds).
    static constexpr int replyWaitMs = 10000;

    struct Reply
    {
        // The body, "Error " and the status, or "Error TIMEOUT".
        juce::String message;

        // A body that is not an error text, read as a list; none when it is
        // not one (problem says why).
        std::optional<ReplyList> list;
        juce::String problem;
    };

    // Any thread: what the request hands over for a status-200 body.
    static Reply replyFor (const juce::String& body);

    // How the request's thread reads a status-200 body: replyFor unless the
    // owner reads further (keeping only what it will use).
    using Reader = Reply (*) (const juce::String& body);

    AsyncHttpStringGet (const juce::String& address, std::function<void (const Reply&)> callback, Reader reader = replyFor);
    ~AsyncHttpStringGet() override;

private:
    void timerCallback() override;
    void deliver (const Reply& reply);

    const juce::String address;
    std::function<void (const Reply&)> callback;
    int ticks = 0;

    // Last: stopped before the members above go.
    RequestThread request { "AsyncHttpGet", RequestThread::Ending::detached };

    JUCE_DECLARE_NON_COPYABLE (AsyncHttpStringGet)
};
