#include "parameters/StoredFileLock.h"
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
