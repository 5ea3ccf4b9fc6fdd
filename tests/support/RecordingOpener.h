#pragma once

#include <juce_core/juce_core.h>

// A stand-in for the desktop's opener (xdg-open) that writes the one
// argument it got, untouched, into a file: the argument is $1 of a fixed
// script, so no shell ever reads it as code.
namespace openerStandIn
{
    inline juce::StringArray writingInto (const juce::File& record)
    {
        return { "/bin/sh", "-c", "printf '%s' \"$1\" > \"$0\"", record.getFullPathName() };
    }

    // The opener runs as a process of its own: waits until it has written.
    inline bool waitForRecord (const juce::File& record)
    {
        for (int i = 0; i < 200 && ! record.existsAsFile(); ++i)
            juce::Thread::sleep (10);

        juce::Thread::sleep (50);
        return record.existsAsFile();
    }
}
