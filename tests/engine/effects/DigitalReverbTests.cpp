#include "engine/effects/DigitalReverb.h"
#include "engine/EngineRandom.h"
#include "engine/dsp/NoiseSource.h"
#include "BlockRendering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr float sampleRate = 44100.0f;

    // Added reverb of one input sample (given on the left, right 0).
    float wetOf (DigitalReverb& reverb, float input)
    {
        float left = input;
        float right = 0.0f;
        reverb.processSample (left, right);
        return left - input;
    }

    // Index of the first sample of an impulse response above the threshold.
    int firstEcho (DigitalReverb& reverb, int limit)
    {
        for (int n = 0; n < limit; ++n)
            if (std::fabs (wetOf (reverb, n == 0 ? 1.0f : 0.0f)) > 1.0e-5f)
                return n;
        return -1;
    }

    double energyOver (DigitalReverb& reverb, int samples)
    {
        double energy = 0.0;
        for (int n = 0; n < samples; ++n)
        {
            const float w = wetOf (reverb, 0.0f);
            energy += static_cast<double> (w) * w;
        }
        return energy;
    }

    void feedNoise (DigitalReverb& reverb, int samples)
    {
        EngineRandom random;
        NoiseSource noise (random);
        for (int n = 0; n < samples; ++n)
            wetOf (reverb, noise.process (0.5f));
    }

    const int ringAllpassLines[] = { 5, 6, 7, 8, 9, 10, 11, 12 };
}

TEST (DigitalReverb, LinesAreSizedFromTheirTimesAndStartAtTheDefaultRoom)
{
    DigitalReverb reverb (sampleRate);

    struct Line
    {
        int index;
        int capacity;
    };
    for (const Line& line : { Line { 0, 11025 }, Line { 1, 207 }, Line { 4, 599 }, Line { 5, 5460 },
                              Line { 12, 6033 }, Line { 13, 4789 }, Line { 16, 5979 } })
        EXPECT_EQ (reverb.getLineCapacity (line.index), line.capacity) << "line " << line.index;

    EXPECT_EQ (reverb.getLineLength (0), 546); // 4.96 % of the quarter second
    for (int line : ringAllpassLines)
        EXPECT_EQ (reverb.getLineLength (line), static_cast<int> (reverb.getLineCapacity (line) * 0.31f)) << "line " << line;
    EXPECT_EQ (reverb.getLineLength (13), reverb.getLineCapacity (13));
}

// A new length waits for the audio thread; the sample that applies it is
// silent on both channels, the next passes the input again.
TEST (DigitalReverb, LineChangesAreAppliedByTheAudioThreadOnASilentSample)
{
    DigitalReverb reverb (sampleRate);
    reverb.setLevel (0.0f);
    reverb.setPreDelay (0.0f);
    reverb.setRoomSize (1.0f);
    EXPECT_EQ (reverb.getLineLength (0), 546);
    EXPECT_EQ (reverb.getLineLength (5), static_cast<int> (reverb.getLineCapacity (5) * 0.31f));

    float left = 0.5f;
    float right = -0.25f;
    reverb.processSample (left, right);
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (right, 0.0f);
    EXPECT_EQ (reverb.getLineLength (0), 110);
    EXPECT_EQ (reverb.getLineLength (5), reverb.getLineCapacity (5));

    left = 0.5f;
    right = -0.25f;
    reverb.processSample (left, right);
    EXPECT_EQ (left, 0.5f);
    EXPECT_EQ (right, -0.25f);
}

// The reverb's first sound comes one pre-delay after the input (the ring of
// length L returns a sample L - 1 calls later, the low shelf adds one).
TEST (DigitalReverb, PreDelayRunsFromOnePercentToTheWholeQuarterSecond)
{
    struct Case
    {
        float x;
        int length;
    };

    for (const Case& c : { Case { 0.0f, 110 }, Case { 0.5f, int ((0.99f * 0.25f + 0.01f) * 11025.0f) }, Case { 1.0f, 11025 } })
    {
        DigitalReverb reverb (sampleRate);
        reverb.setPreDelay (c.x);
        wetOf (reverb, 0.0f);
        ASSERT_EQ (reverb.getLineLength (0), c.length) << c.x;
        EXPECT_EQ (firstEcho (reverb, 20000), c.length) << c.x;
    }
}

TEST (DigitalReverb, RoomSizeShortensTheRingAllpassesDownToEightPercent)
{
    for (float x : { 0.0f, 1.0f })
    {
        DigitalReverb reverb (sampleRate);
        reverb.setRoomSize (x);
        wetOf (reverb, 0.0f);
        for (int line : ringAllpassLines)
        {
            const int capacity = reverb.getLineCapacity (line);
            EXPECT_EQ (reverb.getLineLength (line), x == 0.0f ? static_cast<int> (capacity * 0.08f) : capacity) << line;
        }
        for (int line = 13; line < DigitalReverb::lineCount; ++line)
            EXPECT_EQ (reverb.getLineLength (line), reverb.getLineCapacity (line)) << line;
    }
}

// Lengths past either end of the controls, changed while a signal runs:
// no position leaves its line (checked by AddressSanitizer) and the output
// stays finite.
TEST (DigitalReverb, ExtremeLengthsKeepEveryPositionInsideItsLine)
{
    DigitalReverb reverb (sampleRate);
    EngineRandom random;
    NoiseSource noise (random);

    for (float x : { 1.0f, 0.0f, 1.0f, 2.0f, -3.0f, 0.0f, 0.3f })
    {
        reverb.setRoomSize (x);
        reverb.setPreDelay (x);
        for (int n = 0; n < 15000; ++n)
        {
            const float w = wetOf (reverb, noise.process (0.5f));
            ASSERT_TRUE (std::isfinite (w)) << x << ", " << n;
        }
        for (int line = 0; line < DigitalReverb::lineCount; ++line)
        {
            EXPECT_GE (reverb.getLineLength (line), 1);
            EXPECT_LE (reverb.getLineLength (line), reverb.getLineCapacity (line));
        }
    }
}

// The parameter thread moves room size and pre-delay as fast as it can while
// the audio thread runs; every resize lands between two samples.
TEST (DigitalReverb, ResizingFromAnotherThreadNeverDisturbsARunningSample)
{
    DigitalReverb reverb (sampleRate);
    std::atomic<bool> running { true };

    std::thread parameterThread ([&]
    {
        EngineRandom random (7);
        while (running.load())
        {
            const float x = static_cast<float> (random.next()) / EngineRandom::maxValue;
            reverb.setRoomSize (x);
            reverb.setPreDelay (1.0f - x);
        }
    });

    EngineRandom random;
    NoiseSource noise (random);
    bool finite = true;
    for (int n = 0; n < 300000 && finite; ++n)
        finite = std::isfinite (wetOf (reverb, noise.process (0.5f)));

    running = false;
    parameterThread.join();
    EXPECT_TRUE (finite);
}

TEST (DigitalReverb, ZeroLevelPassesTheInputUnchanged)
{
    DigitalReverb reverb (sampleRate);
    reverb.setLevel (0.0f);
    EngineRandom random;
    NoiseSource noise (random);

    for (int n = 0; n < 20000; ++n)
    {
        const float inLeft = noise.process (0.7f);
        const float inRight = noise.process (0.7f);
        float left = inLeft;
        float right = inRight;
        reverb.processSample (left, right);
        ASSERT_EQ (left, inLeft) << n;
        ASSERT_EQ (right, inRight) << n;
    }
}

// A burst decays to silence; decay 1 with no damping gives the longest tail.
TEST (DigitalReverb, TailDecaysToSilenceAndLastsLongestAtFullDecayWithoutDamping)
{
    const int second = static_cast<int> (sampleRate);

    // Energy of the tail between two and three seconds after a burst.
    auto tailEnergy = [&] (float decayX, float dampX)
    {
        DigitalReverb reverb (sampleRate);
        reverb.setLevel (1.0f);
        reverb.setDecay (decayX);
        reverb.setDamp (dampX);
        feedNoise (reverb, second / 10);
        energyOver (reverb, 2 * second);
        return energyOver (reverb, second);
    };

    const double longTail = tailEnergy (1.0f, 0.0f);
    const double shortTail = tailEnergy (0.0f, 1.0f);

    EXPECT_GT (longTail, 1000.0 * shortTail);
    EXPECT_GT (longTail, 1.0e-3);

    // After 23 seconds nothing is left but the denormal guard's trace.
    DigitalReverb reverb (sampleRate);
    reverb.setLevel (1.0f);
    reverb.setDecay (1.0f);
    reverb.setDamp (0.0f);
    feedNoise (reverb, second / 10);
    energyOver (reverb, 23 * second);
    float peak = 0.0f;
    for (int n = 0; n < second; ++n)
        peak = std::max (peak, std::fabs (wetOf (reverb, 0.0f)));
    EXPECT_LT (peak, 1.0e-5f);
}

// Right after a loud input: nothing of it may come back, not even through the
// shelves' band states; only the denormal guard's trace is left.
TEST (DigitalReverb, ClearSilencesTheTailAtOnce)
{
    DigitalReverb reverb (sampleRate);
    reverb.setLevel (1.0f);
    feedNoise (reverb, 10000);

    auto tailPeak = [&]
    {
        float peak = 0.0f;
        for (int n = 0; n < 20000; ++n)
            peak = std::max (peak, std::fabs (wetOf (reverb, 0.0f)));
        return peak;
    };

    const float before = tailPeak();
    ASSERT_GT (before, 0.05f);
    feedNoise (reverb, 10000);
    reverb.clear();
    EXPECT_LT (tailPeak(), 1.0e-5f);
}

// processBlock against processSample: the same operations on every sample,
// so the same samples bit for bit, in blocks of every length and across line
// changes (each takes one silent sample in both).
TEST (DigitalReverb, BlocksGiveTheSameSamplesAsSingleSamples)
{
    for (float rate : { 44100.0f, 48000.0f })
    {
        DigitalReverb single (rate);
        DigitalReverb blocked (rate);
        EngineRandom random;
        NoiseSource noise (random);

        const int blockSizes[] { 1, 7, 128, 129, 300, 1000, 64 };
        int step = 0;
        for (int size : blockSizes)
        {
            for (DigitalReverb* reverb : { &single, &blocked })
            {
                reverb->setLevel (0.8f);
                reverb->setDecay (step % 2 == 0 ? 1.0f : 0.3f);
                reverb->setDamp (0.2f * static_cast<float> (step));
                if (step == 2)
                    reverb->setRoomSize (0.0f);
                if (step == 4)
                    reverb->setPreDelay (0.0f);
            }
            ++step;

            std::vector<float> left (static_cast<std::size_t> (size));
            std::vector<float> right (static_cast<std::size_t> (size));
            for (int i = 0; i < size; ++i)
            {
                left[static_cast<std::size_t> (i)] = noise.process (0.5f);
                right[static_cast<std::size_t> (i)] = noise.process (0.5f);
            }
            std::vector<float> blockLeft = left;
            std::vector<float> blockRight = right;
            blocked.processBlock (blockLeft.data(), blockRight.data(), size);

            for (std::size_t i = 0; i < left.size(); ++i)
            {
                single.processSample (left[i], right[i]);
                ASSERT_EQ (blockLeft[i], left[i]) << "block " << size << ", sample " << i;
                ASSERT_EQ (blockRight[i], right[i]) << "block " << size << ", sample " << i;
            }
        }
    }
}

// Once its input has stopped and its tail has died away the block renderer
// rests; woken by new input it goes on as the sample renderer does, to
// within -120 dBFS.
TEST (DigitalReverb, RestsAfterItsTailAndWakesAsIfItHadRunAllAlong)
{
    DigitalReverb single (sampleRate);
    DigitalReverb blocked (sampleRate);
    for (DigitalReverb* reverb : { &single, &blocked })
    {
        reverb->setLevel (1.0f);
        reverb->setDecay (0.5f);
        reverb->setDamp (0.5f);
    }

    constexpr int block = 256;
    constexpr int wakeAt = 16 * 44100;
    float worst = 0.0f;
    int restedAfter = -1;
    for (int n = 0; n < wakeAt + 44100; n += block)
    {
        const bool feeding = n < 4096 || n >= wakeAt;
        float left[block];
        float right[block];
        for (int i = 0; i < block; ++i)
        {
            left[i] = feeding ? 0.5f * std::sin (0.05f * static_cast<float> (n + i)) : 0.0f;
            right[i] = 0.0f;
        }
        float blockLeft[block];
        float blockRight[block];
        std::copy (left, left + block, blockLeft);
        std::copy (right, right + block, blockRight);
        blocked.processBlock (blockLeft, blockRight, block);
        if (restedAfter < 0 && blocked.isResting())
            restedAfter = n;

        for (int i = 0; i < block; ++i)
        {
            single.processSample (left[i], right[i]);
            worst = std::max ({ worst, std::fabs (blockLeft[i] - left[i]), std::fabs (blockRight[i] - right[i]) });
        }
    }

    EXPECT_GT (restedAfter, 4096);
    EXPECT_LT (restedAfter, wakeAt);
    EXPECT_FALSE (blocked.isResting());
    EXPECT_LE (worst, 1.0e-6f);
}

// A shorter pre-delay leaves old samples beyond its ring, and a longer one
// plays them again. Resting must keep them, and the position that says when
// they come back.
TEST (DigitalReverb, ALongerPreDelayAfterARestBringsBackWhatLayBeyondItsRing)
{
    // A second of sound with the longest pre-delay, twenty of silence with
    // the shortest (the block renderer rests), then the longest again.
    std::vector<int> blockSizes { 44100 };
    constexpr int silentBlocks = 20 * 44100 / 512;
    blockSizes.insert (blockSizes.end(), static_cast<std::size_t> (silentBlocks), 512);
    blockSizes.push_back (44100);

    DigitalReverb single (sampleRate);
    DigitalReverb blocked (sampleRate);
    const std::function<void (DigitalReverb&, int)> change = [] (DigitalReverb& reverb, int step)
    {
        if (step == 0)
        {
            reverb.setLevel (1.0f);
            reverb.setDecay (0.2f);
            reverb.setPreDelay (1.0f);
        }
        if (step == 1)
            reverb.setPreDelay (0.0f);
        if (step == silentBlocks + 1)
            reverb.setPreDelay (1.0f);
    };
    const std::function<float (int)> input = [] (int n) { return n < 44100 ? blockRendering::music (n) : 0.0f; };
    bool rested = false;
    const std::function<void (DigitalReverb&, int)> changeAndWatch = [&] (DigitalReverb& reverb, int step)
    {
        change (reverb, step);
        rested = rested || (&reverb == &blocked && blocked.isResting());
    };

    EXPECT_LE (blockRendering::largestDifference (single, blocked, blockSizes, changeAndWatch, input), 1.0e-6f);
    EXPECT_TRUE (rested);
}
