#include "online/AsyncHttpStringGet.h"

AsyncHttpStringGet::Reply AsyncHttpStringGet::replyFor (const juce::String& body)
{
    Reply reply { body, std::nullopt, {} };

    // An error text is passed on as it is.
    if (! body.startsWith ("Error"))
        reply.list = ReplyList::read (body, &reply.problem);

    return reply;
}

AsyncHttpStringGet::AsyncHttpStringGet (const juce::String& addressToGet, std::function<void (const Reply&)> callbackToUse, Reader reader)
    : address (addressToGet), callback (std::move (callbackToUse))
{
    request.start<Reply> ([url = address, reader] (HttpFetch& fetch) -> std::optional<Reply>
                          {
                              if (! url.startsWithIgnoreCase ("http"))
                                  return std::nullopt;

                              const auto reply = fetch.perform (juce::URL (url), replyWaitMs);

                              if (! reply.opened || (reply.statusCode == 200 && ! reply.complete))
                                  return std::nullopt;

                              if (reply.statusCode != 200)
                                  return Reply { "Error " + juce::String (reply.statusCode), std::nullopt, {} };

                              return reader != nullptr ? reader (reply.body) : replyFor (reply.body); },
                          [this] (Reply& reply)
                          {
                              stopTimer();
                              deliver (reply);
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
        deliver ({ "Error TIMEOUT", std::nullopt, {} });
    }
}

void AsyncHttpStringGet::deliver (const Reply& reply)
{
    if (callback != nullptr)
        callback (reply);
}
