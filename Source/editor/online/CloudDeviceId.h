#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// This installation's identity at the sharing service: 32 random bytes, made
// once and kept as Base64 text in the global setting "CloudDeviceID". It
// names nobody and nothing of the machine; whoever holds it may delete the
// files uploaded with it, so it is never shown.
namespace CloudDeviceId
{
    constexpr const char* settingKey = "CloudDeviceID";
    constexpr size_t numBytes = 32;

    // A new id; empty when the system's random source fails.
    juce::String create();

    // True for the Base64 text of exactly numBytes bytes.
    bool isWellFormed (const juce::String& deviceId);

    // The stored id, or a new one stored through writeSetting when none is
    // stored or the stored text is not an id. Message thread (the settings).
    juce::String getOrCreate (const std::function<juce::String (const juce::String& key)>& readSetting,
                              const std::function<void (const juce::String& key, const juce::String& value)>& writeSetting);
}
