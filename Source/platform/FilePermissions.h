#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // Creates an empty file that only its owner may read and write (0600),
    // for files that hold secrets: the mode is set before anything is
    // written into it. False when it exists already or cannot be made.
    bool createOwnerOnlyFile (const juce::File& file);

    // True for a file that exists and that its permissions keep from being
    // read: by this process, or by its owner (a file whose owner took the
    // read permission away, which a process with every right could still
    // read). Such a file is the user's choice and is never written over.
    bool permissionsDenyReading (const juce::File& file);
}
