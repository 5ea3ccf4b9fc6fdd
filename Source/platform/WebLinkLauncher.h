#pragma once

#include <juce_core/juce_core.h>

// Opens a web address in the user's browser through the desktop's opener
// (xdg-open), started with an argument list: the address reaches it as one
// argument and no shell ever reads it. Only http and https addresses
// without spaces or control characters are opened. (The framework's own
// launchers hand the text to /bin/sh -c, where "$(...)" in a link would run.)
namespace platform
{
    bool isOpenableWebLink (const juce::String& link);

    // True when the opener was started. opener is the command and its leading
    // arguments; the link is appended as the last argument.
    bool openWebLink (const juce::String& link, const juce::StringArray& opener = { "xdg-open" });
}
