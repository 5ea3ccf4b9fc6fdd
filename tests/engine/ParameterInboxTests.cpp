#include "engine/ParameterInbox.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>

namespace
{
    constexpr std::size_t rows = 147;

    using Taken = std::vector<std::pair<int, float>>;

    Taken takeAll (ParameterInbox<rows>& inbox)
    {
        Taken taken;
        inbox.take ([&] (int row, float value) { taken.emplace_back (row, value); });
        return taken;
    }
}

TEST (ParameterInbox, RowsArriveInTheOrderFirstPostedEachWithItsLatestValue)
{
    ParameterInbox<rows> inbox;
    inbox.post (5, 0.1f);
    inbox.post (3, 0.2f);
    inbox.post (5, 0.3f);
    inbox.post (-1, 0.5f);
    inbox.post ((int) rows, 0.5f);

    EXPECT_EQ (takeAll (inbox), (Taken { { 5, 0.3f }, { 3, 0.2f } }));
    EXPECT_TRUE (takeAll (inbox).empty());

    // Taken: the row is posted afresh.
    inbox.post (5, 0.4f);
    EXPECT_EQ (takeAll (inbox), (Taken { { 5, 0.4f } }));
}

TEST (ParameterInbox, EveryRowPostedAtOnceArrivesAndNothingIsLost)
{
    // A program sends every row, and nothing may take them for a long time
    // (no block runs): all wait, in order, however many times they change.
    ParameterInbox<rows> inbox;

    for (int round = 0; round < 10; ++round)
        for (int row = 0; row < (int) rows; ++row)
            inbox.post (row, (float) round);

    const auto taken = takeAll (inbox);
    ASSERT_EQ (taken.size(), rows);

    for (int row = 0; row < (int) rows; ++row)
        EXPECT_EQ (taken[(size_t) row], std::make_pair (row, 9.0f));
}

TEST (ParameterInbox, ManyThreadsPostWhileOneTakesAndTheLastValuesArrive)
{
    ParameterInbox<rows> inbox;
    constexpr int producers = 4;
    constexpr int rounds = 2000;
    std::array<float, rows> applied {};
    std::atomic<int> running { producers };

    std::thread taker ([&]
    {
        auto apply = [&] (int row, float value) { applied[(size_t) row] = value; };

        while (running.load() > 0)
            inbox.take (apply);

        inbox.take (apply);
    });

    // Each producer owns the rows of its residue and counts up in them.
    std::vector<std::thread> threads;

    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([&, p]
        {
            for (int round = 1; round <= rounds; ++round)
                for (int row = p; row < (int) rows; row += producers)
                    inbox.post (row, (float) round);

            --running;
        });

    for (auto& thread : threads)
        thread.join();

    taker.join();

    for (std::size_t row = 0; row < rows; ++row)
        EXPECT_EQ (applied[row], (float) rounds) << "row " << row;
}
