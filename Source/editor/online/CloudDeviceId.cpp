#include "editor/online/CloudDeviceId.h"

#include "platform/SecureRandom.h"

namespace CloudDeviceId
{
    juce::String create()
    {
        unsigned char bytes[numBytes];

        if (! platform::fillWithSecureRandomBytes (bytes, sizeof (bytes)))
            return {};

        return juce::Base64::toBase64 (bytes, sizeof (bytes));
    }

    bool isWellFormed (const juce::String& deviceId)
    {
        juce::MemoryOutputStream bytes;
        return juce::Base64::convertFromBase64 (bytes, deviceId) && bytes.getDataSize() == numBytes;
    }

    juce::String getOrCreate (const std::function<juce::String (const juce::String&)>& readSetting,
                              const std::function<void (const juce::String&, const juce::String&)>& writeSetting)
    {
        const auto stored = readSetting (settingKey);

        if (isWellFormed (stored))
            return stored;

        const auto fresh = create();

        if (fresh.isNotEmpty())
            writeSetting (settingKey, fresh);

        return fresh;
    }
}
