#pragma once

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/types.h>

// The system calls of the stored-file code that a signal may cut short
// (EINTR) before they did anything, made again until they finish: a signal
// caught meanwhile (a host's timer, a debugger) must not make a read, a write
// or a lock fail.
namespace platform
{
    // open(2); the descriptor, or -1 with errno set.
    inline int openRetryingInterrupts (const char* path, int flags, mode_t mode = 0) noexcept
    {
        int descriptor;

        do
            descriptor = ::open (path, flags, mode);
        while (descriptor < 0 && errno == EINTR);

        return descriptor;
    }

    // flock(2); true when the operation was done, else false with errno set
    // (EWOULDBLOCK: another holder has it, for LOCK_NB).
    inline bool flockRetryingInterrupts (int descriptor, int operation) noexcept
    {
        int result;

        do
            result = ::flock (descriptor, operation);
        while (result != 0 && errno == EINTR);

        return result == 0;
    }
}
