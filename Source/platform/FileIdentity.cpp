#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace platform
{
bool FileIdentity::operator== (const FileIdentity& other) const noexcept
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size
        && modifiedNanoseconds == other.modifiedNanoseconds && changedNanoseconds == other.changedNanoseconds;
}

FileIdentity identityOf (const juce::File& file)
{
    FileIdentity identity;
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return identity;

    constexpr juce::int64 nanosecondsPerSecond = 1000000000;

    identity.exists = true;
    identity.device = (juce::uint64) info.st_dev;
    identity.inode = (juce::uint64) info.st_ino;
    identity.size = (juce::int64) info.st_size;
    identity.modifiedNanoseconds = (juce::int64) info.st_mtim.tv_sec * nanosecondsPerSecond + info.st_mtim.tv_nsec;
    identity.changedNanoseconds = (juce::int64) info.st_ctim.tv_sec * nanosecondsPerSecond + info.st_ctim.tv_nsec;
    return identity;
}
}
