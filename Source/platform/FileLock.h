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
//
// A lock file can be removed while it is held (a clean-up or sync tool):
// the next taker then makes a new file at the path and locks that, while the
// holder still holds the old one. So a lock counts only while it holds the
// path, and that is checked, by the taker and before each change made under
// the lock (keepsPath), under the lock of the folder (FolderLock): no other
// taker can check a new file in between. A holder whose file went takes the
// path back only when nobody else could have changed the guarded file
// meanwhile: the file now at the path is free, and the guarded file is
// still the version it held when it last looked.
namespace platform
{
    // An exclusive lock on a folder itself, which no clean-up removes while
    // files are in it: held only for the moment of a check or a rename, so
    // it is waited for briefly. A folder that cannot be locked at all (a file
    // system without flock, a folder we may not read) is not waited for, and
    // not had: nothing could keep another taker out meanwhile.
    class FolderLock
    {
    public:
        FolderLock (const juce::File& folder, int timeoutMilliseconds);
        ~FolderLock();

        bool wasHad() const noexcept { return had; }

        // Not had because another holder kept it all the time (rather than
        // because it cannot be locked at all: getProblem says why then).
        bool timedOut() const noexcept { return ! had && problem.isEmpty(); }

        // Why the folder cannot be locked, in words for the user ("its
        // permissions do not let it be opened"); empty otherwise.
        const juce::String& getProblem() const noexcept { return problem; }

    private:
        int descriptor = -1;
        bool had = false;
        juce::String problem;

        JUCE_DECLARE_NON_COPYABLE (FolderLock)
    };

    class FileLock
    {
    public:
        // guardedFile: the file that the lock keeps others from changing
        // (through a link there, the file it leads to), if any.
        explicit FileLock (const juce::File& lockFile, const juce::File& guardedFile = {});
        ~FileLock();

        // Creates the lock file when missing (empty, owner read and write
        // only), then waits until the lock is ours or the time is up. False
        // when the file cannot be opened or the time ran out; only a plain
        // file is taken (never a folder, a link or a device). A lock file
        // that is ours to read but not to write (made by another user) is
        // locked all the same: flock asks for no more. A file removed or
        // replaced between its opening and its locking is let go, and the
        // file then at the path taken.
        bool lock (int timeoutMilliseconds);
        void unlock();

        bool isLocked() const noexcept { return descriptor >= 0; }

        const juce::File& getFile() const noexcept { return file; }

        // True while the file locked is still the one at the path. Only
        // meaningful under the FolderLock of the lock file's folder.
        bool holdsFileAtPath() const;

        // Before a change made under the lock, under the FolderLock: true
        // when the lock still holds the path. When its file was removed (or
        // replaced) meanwhile, the path is taken back when that is safe: the
        // file now there (made anew when missing) is locked at once, without
        // waiting, and the guarded file is still the version seen when the
        // lock was taken or last changed here, so no other holder changed it
        // meanwhile. False otherwise: the change must not be made.
        bool keepsPath();

        // After a change made under the lock, under the FolderLock: the
        // guarded file as it stands now is the version the next check
        // compares with.
        void guardedFileChanged();

        // What kept the last lock from being had.
        enum class Failure
        {
            none,
            timedOut,         // another holder kept the lock file all the time
            lockFileUnusable, // the lock file cannot be opened or locked: getProblem says why
            folderTimedOut,   // another holder kept the folder's lock all the time
            folderUnusable    // the folder cannot be locked: getProblem says why
        };

        Failure getFailure() const noexcept { return failure; }

        // Why the last lock failed other than by waiting, in words for the
        // user ("it is a folder, not a file", for the lock file; "its
        // permissions do not let it be opened", for its folder); empty when
        // another holder kept it all the time.
        const juce::String& getProblem() const noexcept { return problem; }

    private:
        // Waits for the lock on an opened lock file; false when the time ran
        // out or it cannot be locked (problem says so).
        bool waitForLock (int opened, juce::uint32 deadline);

        // The guarded file's version: held open (a regular file we may read),
        // so that its inode cannot come back as another version's.
        struct Version
        {
            bool exists = false;
            juce::uint64 device = 0, inode = 0;
            int descriptor = -1;
        };

        void noteGuardedVersion();
        bool guardedVersionUnchanged() const;
        void forgetGuardedVersion();

        const juce::File file, guardedFile;
        int descriptor = -1;
        Failure failure = Failure::none;
        juce::String problem;
        Version guardedVersion;

        JUCE_DECLARE_NON_COPYABLE (FileLock)
    };
}
