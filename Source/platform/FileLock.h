#pragma once

#include <juce_core/juce_core.h>

// An exclusive lock that other processes honour too, held on a lock file of
// its own (advisory: only programs that ask for it wait for it).
//
// On this platform it is flock(2) on a descriptor opened for each lock and
// closed at each unlock. flock belongs to the open file description, not to
// the process: two descriptors opened separately, even in one process, lock
// each other out, while a descriptor inherited across fork shares its
// parent's lock. Opening anew each time keeps a child process started
// between two locks from sharing ours. Threads of one process must still
// not share one FileLock; see StoredFileLock for that.
namespace platform
{
    class FileLock
    {
    public:
        explicit FileLock (const juce::File& lockFile);
        ~FileLock();

        // Creates the lock file when missing (empty, owner read and write
        // only), then waits until the lock is ours or the time is up. False
        // when the file cannot be opened or the time ran out; only a plain
        // file is taken (never a folder, a link or a device). A lock file
        // that is ours to read but not to write (made by another user) is
        // locked all the same: flock asks for no more.
        bool lock (int timeoutMilliseconds);
        void unlock();

        bool isLocked() const noexcept { return descriptor >= 0; }

        // Why the last lock failed other than by waiting, in words for the
        // user ("it is a folder, not a file"); empty when another holder
        // kept it all the time.
        const juce::String& getProblem() const noexcept { return problem; }

    private:
        const juce::File file;
        int descriptor = -1;
        juce::String problem;

        JUCE_DECLARE_NON_COPYABLE (FileLock)
    };
}
