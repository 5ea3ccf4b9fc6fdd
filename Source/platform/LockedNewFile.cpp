#include "platform/LockedNewFile.h"

#include "platform/InterruptibleCalls.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
namespace
{
    // The descriptor's file is still the one at the path: a sweep may have
    // removed the path between its making and its locking.
    bool isStillAt (int descriptor, const char* path)
    {
        struct stat opened {}, named {};
        return ::fstat (descriptor, &opened) == 0 && ::lstat (path, &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino;
    }

    bool takeLockWithoutWaiting (int descriptor)
    {
        return flockRetryingInterrupts (descriptor, LOCK_EX | LOCK_NB);
    }
}

LockedNewFile::LockedNewFile (const juce::File& fileToMake, bool ownerOnly) : file (fileToMake)
{
    if (file == juce::File())
        return;

    const auto path = file.getFullPathName().toStdString();
    const auto opened = openRetryingInterrupts (path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, ownerOnly ? 0600 : 0644);

    if (opened < 0)
    {
        error = errno;
        return;
    }

    // A sweep that locked it first removes it: the caller takes another name.
    if (! takeLockWithoutWaiting (opened) || ! isStillAt (opened, path.c_str()))
    {
        error = errno != 0 ? errno : EEXIST;
        ::close (opened);
        return;
    }

    // The umask narrows the mode given to open, never widens it; an owner-only
    // file is set exactly all the same.
    if (ownerOnly && ::fchmod (opened, S_IRUSR | S_IWUSR) != 0)
    {
        error = errno;
        ::unlink (path.c_str());
        ::close (opened);
        return;
    }

    descriptor = opened;
}

LockedNewFile::~LockedNewFile()
{
    if (descriptor >= 0)
        ::close (descriptor);
}

bool LockedNewFile::write (const void* data, size_t numBytes)
{
    if (descriptor < 0)
        return false;

    const auto* bytes = static_cast<const char*> (data);

    while (numBytes > 0)
    {
        const auto written = ::write (descriptor, bytes, numBytes);

        if (written < 0 && errno == EINTR)
            continue;

        if (written <= 0)
        {
            // A write that took nothing without an error: no room left.
            error = written < 0 ? errno : ENOSPC;
            return false;
        }

        bytes += written;
        numBytes -= (size_t) written;
    }

    return true;
}

bool LockedNewFile::sync()
{
    if (descriptor >= 0 && ::fsync (descriptor) == 0)
        return true;

    error = descriptor >= 0 ? errno : EBADF;
    return false;
}

juce::int64 LockedNewFile::getSize() const
{
    struct stat info {};
    return descriptor >= 0 && ::fstat (descriptor, &info) == 0 ? (juce::int64) info.st_size : -1;
}

bool LockedNewFile::setPermissions (int permissions)
{
    if (descriptor >= 0 && ::fchmod (descriptor, (mode_t) (permissions & 0777)) == 0)
        return true;

    error = descriptor >= 0 ? errno : EBADF;
    return false;
}

bool LockedNewFile::moveOver (const juce::File& target)
{
    if (descriptor >= 0 && target != juce::File()
        && std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    error = descriptor >= 0 && target != juce::File() ? errno : EBADF;
    return false;
}

void LockedNewFile::remove()
{
    if (descriptor >= 0 && isStillAt (descriptor, file.getFullPathName().toRawUTF8()))
        ::unlink (file.getFullPathName().toRawUTF8());
}

bool removeIfAbandoned (const juce::File& file)
{
    if (file == juce::File())
        return false;

    const auto path = file.getFullPathName().toStdString();
    const auto opened = openRetryingInterrupts (path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);

    if (opened < 0)
        return false;

    struct stat info {};
    bool removed = false;

    // Held: its writer is at work. Taken: nobody can take it from us until
    // it is gone, and no new file of that name can be made while it is there.
    if (::fstat (opened, &info) == 0 && S_ISREG (info.st_mode) && takeLockWithoutWaiting (opened)
        && isStillAt (opened, path.c_str()))
        removed = ::unlink (path.c_str()) == 0;

    ::close (opened);
    return removed;
}

juce::String describeWriteError (int error)
{
    switch (error)
    {
        case ENOSPC:
            return "the disk is full";

        case EDQUOT:
            return "the disk quota is used up";

        case EFBIG:
            return "the file would be larger than this system lets it grow";

        case EROFS:
            return "the disk is read-only";

        case EACCES:
        case EPERM:
            return "the folder's permissions do not let files be made or replaced in it";

        case EIO:
            return "the disk failed to write it (an input/output error)";

        case ELOOP:
            return "a symbolic link there leads round in a loop";

        case 0:
            return "it could not be written";

        default:
            return juce::String (std::strerror (error));
    }
}
}
