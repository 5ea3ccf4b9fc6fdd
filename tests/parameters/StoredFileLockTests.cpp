#include "parameters/StoredFileLock.h"
#include "parameters/StoredFiles.h"
#include "platform/FileLock.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// One holder at a time, in this process as in others; the holder's own
// thread may take it again (an operation that calls another).
TEST (StoredFileLock, OneHolderAtATimeWhoMayTakeItAgain)
{
    ScratchFolder scratch;
    const auto bank = scratch.getFolder().getChildFile ("MRVII.programs");

    {
        const StoredFileLock outer (bank);
        ASSERT_TRUE (outer.isLocked());
        EXPECT_TRUE (StoredFileLock::lockFileFor (bank).existsAsFile());

        {
            const StoredFileLock inner (bank);
            EXPECT_TRUE (inner.isLocked()) << "the same thread again";
        }

        std::atomic<bool> otherGotIt { true };
        std::thread other ([&] { otherGotIt = StoredFileLock (bank, 50).isLocked(); });
        other.join();
        EXPECT_FALSE (otherGotIt.load()) << "another thread waits, here until its time is up";
    }

    std::atomic<bool> afterwards { false };
    std::thread other ([&] { afterwards = StoredFileLock (bank, 0).isLocked(); });
    other.join();
    EXPECT_TRUE (afterwards.load());

    // The folder is made for the lock file when it went missing.
    ASSERT_TRUE (scratch.getFolder().deleteRecursively());
    EXPECT_TRUE (StoredFileLock (bank, 0).isLocked());
}

// Another program removes the lock file while a change is under way. When
// nobody took a new one, the change takes the path back and is made. When
// another instance holds the new one (or changed the file meanwhile), the
// change finds its hold lost and writes nothing, the lock says why, and
// runUnderLock makes the whole change again under a new lock, on the file
// as it is then. An inner hold leaves taking it anew to the outer one;
// without any hold, a write is simply made.
TEST (StoredFileLock, AChangeWhoseLockFileWasRemovedIsMadeOnlyWhereNobodyElseCanHaveChangedTheFile)
{
    ScratchFolder scratch;
    const auto map = scratch.getFolder().getChildFile ("MRV-II.midimap");
    const auto lockFile = StoredFileLock::lockFileFor (map);
    ASSERT_TRUE (StoredFiles::replaceWithText (map, "0"));

    {
        const StoredFileLock hold (map);
        ASSERT_TRUE (hold.isLocked());
        ASSERT_TRUE (lockFile.deleteFile());
        EXPECT_TRUE (StoredFiles::replaceWithText (map, "1"));
        EXPECT_FALSE (hold.wasLost());
        EXPECT_TRUE (lockFile.existsAsFile()) << "taken back";
    }

    {
        const StoredFileLock hold (map);
        ASSERT_TRUE (hold.isLocked());
        ASSERT_TRUE (lockFile.deleteFile());

        platform::FileLock otherInstance (lockFile);
        ASSERT_TRUE (otherInstance.lock (0));

        EXPECT_FALSE (StoredFiles::replaceWithText (map, "mine"));
        EXPECT_EQ (map.loadFileAsString(), "1");
        EXPECT_TRUE (hold.wasLost());
        EXPECT_TRUE (hold.describeFailure().contains ("its lock file MRV-II.midimap.lock was removed")) << hold.describeFailure();

        otherInstance.unlock();
        EXPECT_FALSE (StoredFiles::replaceWithText (map.getSiblingFile ("MRV-II.midimap.unreadable"), "x")) << "nothing more under it";

        {
            const StoredFileLock inner (map);
            EXPECT_TRUE (inner.wasLost());
            EXPECT_FALSE (inner.mayTakeAgain()) << "the outer hold takes it anew";
        }

        EXPECT_TRUE (hold.mayTakeAgain());
    }

    EXPECT_TRUE (StoredFiles::replaceWithText (scratch.getFolder().getChildFile ("export.xml"), "x")) << "no hold: written";

    // Each run reads the file, adds one line and writes it. During the
    // first, another instance takes the lock file's place and writes.
    int runs = 0;

    const auto addALine = [&] (const StoredFileLock& lock)
    {
        EXPECT_TRUE (lock.isLocked());
        const auto read = map.loadFileAsString();

        if (++runs == 1)
        {
            lockFile.deleteFile();
            platform::FileLock otherInstance (lockFile);
            EXPECT_TRUE (otherInstance.lock (0));
            EXPECT_TRUE (map.replaceWithText ("theirs"));
        }

        return StoredFiles::replaceWithText (map, read + "\nrun " + juce::String (runs));
    };

    EXPECT_TRUE (StoredFileLock::runUnderLock (map, 1000, addALine));
    EXPECT_EQ (runs, 2);
    EXPECT_EQ (map.loadFileAsString(), "theirs\r\nrun 2");
}

// Another program keeps the folder's lock (held for a check or a rename
// only) past what a change waits for it: the change makes nothing and its
// hold counts as lost, naming the folder, not the lock file; runUnderLock
// makes the change again under a new lock, and it is made once the folder's
// lock is free. A lock taken meanwhile names the folder as well.
TEST (StoredFileLock, AFolderLockNotHadInTimeIsTriedAgainAndNamed)
{
    ScratchFolder scratch;
    const auto folder = scratch.getFolder();
    const auto map = folder.getChildFile ("MRV-II.midimap");
    ASSERT_TRUE (StoredFiles::replaceWithText (map, "0"));

    {
        const platform::FolderLock otherProgram (folder, 0);
        ASSERT_TRUE (otherProgram.wasHad());

        const StoredFileLock notHad (map, 200);
        EXPECT_FALSE (notHad.isLocked());
        EXPECT_FALSE (notHad.lockFileIsUnusable()) << "waiting again may help";
        EXPECT_EQ (notHad.describeFailure(), "another program kept its folder " + folder.getFullPathName() + " locked (waited 200 ms)");
    }

    int runs = 0;

    const auto write = [&] (const StoredFileLock& lock)
    {
        EXPECT_TRUE (lock.isLocked());

        if (++runs > 1)
            return StoredFiles::replaceWithText (map, "run " + juce::String (runs));

        const platform::FolderLock otherProgram (folder, 0);
        juce::String problem;
        EXPECT_FALSE (StoredFiles::replaceWithText (map, "run 1", &problem));
        EXPECT_TRUE (lock.wasLost());
        EXPECT_TRUE (lock.mayTakeAgain());
        const auto held = "another program kept its folder " + folder.getFullPathName() + " locked for more than 1000 ms";
        EXPECT_TRUE (lock.describeFailure().startsWith (held)) << lock.describeFailure();
        EXPECT_TRUE (problem.contains (held)) << problem;
        return false;
    };

    EXPECT_TRUE (StoredFileLock::runUnderLock (map, 60000, write));
    EXPECT_EQ (runs, 2);
    EXPECT_EQ (map.loadFileAsString(), "run 2");
}
