#include "platform/FileIdentity.h"
#include "platform/FileLock.h"
#include "support/ScratchFolder.h"
#include "support/UnreadableFile.h"

#include <gtest/gtest.h>

#include <functional>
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

// A lock file that cannot be opened says what is wrong with it, in words for
// the user; only a plain file is ever locked. One that is ours to read but
// not to write (made by another user) is locked all the same.
TEST (FileLock, SaysWhatKeepsALockFileFromBeingOpened)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& lockFile)> prepare;
        const char* says;   // nothing: it locks
        bool withoutReadOverride = false;
    };

    const Case cases[] = {
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, "it is a folder, not a file" },
        { "a link to nothing", [] (const juce::File& f) { f.getSiblingFile ("gone").createSymbolicLink (f, true); },
          "it is a link to a file that does not exist" },
        { "a link to a file", [] (const juce::File& f) { f.getSiblingFile ("real").create(); f.getSiblingFile ("real").createSymbolicLink (f, true); },
          "it is a link (to " },
        { "a FIFO", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, "it is not a plain file" },
        { "another user's, unreadable", [] (const juce::File& f) { f.create(); ::chmod (f.getFullPathName().toRawUTF8(), 0); },
          "its permissions do not let it be opened (it belongs to ", true },
        { "a read-only folder", [] (const juce::File& f) { ::chmod (f.getParentDirectory().getFullPathName().toRawUTF8(), 0555); },
          "does not let files be made in it", true },
        { "another user's, readable", [] (const juce::File& f) { f.create(); ::chmod (f.getFullPathName().toRawUTF8(), 0444); },
          nullptr, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScratchFolder scratch;
        const auto folder = scratch.getFolder().getChildFile ("settings");
        ASSERT_TRUE (folder.createDirectory());
        const auto lockFile = folder.getChildFile ("MRVII.programs.lock");
        c.prepare (lockFile);

        {
            // Permissions as a user meets them, also for a process that could read past them.
            const auto probe = scratch.getFolder().getChildFile ("probe");
            probe.create();
            const UnreadableFile withoutOverride (probe);

            if (c.withoutReadOverride && ! withoutOverride.isUnreadable())
            {
                ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
                continue;
            }

            platform::FileLock lock (lockFile);
            const bool locked = lock.lock (0);

            if (c.says == nullptr)
            {
                EXPECT_TRUE (locked) << lock.getProblem();
            }
            else
            {
                EXPECT_FALSE (locked);
                EXPECT_TRUE (lock.getProblem().contains (c.says)) << lock.getProblem();
            }
        }

        ::chmod (folder.getFullPathName().toRawUTF8(), 0755);
    }

    // Held by another holder: no problem with the file, only the wait.
    ScratchFolder scratch;
    const auto lockFile = scratch.getFolder().getChildFile ("x.lock");
    platform::FileLock first (lockFile), second (lockFile);
    ASSERT_TRUE (first.lock (0));
    EXPECT_FALSE (second.lock (0));
    EXPECT_TRUE (second.getProblem().isEmpty());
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
