#pragma once

#include <juce_core/juce_core.h>

// A file made new for one write, under an exclusive lock (flock) of its own
// for as long as this object lives. The lock goes with its process however
// that ends, so a file of this kind that nobody holds is one whose writer
// ended before it was done (a kill, a power cut), and may be removed
// (removeIfAbandoned); one that is held is being written, by this process or
// another.
namespace platform
{
    class LockedNewFile
    {
    public:
        // Makes the file, which must not exist yet (a link at its path counts
        // as existing), and takes its lock. It gets the mode of any new file
        // (0644 narrowed by the umask), or 0600 when ownerOnly, from its first
        // byte on. isOpen is false when it could not be made or locked: a
        // caller may try another name.
        LockedNewFile (const juce::File& file, bool ownerOnly);

        // Closes it, which ends the lock; the file stays where it is.
        ~LockedNewFile();

        bool isOpen() const noexcept { return descriptor >= 0; }
        const juce::File& getFile() const noexcept { return file; }

        // Every byte, or false.
        bool write (const void* data, size_t numBytes);

        // Every byte written so far, through this object or another stream
        // on the same file, on the disk.
        bool sync();

        // The size of the file as it stands, -1 when unknown.
        juce::int64 getSize() const;

        // Sets exactly these permission bits (rwx for owner, group, others).
        bool setPermissions (int permissions);

        // Renames the file over the target in one step (the target is
        // replaced whole or not at all).
        bool moveOver (const juce::File& target);

        // Deletes it, still under its lock.
        void remove();

        // The system's error number of the last call here that failed (the
        // making included), 0 when none did.
        int getError() const noexcept { return error; }

    private:
        const juce::File file;
        int descriptor = -1;
        int error = 0;

        JUCE_DECLARE_NON_COPYABLE (LockedNewFile)
    };

    // Removes a regular file (never a link or anything else) that no
    // LockedNewFile holds. True when it was removed.
    bool removeIfAbandoned (const juce::File& file);

    // Why a file could not be made, written or put in place, from the
    // system's error number, in words for a report ("the disk is full").
    juce::String describeWriteError (int error);
}
