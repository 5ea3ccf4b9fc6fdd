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
