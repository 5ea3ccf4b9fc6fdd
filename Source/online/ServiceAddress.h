#pragma once

#include <juce_core/juce_core.h>

// The base address of the sharing service: the global setting
// "ServiceBaseUrl". The cloud script, the notification list and the version
// check are paths below it; the probe asks for it itself.
constexpr const char* serviceBaseUrlKey = "ServiceBaseUrl";
constexpr const char* defaultServiceBaseUrl = "http://127.0.0.1:8750/";

// Any thread: the address in use, always ending in "/".
juce::String serviceBaseUrl();

// Any thread (the processor, from its global settings): an http or https
// address without spaces; anything else falls back to the default. A
// missing final "/" is added.
void setServiceBaseUrl (const juce::String& address);
