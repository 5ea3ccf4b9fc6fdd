#include "DatabaseWriter.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>
#include <vector>

using namespace std::chrono_literals;

namespace
{
    // What the writer did with each job: run in turn (true) or not (false), in order.
    struct Record
    {
        std::mutex lock;
        std::condition_variable called;
        std::vector<std::pair<int, bool>> calls;
        std::vector<std::thread::id> threads;

        DatabaseWriter::Job job (int id)
        {
            return [this, id] (bool inTurn)
            {
                const std::lock_guard<std::mutex> guard (lock);
                calls.emplace_back (id, inTurn);
                threads.push_back (std::this_thread::get_id());
                called.notify_all();
            };
        }

        // Whether that many calls came within a minute.
        bool waitForCalls (std::size_t count)
        {
            std::unique_lock<std::mutex> guard (lock);
            return called.wait_for (guard, 1min, [&] { return calls.size() >= count; });
        }
    };

    // A writer held by a job of its own until release(), so that others queue behind it.
    struct HeldWriter
    {
        explicit HeldWriter (DatabaseWriter::Limits limits) : writer (limits)
        {
            EXPECT_TRUE (writer.trySubmit ("holder", [this] (bool)
            {
                entered.set_value();
                released.wait_for (1min);
            }));
            EXPECT_EQ (entered.get_future().wait_for (1min), std::future_status::ready);
        }

        void release() { opening.set_value(); }

        std::promise<void> entered, opening;
        std::shared_future<void> released = opening.get_future().share();
        DatabaseWriter writer;
    };
}

TEST (DatabaseWriter, RunsJobsOneAfterAnotherOnItsOwnThreadWithinItsBounds)
{
    Record record;
    HeldWriter held ({ 4, 2, 1h });
    auto& writer = held.writer;

    // Two from one address, then that address is full; others fill the rest.
    int queuedFirst = 0;
    EXPECT_TRUE (writer.trySubmit ("a", record.job (1), [&] { queuedFirst = 1; }));
    EXPECT_EQ (queuedFirst, 1);
    EXPECT_TRUE (writer.trySubmit ("a", record.job (2)));
    EXPECT_FALSE (writer.trySubmit ("a", record.job (99), [] { FAIL() << "a refused job was told it was queued"; }));
    EXPECT_TRUE (writer.trySubmit ("b", record.job (3)));
    EXPECT_TRUE (writer.trySubmit ("c", record.job (4)));
    EXPECT_FALSE (writer.trySubmit ("d", record.job (99)));

    held.release();
    EXPECT_TRUE (record.waitForCalls (4));
    writer.stop();

    const std::vector<std::pair<int, bool>> expected { { 1, true }, { 2, true }, { 3, true }, { 4, true } };
    EXPECT_EQ (record.calls, expected);

    for (const auto thread : record.threads)
        EXPECT_NE (thread, std::this_thread::get_id());

    // Once stopped, nothing more is taken.
    EXPECT_FALSE (writer.trySubmit ("e", record.job (99)));
}

TEST (DatabaseWriter, JobsThatWaitedTooLongOrOutlastTheWriterAreToldSo)
{
    Record record;

    {
        HeldWriter held ({ 8, 8, 0ms });
        ASSERT_TRUE (held.writer.trySubmit ("a", record.job (1)));
        std::this_thread::sleep_for (5ms);
        held.release();
    }

    {
        HeldWriter held ({ 1000, 8, 1h });
        auto& writer = held.writer;
        ASSERT_TRUE (writer.trySubmit ("a", record.job (2)));
        ASSERT_TRUE (writer.trySubmit ("b", record.job (3)));

        // stop() waits for the job under way; it refuses newcomers from its first moment.
        std::thread stopper ([&writer] { writer.stop(); });

        for (int probe = 0; probe < 60000 && writer.trySubmit ("probe " + std::to_string (probe), [] (bool) {}); ++probe)
            std::this_thread::sleep_for (1ms);

        held.release();
        stopper.join();
    }

    const std::vector<std::pair<int, bool>> expected { { 1, false }, { 2, false }, { 3, false } };
    EXPECT_EQ (record.calls, expected);
}
