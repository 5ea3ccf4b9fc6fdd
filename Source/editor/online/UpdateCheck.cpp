#include "editor/online/UpdateCheck.h"

#include "online/ServiceAddress.h"

namespace UpdateCheck
{
    namespace
    {
        constexpr int maximumVersionChars = 32;
        constexpr size_t maximumReplyBytes = 1024;

        constexpr const char* newerVersionOpening = "A new update is available (version: ";
        constexpr const char* newerVersionClosing = ").";
    }

    juce::String checkAddress()
    {
        return serviceBaseUrl() + "verifyversion.asp?PID=" + productCode;
    }

    bool isOnline (HttpFetch& fetch)
    {
        const auto reply = fetch.perform (juce::URL (serviceBaseUrl()), probeTimeoutMs, maximumReplyBytes);
        return reply.opened && reply.statusCode == 200;
    }

    bool isOnline()
    {
        HttpFetch fetch;
        return isOnline (fetch);
    }

    bool isVersionText (const juce::String& text)
    {
        return text.isNotEmpty()
               && text.length() <= maximumVersionChars
               && text.containsOnly ("0123456789.")
               && ! text.startsWithChar ('.') && ! text.endsWithChar ('.')
               && ! text.contains ("..");
    }

    juce::String newerVersionMessage (const juce::String& version)
    {
        return newerVersionOpening + version + newerVersionClosing;
    }

    juce::String versionToldBy (const juce::String& message)
    {
        if (! message.startsWith (newerVersionOpening) || ! message.endsWith (newerVersionClosing))
            return {};

        const auto version = message.substring (juce::String (newerVersionOpening).length(),
                                                message.length() - juce::String (newerVersionClosing).length());
        return isVersionText (version) ? version : juce::String();
    }

    void checkForUpdate (HttpFetch& fetch, int& state, juce::String& message)
    {
        const auto reply = fetch.perform (juce::URL (checkAddress()), checkTimeoutMs, maximumReplyBytes);
        const auto text = reply.succeeded() ? reply.body.trim() : juce::String();

        state = noAnswer;

        if (! isVersionText (text))
            return;

        if (text.compareNatural (ownVersion) <= 0)
        {
            state = upToDate;
            message = "You're up to date.\nVersion: " + text;
        }
        else
        {
            state = newerVersionExists;
            message = newerVersionMessage (text);
        }
    }

    void checkForUpdate (int& state, juce::String& message)
    {
        HttpFetch fetch;
        checkForUpdate (fetch, state, message);
    }
}

UpdateCheckTask::~UpdateCheckTask()
{
    request.stop();
}

void UpdateCheckTask::start()
{
    // The state travels as the first character of the result.
    request.start ([] (HttpFetch& fetch) -> std::optional<juce::String>
                   {
                       if (! UpdateCheck::isOnline (fetch))
                           return std::nullopt;

                       int state = UpdateCheck::noAnswer;
                       juce::String message;
                       UpdateCheck::checkForUpdate (fetch, state, message);
                       return juce::String (state) + message;
                   },
                   [this] (const juce::String& result)
                   {
                       if (onResult != nullptr)
                           onResult (result.substring (0, 1).getIntValue(), result.substring (1));
                   });
}
