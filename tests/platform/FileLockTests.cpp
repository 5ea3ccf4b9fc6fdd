#include "platform/FileIdentity.h"
#include "platform/FileLock.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

// flock belongs to the open file description: two locks on one file exclude
// each other even in one process, and the lock goes with the last close.
TEST (FileLock, ExcludesEveryOtherHolderUntilUnlocked)
{
    ScratchFolder scratch;
    const auto lockFile = scratch.getFolder().getChildFile ("MRVII.programs.lock");

    platform::FileLock first (lockFile), second (lockFile);
    ASSERT_TRUE (first.lock (0));
    EXPECT_TRUE (lockFile.existsAsFile());

    struct stat status {};
    ASSERT_EQ (::stat (lockFile.getFullPathName().toRawUTF8(), &status), 0);
    EXPECT_EQ (status.st_mode & 0077, 0u) << "made for its owner only";

    const auto before = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (second.lock (50));
    EXPECT_GE (juce::Time::getMillisecondCounter() - before, 50u) << "waits for the time it was given";

    first.unlock();
    EXPECT_TRUE (second.lock (0));
    EXPECT_TRUE (second.isLocked());

    // No lock where there is no folder for the file.
    platform::FileLock nowhere (scratch.getFolder().getChildFile ("missing/x.lock"));
    EXPECT_FALSE (nowhere.lock (0));
}

TEST (FileIdentity, TellsEveryVersionOfAFileApart)
{
    ScratchFolder scratch;
    const auto file = scratch.getFolder().getChildFile ("bank");
    EXPECT_FALSE (platform::identityOf (file).exists);

    ASSERT_TRUE (file.replaceWithText ("one"));
    const auto first = platform::identityOf (file);
    EXPECT_TRUE (first.exists);
    EXPECT_EQ (platform::identityOf (file), first) << "unchanged";

    // Replaced through a temporary file: another inode, even with the same bytes.
    ASSERT_TRUE (file.replaceWithText ("one"));
    EXPECT_NE (platform::identityOf (file), first);

    EXPECT_FALSE (platform::identityOf (scratch.getFolder()).exists) << "a folder is no file";
}
