#pragma once

#include <juce_core/juce_core.h>

namespace platform
{
    // What tells one version of a file from the next without reading it: a
    // file replaced through a temporary file is a new file (another inode),
    // and one written in place changes its size or its times.
    struct FileIdentity
    {
        bool exists = false;
        juce::uint64 device = 0, inode = 0;
        juce::int64 size = 0, modifiedNanoseconds = 0, changedNanoseconds = 0;

        bool operator== (const FileIdentity& other) const noexcept;
        bool operator!= (const FileIdentity& other) const noexcept { return ! operator== (other); }
    };

    // A regular file's identity; a missing one (or a folder) has exists false.
    FileIdentity identityOf (const juce::File& file);
}
