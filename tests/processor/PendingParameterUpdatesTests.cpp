#include "processor/PendingParameterUpdates.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

TEST (PendingParameterUpdates, EachMarkedIndexOnceInOrderOfFirstMark)
{
    PendingParameterUpdates updates;
    EXPECT_EQ (updates.takeNext(), -1);

    EXPECT_TRUE (updates.mark (30));
    EXPECT_TRUE (updates.mark (4));
    EXPECT_FALSE (updates.mark (30)) << "already waiting";
    EXPECT_FALSE (updates.mark (-1));
    EXPECT_FALSE (updates.mark (numParameters));

    EXPECT_EQ (updates.takeNext(), 30);
    EXPECT_TRUE (updates.mark (30)) << "taken: the next change is reported again";
    EXPECT_EQ (updates.takeNext(), 4);
    EXPECT_EQ (updates.takeNext(), 30);
    EXPECT_EQ (updates.takeNext(), -1);
}

TEST (PendingParameterUpdates, ManyThreadsMarkingAtOnceLoseNothing)
{
    PendingParameterUpdates updates;
    std::vector<std::thread> threads;

    // Every thread marks every index many times; each waits exactly once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back ([&updates]
        {
            for (int round = 0; round < 50; ++round)
                for (int i = 0; i < numParameters; ++i)
                    updates.mark (i);
        });

    for (auto& thread : threads)
        thread.join();

    std::set<int> taken;
    for (int index = updates.takeNext(); index >= 0; index = updates.takeNext())
        EXPECT_TRUE (taken.insert (index).second) << index;

    EXPECT_EQ ((int) taken.size(), numParameters);
}
