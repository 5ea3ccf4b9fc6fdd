/*
 * Decides from the owner's read bit that stat reports, then access(R_OK); a file stat cannot see
 * counts as readable.
 */
#include "platform/FilePermissions.h"

#include <sys/stat.h>
#include <unistd.h>

namespace platform
{
bool permissionsDenyReading (const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & S_IRUSR) == 0 || ::access (path.toRawUTF8(), R_OK) != 0;
}
}
