/*
 * Picks the user's temporary folder, and makes, removes and sweeps private folders under it.
 * userTemporaryFolder tries the environment in a fixed order. A PrivateTemporaryFolder makes its
 * folder only when create is called, and deletes it with everything in it when it goes.
 * removeStaleFolders clears folders with the same prefix that an earlier run left behind.
 */
#include "platform/PrivateTemporaryFolder.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform
{
namespace
{
    // lstat is used, so a link to a folder fails here. The 077 test allows no group or other bits
    // at all: mode 0700 passes and 0750 fails.
    bool isPrivateFolderOfThisUser (const char* path)
    {
        struct stat info {};

        return path != nullptr && path[0] == '/'
            && lstat (path, &info) == 0
            && S_ISDIR (info.st_mode)
            && info.st_uid == getuid()
            && (info.st_mode & 077) == 0;
    }

    // Unlike the check above, stat follows links, so a TMPDIR that is a link to a folder is taken.
    bool isFolder (const char* path)
    {
        struct stat info {};
        return path != nullptr && path[0] == '/' && stat (path, &info) == 0 && S_ISDIR (info.st_mode);
    }
}

juce::File userTemporaryFolder()
{
    if (const char* runtimeFolder = std::getenv ("XDG_RUNTIME_DIR"); isPrivateFolderOfThisUser (runtimeFolder))
        return juce::File (juce::CharPointer_UTF8 (runtimeFolder));

    if (const char* temporaryFolder = std::getenv ("TMPDIR"); isFolder (temporaryFolder))
        return juce::File (juce::CharPointer_UTF8 (temporaryFolder));

    return juce::File ("/tmp");
}

PrivateTemporaryFolder::PrivateTemporaryFolder (const juce::String& namePrefix, const juce::File& parentFolder)
    : prefix (namePrefix), parent (parentFolder)
{
}

PrivateTemporaryFolder::~PrivateTemporaryFolder()
{
    if (exists())
        folder.deleteRecursively (false);
}

bool PrivateTemporaryFolder::create()
{
    // A second call keeps the folder it already has; it answers false only when that folder is no
    // longer a directory.
    if (exists())
        return folder.isDirectory();

    // mkdtemp overwrites the trailing XXXXXX in place, so the pattern is copied into a writable,
    // zero-terminated buffer.
    const auto pattern = parent.getChildFile (prefix + "XXXXXX").getFullPathName().toStdString();
    std::vector<char> path (pattern.begin(), pattern.end());
    path.push_back (0);

    // mkdtemp makes the folder with mode 0700 and fails rather than reuse a
    // name that exists.
    if (mkdtemp (path.data()) == nullptr)
        return false;

    folder = juce::File (juce::CharPointer_UTF8 (path.data()));
    return true;
}

int PrivateTemporaryFolder::removeStaleFolders (const juce::File& parentFolder, const juce::String& namePrefix,
                                                juce::RelativeTime maximumAge)
{
    // An empty prefix would match every folder in the parent.
    if (namePrefix.isEmpty())
        return 0;

    const auto oldestKept = juce::Time::getCurrentTime() - maximumAge;
    int removed = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (parentFolder, false, namePrefix + "*",
                                                            juce::File::findDirectories))
    {
        const auto candidate = entry.getFile();
        struct stat info {};

        // lstat keeps a link that is named like a folder from being followed and deleted. st_mtime
        // is in seconds and juce::Time in milliseconds, hence the factor of 1000; a folder changed
        // within maximumAge stays.
        if (lstat (candidate.getFullPathName().toRawUTF8(), &info) != 0
            || ! S_ISDIR (info.st_mode)
            || info.st_uid != getuid()
            || juce::Time ((juce::int64) info.st_mtime * 1000) >= oldestKept)
            continue;

        if (candidate.deleteRecursively (false))
            ++removed;
    }

    return removed;
}
}
