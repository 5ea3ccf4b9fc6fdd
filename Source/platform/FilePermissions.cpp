#include "platform/FilePermissions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
bool createOwnerOnlyFile (const juce::File& file)
{
    int descriptor;

    do
        descriptor = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    while (descriptor < 0 && errno == EINTR);

    if (descriptor < 0)
        return false;

    // The umask narrows the mode given to open, never widens it; set it
    // exactly all the same.
    const bool ok = ::fchmod (descriptor, S_IRUSR | S_IWUSR) == 0;
    ::close (descriptor);
    return ok;
}

bool permissionsDenyReading (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & S_IRUSR) == 0 || ::access (path.toRawUTF8(), R_OK) != 0;
}
}
