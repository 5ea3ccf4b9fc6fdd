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

FileLock::FileLock (const juce::File& lockFile) : file (lockFile) {}

FileLock::~FileLock()
{
    unlock();
}

bool FileLock::lock (int timeoutMilliseconds)
{
    if (descriptor >= 0)
        return true;

    problem.clear();
    const auto opened = openLockFile (file, problem);

    if (opened < 0)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    // Polled rather than blocking: a program that hangs while holding the
    // lock must not hang us for good.
    for (;;)
    {
        if (flockRetryingInterrupts (opened, LOCK_EX | LOCK_NB))
        {
            descriptor = opened;
            return true;
        }

        if (errno != EWOULDBLOCK)
        {
            problem = "it cannot be locked: " + juce::String (std::strerror (errno));
            break;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
            break;

        juce::Thread::sleep (pollIntervalMilliseconds);
    }

    ::close (opened);
    return false;
}

void FileLock::unlock()
{
    if (descriptor < 0)
        return;

    // Closing the only descriptor of the description releases the lock.
    ::close (descriptor);
    descriptor = -1;
}

}
