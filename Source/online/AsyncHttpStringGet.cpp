#include "online/AsyncHttpStringGet.h"

AsyncHttpStringGet::AsyncHttpStringGet (const juce::String& addressToGet, std::function<void (juce::String)> callbackToUse)
    : address (addressToGet), callback (std::move (callbackToUse))
{
    request.start ([url = address] (HttpFetch& fetch) -> std::optional<juce::String>
                   {
                       if (! url.startsWithIgnoreCase ("http"))
                           return std::nullopt;

                       const auto reply = fetch.perform (juce::URL (url), replyWaitMs);

                       if (! reply.opened || (reply.statusCode == 200 && ! reply.complete))
                           return std::nullopt;

                       return reply.statusCode == 200 ? reply.body : "Error " + juce::String (reply.statusCode);
                   },
                   [this] (const juce::String& message)
                   {
                       stopTimer();
                       deliver (message);
                   });

    startTimer (tickIntervalMs);
}

AsyncHttpStringGet::~AsyncHttpStringGet()
{
    stopTimer();
    request.stop();
}

void AsyncHttpStringGet::timerCallback()
{
    if (++ticks >= timeoutSeconds)
    {
        stopTimer();
        deliver ("Error TIMEOUT");
    }
}

void AsyncHttpStringGet::deliver (const juce::String& message)
{
    if (callback != nullptr)
        callback (message);
}
