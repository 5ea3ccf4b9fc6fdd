#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// What the stored-file code asks of this platform's file system: whole reads
// that never wait on something that is not a regular file (a named pipe in
// the file's place would block an ordinary open until a writer came, a link
// to a device would be read for ever), and where a chain of symbolic links
// ends, so that a write can go through a link instead of replacing it.
namespace platform
{
    struct RegularFileRead
    {
        enum Status
        {
            missing,    // nothing at the path, a folder, or a link to nothing
            notRegular, // a named pipe, a device or a socket: never opened
            cannotOpen, // a regular file this process may not read, or a failing one
            tooLarge,   // a regular file beyond the bound, left unread
            read        // bytes hold the whole file
        };

        Status status = missing;
        juce::MemoryBlock bytes;

        // For notRegular, what stands there ("a named pipe"); for cannotOpen,
        // the system's words for what failed.
        juce::String detail;

        // For tooLarge, the size the file gave (-1 when it grew past the
        // bound while it was read).
        juce::int64 size = 0;
    };

    // Reads a regular file whole, and no more than maximumBytes of it: the
    // path is looked at before it is opened, it is opened without waiting,
    // and what was opened is checked again.
    RegularFileRead readRegularFile (const juce::File& file, juce::int64 maximumBytes);

    // True when something other than a regular file or a folder stands at the
    // path, links followed (a named pipe, a device, a socket).
    bool isSpecialFile (const juce::File& file);

    // The path a chain of symbolic links at this path ends at: the path
    // itself when it is no link, and the last link's target when that is
    // missing (a write there makes it). Relative links are taken from the
    // folder of the link. An empty File for a loop or a chain longer than
    // the system itself follows.
    juce::File followLinks (const juce::File& file);

    // The permission bits (rwx for owner, group and others) of a regular
    // file, links followed; -1 when there is none.
    int permissionsOf (const juce::File& file);

    // A regular file opened to be read in pieces (a song, decoded while it
    // plays), with the looks readRegularFile takes: the path is looked at
    // before it is opened, it is opened without waiting, and what was opened
    // is checked again. stream is null unless status is read.
    struct RegularFileStream
    {
        RegularFileRead::Status status = RegularFileRead::missing; // never tooLarge
        std::unique_ptr<juce::InputStream> stream;
        juce::String detail; // as RegularFileRead gives it
    };

    RegularFileStream openRegularFile (const juce::File& file);
}
