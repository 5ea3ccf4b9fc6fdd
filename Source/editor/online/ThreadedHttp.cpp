#include "editor/online/ThreadedHttp.h"

#include "editor/online/CloudRequests.h"
#include "editor/online/ServiceText.h"

ThreadedHttp::ThreadedHttp (const juce::String& postData, std::function<void (juce::String)> onResult)
{
    // Fixed before the thread starts; the result travels back in the message.
    auto url = juce::URL (cloudScriptUrl());

    if (postData.isNotEmpty())
        url = url.withPOSTData (postData);

    request.start ([url] (HttpFetch& fetch) -> std::optional<juce::String>
                   {
                       const auto reply = fetch.perform (url, cloudPostTimeoutMs);
                       return reply.succeeded() ? ServiceText::forMessage (reply.body) : juce::String (cloudErrorText);
                   },
                   [handler = std::move (onResult)] (const juce::String& result)
                   {
                       if (handler != nullptr)
                           handler (result);
                   });
}

ThreadedHttp::~ThreadedHttp()
{
    request.stop();
}
