#pragma once

#include <juce_core/juce_core.h>

// Text that came from the sharing service (replies, file names, notes,
// notifications) as the window shows it. A server may send megabytes where a
// sentence belongs, and drawing that takes seconds each time it is painted:
// what reaches a label, a list or the message box is its beginning only, cut
// where "..." says so. Any thread; reads no further than it keeps.
namespace ServiceText
{
    constexpr int maximumChars = 300;
    constexpr int maximumLines = 5; // what the message box shows above its buttons

    // For the message box: at most maximumChars characters on at most
    // maximumLines lines.
    juce::String forMessage (const juce::String& text);

    // For a list row or a field: one line (line breaks and tabs become
    // spaces), at most maximumChars characters.
    juce::String forOneLine (const juce::String& text);
}
