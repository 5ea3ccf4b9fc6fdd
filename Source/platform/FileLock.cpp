#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform
{
namespace
{
    constexpr int pollIntervalMilliseconds = 5;

    int openLockFile (const juce::File& file)
    {
        int descriptor;

        do
            descriptor = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        while (descriptor < 0 && errno == EINTR);

        return descriptor;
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

    const auto opened = openLockFile (file);

    if (opened < 0)
        return false;

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMilliseconds);

    // Polled rather than blocking: a program that hangs while holding the
    // lock must not hang us for good.
    for (;;)
    {
        if (::flock (opened, LOCK_EX | LOCK_NB) == 0)
        {
            descriptor = opened;
            return true;
        }

        if ((errno != EWOULDBLOCK && errno != EINTR) || juce::Time::getMillisecondCounter() >= deadline)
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
