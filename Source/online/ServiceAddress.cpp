#include "online/ServiceAddress.h"

#include <mutex>

namespace
{
    std::mutex addressLock;

    juce::String& currentAddress()
    {
        static juce::String address { defaultServiceBaseUrl };
        return address;
    }

    bool isUsableAddress (const juce::String& address)
    {
        return (address.startsWithIgnoreCase ("http://") || address.startsWithIgnoreCase ("https://"))
               && address.fromFirstOccurrenceOf ("://", false, false).isNotEmpty()
               && address.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=%");
    }
}

juce::String serviceBaseUrl()
{
    const std::lock_guard<std::mutex> guard (addressLock);
    return currentAddress();
}

void setServiceBaseUrl (const juce::String& address)
{
    auto trimmed = address.trim();

    if (! isUsableAddress (trimmed))
        trimmed = defaultServiceBaseUrl;
    else if (! trimmed.endsWithChar ('/'))
        trimmed << '/';

    const std::lock_guard<std::mutex> guard (addressLock);
    currentAddress() = trimmed;
}
