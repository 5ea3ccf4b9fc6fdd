#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // True for a file that exists and that its permissions keep from being
    // read: by this process, or by its owner (a file whose owner took the
    // read permission away, which a process with every right could still
    // read). Such a file is the user's choice and is never written over.
    bool permissionsDenyReading (const juce::File& file);
}
