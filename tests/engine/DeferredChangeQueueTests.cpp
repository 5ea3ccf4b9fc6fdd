#include "engine/DeferredChangeQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace
{
    struct AppliedChange
    {
        int sample;
        DeferredChange change;
    };

    // Drives the queue the way the engine does, one sample at a time, and
    // records the gain of every sample and where each change ran.
    struct QueueRun
    {
        explicit QueueRun (float sampleRate) : queue (sampleRate) {}

        float runSample()
        {
            queue.process ([this] (const DeferredChange& change) { applied.push_back ({ sample, change }); });
            const float gain = queue.getGain();
            queue.advanceCountdown();
            ++sample;
            return gain;
        }

        std::vector<float> run (int samples)
        {
            std::vector<float> gains;
            for (int n = 0; n < samples; ++n)
                gains.push_back (runSample());
            return gains;
        }

        DeferredChangeQueue queue;
        std::vector<AppliedChange> applied;
        int sample = 0;
    };

    DeferredChange makeChange (DeferredSwitch target, float value, int index = 0)
    {
        return { target, value, index };
    }

    int countSilentSamples (const std::vector<float>& gains)
    {
        int silent = 0;
        for (float g : gains)
            silent += g == 0.0f ? 1 : 0;
        return silent;
    }
}

// One switch pushed before sample 0: 50 ms of waiting, 50 ms of fade-out,
// one silent sample in which the change runs, 50 ms of fade-in.
TEST (DeferredChangeQueue, OneSwitchWaitsFadesOutRunsSilentAndFadesIn)
{
    struct Case { float sampleRate; int fadingSetAfter; int silentSample; int backAtOne; };
    const Case cases[] = { { 44100.0f, 2204, 4409, 6614 }, { 48000.0f, 2399, 4799, 7199 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sampleRate);
        QueueRun run (c.sampleRate);
        EXPECT_EQ (run.queue.getWaitLength(), static_cast<int> (0.05f * c.sampleRate));
        ASSERT_TRUE (run.queue.push (makeChange (DeferredSwitch::rotaryOnOff, 1.0f)));

        std::vector<float> gains;
        int fadingSetAfter = -1;
        for (int n = 0; n < c.backAtOne + 5000; ++n)
        {
            gains.push_back (run.runSample());
            if (fadingSetAfter < 0 && run.queue.isFadingOut())
                fadingSetAfter = n + 1;
        }

        EXPECT_EQ (fadingSetAfter, c.fadingSetAfter);
        for (int n = 0; n < c.fadingSetAfter; ++n)
            ASSERT_EQ (gains[static_cast<std::size_t> (n)], 1.0f) << n;

        for (int n = c.fadingSetAfter; n < c.silentSample; ++n)
        {
            ASSERT_LT (gains[static_cast<std::size_t> (n)], n == c.fadingSetAfter ? 1.0f : gains[static_cast<std::size_t> (n) - 1]) << n;
            ASSERT_GT (gains[static_cast<std::size_t> (n)], -run.queue.getStep()) << n;
        }

        EXPECT_EQ (gains[static_cast<std::size_t> (c.silentSample)], 0.0f);
        ASSERT_EQ (run.applied.size(), 1u);
        EXPECT_EQ (run.applied[0].sample, c.silentSample);
        EXPECT_EQ (run.applied[0].change.target, DeferredSwitch::rotaryOnOff);
        EXPECT_EQ (run.applied[0].change.value, 1.0f);

        for (int n = c.silentSample + 1; n < c.backAtOne; ++n)
            ASSERT_LT (gains[static_cast<std::size_t> (n)], 1.0f) << n;

        // Back at 1 (the last step may overshoot by less than one step) and
        // resting there.
        const float restingGain = gains[static_cast<std::size_t> (c.backAtOne)];
        EXPECT_GE (restingGain, 1.0f);
        EXPECT_LT (restingGain, 1.0f + run.queue.getStep());
        for (std::size_t n = static_cast<std::size_t> (c.backAtOne); n < gains.size(); ++n)
            ASSERT_EQ (gains[n], restingGain) << n;
    }
}

TEST (DeferredChangeQueue, NothingQueuedNeverFades)
{
    QueueRun run (44100.0f);
    const auto gains = run.run (20000);
    for (float g : gains)
        ASSERT_EQ (g, 1.0f); // the first sample of a new engine included
    EXPECT_TRUE (run.applied.empty());
}

// Pushes 30 ms apart share one fade, which starts 50 ms after the last of
// them; the changes run in arrival order.
TEST (DeferredChangeQueue, PushesCloserThanTheWaitShareOneFade)
{
    QueueRun run (44100.0f);
    const int secondPushAt = 1323; // 30 ms

    ASSERT_TRUE (run.queue.push (makeChange (DeferredSwitch::ringModOnOff, 1.0f)));
    auto gains = run.run (secondPushAt);
    ASSERT_TRUE (run.queue.push (makeChange (DeferredSwitch::ampSelection, 1.0f, 2)));
    const auto later = run.run (20000);
    gains.insert (gains.end(), later.begin(), later.end());

    EXPECT_EQ (gains[secondPushAt + 2203], 1.0f);
    EXPECT_LT (gains[secondPushAt + 2204], 1.0f);
    EXPECT_EQ (countSilentSamples (gains), 1);

    ASSERT_EQ (run.applied.size(), 2u);
    EXPECT_EQ (run.applied[0].sample, secondPushAt + 2204 + 2205);
    EXPECT_EQ (run.applied[1].sample, run.applied[0].sample);
    EXPECT_EQ (run.applied[0].change.target, DeferredSwitch::ringModOnOff);
    EXPECT_EQ (run.applied[1].change.target, DeferredSwitch::ampSelection);
    EXPECT_EQ (run.applied[1].change.index, 2);
}

// A push during the fade-out does not delay the fade: it runs with the
// others at the silent point, and its own countdown later finds nothing.
TEST (DeferredChangeQueue, PushDuringFadeOutRunsAtTheSilentPoint)
{
    QueueRun run (44100.0f);
    ASSERT_TRUE (run.queue.push (makeChange (DeferredSwitch::limiterOnOff, 1.0f)));
    auto gains = run.run (3000);
    ASSERT_TRUE (run.queue.isFadingOut());
    ASSERT_TRUE (run.queue.push (makeChange (DeferredSwitch::limiterOnOff, 0.0f)));
    const auto later = run.run (20000);
    gains.insert (gains.end(), later.begin(), later.end());

    ASSERT_EQ (run.applied.size(), 2u);
    EXPECT_EQ (run.applied[0].sample, 4409);
    EXPECT_EQ (run.applied[1].sample, 4409);
    EXPECT_EQ (run.applied[0].change.value, 1.0f);
    EXPECT_EQ (run.applied[1].change.value, 0.0f);

    EXPECT_EQ (countSilentSamples (gains), 1);
    for (std::size_t n = 6614; n < gains.size(); ++n)
        ASSERT_GE (gains[n], 1.0f) << n;
}

// A full ring refuses further changes instead of overwriting; a backlog
// starts its fade without waiting for a pause, and the ring takes changes
// again once it has run them.
TEST (DeferredChangeQueue, FullRingRefusesAndABacklogFadesAtOnce)
{
    QueueRun run (44100.0f);
    for (std::size_t i = 0; i < DeferredChangeQueue::capacity; ++i)
        ASSERT_TRUE (run.queue.push (makeChange (DeferredSwitch::rotaryOnOff, 1.0f, static_cast<int> (i))));
    EXPECT_FALSE (run.queue.push (makeChange (DeferredSwitch::rotaryOnOff, 0.0f)));

    run.run (10000);
    ASSERT_EQ (run.applied.size(), DeferredChangeQueue::capacity);
    EXPECT_EQ (run.applied.front().sample, 1 + 2205); // fade-out from the first sample on
    for (std::size_t i = 0; i < run.applied.size(); ++i)
        ASSERT_EQ (run.applied[i].change.index, static_cast<int> (i));

    EXPECT_TRUE (run.queue.push (makeChange (DeferredSwitch::rotaryOnOff, 0.0f)));
}

// Switch values automated every 10 ms never leave a 50 ms pause, yet none is
// refused or lost: each runs once, in order.
TEST (DeferredChangeQueue, DenseStreamOfSwitchValuesLosesNothing)
{
    QueueRun run (44100.0f);
    const int pushEvery = 441;
    const int pushes = 3 * static_cast<int> (DeferredChangeQueue::capacity);

    for (int i = 0; i < pushes; ++i)
    {
        ASSERT_TRUE (run.queue.push (makeChange (DeferredSwitch::rotaryOnOff, static_cast<float> (i % 2), i))) << i;
        run.run (pushEvery);
    }
    run.run (10000);

    ASSERT_EQ (run.applied.size(), static_cast<std::size_t> (pushes));
    for (std::size_t i = 0; i < run.applied.size(); ++i)
        ASSERT_EQ (run.applied[i].change.index, static_cast<int> (i));
}

// Several threads push while the audio thread drains (and pushes itself):
// every change runs exactly once, and each thread's changes in its order.
TEST (DeferredChangeQueue, ConcurrentPushesEachRunOnceInOrder)
{
    constexpr int producerCount = 3;
    constexpr int pushesPerProducer = 2000;
    constexpr int audioThreadPushes = 200;
    constexpr int audioThreadId = producerCount;
    constexpr std::size_t totalChanges = producerCount * pushesPerProducer + audioThreadPushes;

    QueueRun run (44100.0f);
    std::atomic<bool> start { false };

    std::vector<std::thread> producers;
    for (int p = 0; p < producerCount; ++p)
    {
        producers.emplace_back ([&run, &start, p]
        {
            while (! start.load())
                std::this_thread::yield();
            for (int i = 0; i < pushesPerProducer; ++i)
                while (! run.queue.push (makeChange (DeferredSwitch::ringModOnOff, static_cast<float> (p), i)))
                    std::this_thread::yield();
        });
    }

    start.store (true);
    int audioPushes = 0;
    for (long n = 0; run.applied.size() < totalChanges && n < 200000000; ++n)
    {
        if (n % 97 == 0 && audioPushes < audioThreadPushes
            && run.queue.push (makeChange (DeferredSwitch::limiterOnOff, static_cast<float> (audioThreadId), audioPushes)))
            ++audioPushes;
        run.runSample();
    }
    for (auto& producer : producers)
        producer.join();
    run.run (20000);

    ASSERT_EQ (run.applied.size(), totalChanges);
    std::vector<int> nextIndex (producerCount + 1, 0);
    for (const auto& applied : run.applied)
    {
        const auto producer = static_cast<std::size_t> (applied.change.value);
        ASSERT_LT (producer, nextIndex.size());
        ASSERT_EQ (applied.change.index, nextIndex[producer]) << "thread " << producer;
        ++nextIndex[producer];
    }
}
