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

// A clean-up that removes the lock file while it is held: the next taker
// makes a new file and locks it, so the first hold no longer holds the
// path. Before a change, a holder takes the path back only when nobody else
// can have changed the guarded file meanwhile: the file now at the path is
// free and the guarded file is the version it last saw. The folder's own
// lock, under which all this is checked, is had by one holder at a time.
TEST (FileLock, AHoldWhoseFileWasRemovedTakesThePathBackOnlyWhenThatIsSafe)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    const auto map = folder.getChildFile ("MRV-II.midimap");
    const auto lockFile = folder.getChildFile ("MRV-II.midimap.lock");
    ASSERT_TRUE (map.replaceWithText ("as it was"));

    platform::FileLock first (lockFile, map), second (lockFile, map);
    ASSERT_TRUE (first.lock (0));
    EXPECT_TRUE (first.holdsFileAtPath());

    // Removed, nobody took it: taken back, and it keeps others out again.
    ASSERT_TRUE (lockFile.deleteFile());
    EXPECT_FALSE (first.holdsFileAtPath());
    EXPECT_TRUE (first.keepsPath());
    EXPECT_TRUE (first.holdsFileAtPath());
    EXPECT_FALSE (second.lock (0));

    // Removed, and another holder has the new file: not taken back.
    ASSERT_TRUE (lockFile.deleteFile());
    ASSERT_TRUE (second.lock (0)) << "a new file at the path";
    EXPECT_TRUE (second.holdsFileAtPath());
    EXPECT_FALSE (first.keepsPath());

    // That holder changed the file and let go: not taken back either.
    ASSERT_TRUE (map.replaceWithText ("theirs"));
    second.unlock();
    EXPECT_FALSE (first.keepsPath());
    first.unlock();

    // A change of its own is the version it compares with from then on.
    ASSERT_TRUE (first.lock (0));
    ASSERT_TRUE (map.replaceWithText ("mine"));
    first.guardedFileChanged();
    ASSERT_TRUE (lockFile.deleteFile());
    EXPECT_TRUE (first.keepsPath());

    {
        const platform::FolderLock folderLock (folder, 0);
        EXPECT_TRUE (folderLock.wasHad());

        const platform::FolderLock other (folder, 20);
        EXPECT_FALSE (other.wasHad()) << "one holder at a time";

        // A taker checks its file under the folder's lock: it waits.
        first.unlock();
        platform::FileLock third (lockFile);
        EXPECT_FALSE (third.lock (20));
    }

    platform::FileLock third (lockFile);
    EXPECT_TRUE (third.lock (0));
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
