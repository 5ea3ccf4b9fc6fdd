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
        // when the file cannot be opened or the time ran out.
        bool lock (int timeoutMilliseconds);
        void unlock();

        bool isLocked() const noexcept { return descriptor >= 0; }

    private:
        const juce::File file;
        int descriptor = -1;

        JUCE_DECLARE_NON_COPYABLE (FileLock)
    };
}
