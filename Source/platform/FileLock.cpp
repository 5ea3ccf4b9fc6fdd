#include "platform/FileLock.h"

#include "platform/InterruptibleCalls.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
    constexpr int pollIntervalMilliseconds = 1;

    // A lock file removed between its opening and its locking is let go and
    // the next one taken at least this often, however short the wait.
    constexpr int minimumAttempts = 3;

    // Others hold a folder's lock only for a check or a rename: a taker
    // that would not wait at all waits this long for it all the same.
    constexpr int minimumFolderWaitMilliseconds = 100;

    int millisecondsUntil (juce::uint32 deadline)
    {
        const auto now = juce::Time::getMillisecondCounter();
        return deadline > now ? (int) (deadline - now) : 0;
    }

    // True when the descriptor is on the file now at the path (the path
    // itself, never what a link there leads to).
    bool isFileAtPath (int descriptor, const juce::File& file)
    {
        struct stat opened = {};
        struct stat atPath = {};

        return ::fstat (descriptor, &opened) == 0 && ::lstat (file.getFullPathName().toRawUTF8(), &atPath) == 0
               && opened.st_dev == atPath.st_dev && opened.st_ino == atPath.st_ino;
    }

    juce::String ownerNameOf (uid_t owner)
    {
        struct passwd entry {};
        struct passwd* found = nullptr;
        char buffer[1024];

        if (::getpwuid_r (owner, &entry, buffer, sizeof (buffer), &found) == 0 && found != nullptr)
            return juce::String (juce::CharPointer_UTF8 (found->pw_name));

        return "user " + juce::String ((int) owner);
    }

    // What kept the file from being opened, from the error and what stands
    // at the path.
    juce::String describeOpenFailure (const juce::File& file, int error)
    {
        const auto path = file.getFullPathName();
        struct stat link {};

        if (::lstat (path.toRawUTF8(), &link) == 0 && S_ISLNK (link.st_mode))
        {
            const auto target = file.getLinkedTarget();
            return target.exists() ? "it is a link (to " + target.getFullPathName() + "), not a file"
                                   : "it is a link to a file that does not exist (" + file.getNativeLinkedTarget() + ")";
        }

        switch (error)
        {
            case EISDIR:
                return "it is a folder, not a file";

            case EACCES:
            case EPERM:
                if (file.exists())
                {
                    struct stat info {};
                    const auto owner = ::stat (path.toRawUTF8(), &info) == 0 ? ownerNameOf (info.st_uid) : juce::String ("another user");
                    return "its permissions do not let it be opened (it belongs to " + owner + ")";
                }

                return "it cannot be made: the folder " + file.getParentDirectory().getFullPathName()
                     + " does not let files be made in it";

            case EROFS:
                return "it cannot be made: the disk is read-only";

            case ENOENT:
                return "its folder " + file.getParentDirectory().getFullPathName() + " does not exist";

            default:
                return juce::String (std::strerror (error));
        }
    }

    // A descriptor on the lock file, or -1 with the problem said.
    int openLockFile (const juce::File& file, juce::String& problem)
    {
        const auto path = file.getFullPathName();

        // Non-blocking: a FIFO at the path must not hang the open.
        constexpr int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
        int opened = openRetryingInterrupts (path.toRawUTF8(), O_RDWR | O_CREAT | common, 0600);
        int error = errno;

        // Another user's lock file may still be readable, which is all flock needs.
        if (opened < 0 && (error == EACCES || error == EROFS) && file.existsAsFile())
        {
            opened = openRetryingInterrupts (path.toRawUTF8(), O_RDONLY | common);
            error = errno;
        }

        if (opened < 0)
        {
            problem = describeOpenFailure (file, error);
            return -1;
        }

        struct stat info {};

        if (::fstat (opened, &info) != 0 || ! S_ISREG (info.st_mode))
        {
            ::close (opened);
            problem = "it is not a plain file";
            return -1;
        }

        return opened;
    }
}

FolderLock::FolderLock (const juce::File& folder, int timeoutMilliseconds)
{
    descriptor = openRetryingInterrupts (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (descriptor < 0)
    {
        const auto error = errno;
        problem = error == EACCES || error == EPERM ? juce::String ("its permissions do not let it be opened")
                  : error == ENOENT                 ? juce::String ("it does not exist")
                  : error == ENOTDIR                ? juce::String ("it is not a folder")
                                                    : juce::String (std::strerror (error));
        return;
    }

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    for (;;)
    {
        if (flockRetryingInterrupts (descriptor, LOCK_EX | LOCK_NB))
        {
            had = true;
            return;
        }

        if (errno != EWOULDBLOCK)
            break;

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            ::close (descriptor);
            descriptor = -1;
            return;
        }

        juce::Thread::sleep (pollIntervalMilliseconds);
    }

    // No locks on this file system: nothing to wait for.
    problem = "it cannot be locked: " + juce::String (std::strerror (errno));
    ::close (descriptor);
    descriptor = -1;
}

FolderLock::~FolderLock()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

FileLock::FileLock (const juce::File& lockFile, const juce::File& guarded) : file (lockFile), guardedFile (guarded) {}

FileLock::~FileLock()
{
    unlock();
}

bool FileLock::lock (int timeoutMilliseconds)
{
    if (descriptor >= 0)
        return true;

    failure = Failure::none;
    problem.clear();
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    for (int attempt = 1;; ++attempt)
    {
        const auto opened = openLockFile (file, problem);

        if (opened < 0)
        {
            failure = Failure::lockFileUnusable;
            return false;
        }

        if (! waitForLock (opened, deadline))
        {
            failure = problem.isEmpty() ? Failure::timedOut : Failure::lockFileUnusable;
            ::close (opened);
            return false;
        }

        {
            const FolderLock folder (file.getParentDirectory(), juce::jmax (minimumFolderWaitMilliseconds, millisecondsUntil (deadline)));

            if (! folder.wasHad())
            {
                failure = folder.timedOut() ? Failure::folderTimedOut : Failure::folderUnusable;
                problem = folder.getProblem();
                ::close (opened);
                return false;
            }

            if (isFileAtPath (opened, file))
            {
                descriptor = opened;
                noteGuardedVersion();
                return true;
            }
        }

        // Removed (or replaced) since it was opened: a lock on it keeps
        // nobody out, as the next taker makes a new file at the path.
        ::close (opened);

        if (attempt >= minimumAttempts && millisecondsUntil (deadline) == 0)
        {
            failure = Failure::timedOut;
            return false;
        }
    }
}

bool FileLock::waitForLock (int opened, juce::uint32 deadline)
{
    // Polled rather than blocking: a program that hangs while holding the
    // lock must not hang us for good.
    for (;;)
    {
        if (flockRetryingInterrupts (opened, LOCK_EX | LOCK_NB))
            return true;

        if (errno != EWOULDBLOCK)
        {
            problem = "it cannot be locked: " + juce::String (std::strerror (errno));
            return false;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;

        juce::Thread::sleep (pollIntervalMilliseconds);
    }
}

bool FileLock::holdsFileAtPath() const
{
    return descriptor >= 0 && isFileAtPath (descriptor, file);
}

bool FileLock::keepsPath()
{
    if (descriptor < 0)
        return false;

    if (isFileAtPath (descriptor, file))
        return true;

    // Another holder may have taken the path and changed the guarded file.
    if (! guardedVersionUnchanged())
        return false;

    juce::String ignored;
    const auto opened = openLockFile (file, ignored);

    if (opened < 0)
        return false;

    if (! flockRetryingInterrupts (opened, LOCK_EX | LOCK_NB) || ! isFileAtPath (opened, file))
    {
        ::close (opened);
        return false;
    }

    ::close (descriptor);
    descriptor = opened;
    return true;
}

void FileLock::guardedFileChanged()
{
    if (descriptor >= 0)
        noteGuardedVersion();
}

void FileLock::noteGuardedVersion()
{
    forgetGuardedVersion();

    if (guardedFile == juce::File())
        return;

    const auto path = guardedFile.getFullPathName();
    struct stat info = {};

    if (::stat (path.toRawUTF8(), &info) != 0)
        return;

    // Held open only when it is a regular file: a named pipe or a device in
    // its place is never opened.
    if (S_ISREG (info.st_mode))
    {
        const auto opened = openRetryingInterrupts (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

        if (opened >= 0 && ::fstat (opened, &info) == 0)
            guardedVersion.descriptor = opened;
        else if (opened >= 0)
            ::close (opened);
    }

    guardedVersion.exists = true;
    guardedVersion.device = (juce::uint64) info.st_dev;
    guardedVersion.inode = (juce::uint64) info.st_ino;
}

bool FileLock::guardedVersionUnchanged() const
{
    if (guardedFile == juce::File())
        return true;

    struct stat info = {};
    const bool exists = ::stat (guardedFile.getFullPathName().toRawUTF8(), &info) == 0;

    return exists == guardedVersion.exists
           && (! exists || ((juce::uint64) info.st_dev == guardedVersion.device && (juce::uint64) info.st_ino == guardedVersion.inode));
}

void FileLock::forgetGuardedVersion()
{
    if (guardedVersion.descriptor >= 0)
        ::close (guardedVersion.descriptor);

    guardedVersion = {};
}

void FileLock::unlock()
{
    if (descriptor < 0)
        return;

    // Closing the only descriptor of the description releases the lock.
    ::close (descriptor);
    descriptor = -1;
    forgetGuardedVersion();
}

}
