/*
 * Tests RemoteMessageRing, a fixed set of slots filled by push and emptied by pop in the order
 * pushed. Each test message carries one int, but its storage size varies, so the tests exercise
 * copying between buffers of differing sizes. push reports when it had to drop the oldest waiting
 * message, and the ring keeps a count of drops. The tests check delivery order and drop counts for
 * short fills and for a long mix of pushes and pops.
 */
#include "processor/remote/RemoteMessageRing.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    RemoteMessage numbered (int number)
    {
        RemoteMessage message;
        // Storage exceeds the bytes used by number % 7, e.g. 9 gets sizeof (int) + 2 bytes, while
        // size stays sizeof (int); the ring must carry size separately from the storage length.
        message.bytes.setSize (sizeof (int) + (std::size_t) number % 7); // storage of varying size
        message.bytes.copyFrom (&number, 0, sizeof (int));
        message.size = sizeof (int);
        return message;
    }

    int numberOf (const RemoteMessage& message)
    {
        // Checks that the size field came through the ring unchanged.
        EXPECT_EQ (message.size, sizeof (int));
        int number = 0;
        message.bytes.copyTo (&number, 0, sizeof (int));
        return number;
    }

    std::vector<int> drain (RemoteMessageRing& ring)
    {
        std::vector<int> numbers;
        RemoteMessage message;
        while (ring.pop (message))
            numbers.push_back (numberOf (message));
        return numbers;
    }
}

TEST (RemoteMessageRing, DeliversOldestFirstAndDropsOnlyTheOldestWhenFull)
{
    struct Case { int pushed; std::vector<int> delivered; int dropped; };
    // The cases assume four slots: pushing 9 leaves only 6 to 9, and the first five are counted as
    // dropped.
    const Case cases[] {
        { 0, {}, 0 },
        { 3, { 1, 2, 3 }, 0 },
        { 4, { 1, 2, 3, 4 }, 0 },
        { 5, { 2, 3, 4, 5 }, 1 },
        { 9, { 6, 7, 8, 9 }, 5 },
    };

    for (const auto& c : cases)
    {
        RemoteMessageRing ring;
        for (int number = 1; number <= c.pushed; ++number)
        {
            auto message = numbered (number);
            // push must return true exactly when it dropped the oldest message, that is for every
            // push after the slots are full.
            EXPECT_EQ (ring.push (message), number > RemoteMessageRing::numSlots);
        }
        EXPECT_EQ (ring.getNumWaiting(), (int) c.delivered.size());
        EXPECT_EQ (drain (ring), c.delivered) << c.pushed << " pushed";
        EXPECT_TRUE (ring.isEmpty());
        EXPECT_EQ (ring.getNumDropped(), (std::uint64_t) c.dropped);
    }
}

TEST (RemoteMessageRing, KeepsOrderAcrossManyLapsOfInterleavedUse)
{
    RemoteMessageRing ring;
    std::vector<int> delivered;
    int next = 0;

    // Each lap pushes 1 to 4 messages and pops one, so the ring fills and drops repeatedly; over
    // 50 laps, 123 messages are pushed.
    for (int lap = 0; lap < 50; ++lap)
    {
        for (int i = 0; i < lap % 4 + 1; ++i)
        {
            auto message = numbered (next++);
            ring.push (message);
        }
        RemoteMessage message;
        if (ring.pop (message))
            delivered.push_back (numberOf (message));
    }
    for (int number : drain (ring))
        delivered.push_back (number);

    // Every message arrives at most once, in the order pushed, and each one
    // missing was counted as dropped.
    for (std::size_t i = 1; i < delivered.size(); ++i)
        EXPECT_GT (delivered[i], delivered[i - 1]);
    // Accounts for every pushed number: delivered plus dropped must equal the 123 pushed.
    EXPECT_EQ ((std::uint64_t) delivered.size() + ring.getNumDropped(), (std::uint64_t) next);
}
