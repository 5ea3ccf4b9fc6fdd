#include "engine/DeferredChangeQueue.h"
#include "engine/EngineRandom.h"
#include "engine/effects/Limiter.h"
#include "engine/effects/MasterEq.h"
#include "engine/effects/Overdrive.h"
#include "engine/effects/PreampFilter.h"
#include "engine/effects/RingModulator.h"
#include "engine/effects/StereoDelay.h"
#include "engine/dsp/NoiseSource.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <vector>

// Per-sample cost of the small effect units at typical settings, and of the
// units that are switched off (their flag test): see "time/sample".
namespace
{
    constexpr std::size_t blockSize = 512;
    constexpr float sampleRate = 44100.0f;

    std::vector<float> noiseBlock (std::uint32_t seed)
    {
        EngineRandom random (seed);
        NoiseSource noise (random);
        std::vector<float> block (blockSize);
        for (auto& sample : block)
            sample = noise.process (0.5f);
        return block;
    }

    void reportPerSample (benchmark::State& state)
    {
        // Seconds per sample, printed with an SI prefix ("7.5n" is 7.5 ns).
        state.counters["time/sample"] = benchmark::Counter (static_cast<double> (blockSize),
                                                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // Runs a stereo in-place unit over a noise block per iteration.
    template <typename ProcessStereo>
    void runStereo (benchmark::State& state, ProcessStereo&& processStereo)
    {
        const auto inputLeft = noiseBlock (1);
        const auto inputRight = noiseBlock (2);
        std::vector<float> left (blockSize);
        std::vector<float> right (blockSize);

        for (auto _ : state)
        {
            for (std::size_t n = 0; n < blockSize; ++n)
            {
                left[n] = inputLeft[n];
                right[n] = inputRight[n];
                processStereo (left[n], right[n]);
            }
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
            benchmark::ClobberMemory();
        }
        reportPerSample (state);
    }

    template <typename ProcessMono>
    void runMono (benchmark::State& state, ProcessMono&& processMono)
    {
        const auto input = noiseBlock (3);
        std::vector<float> output (blockSize);

        for (auto _ : state)
        {
            for (std::size_t n = 0; n < blockSize; ++n)
                output[n] = processMono (input[n]);
            benchmark::DoNotOptimize (output.data());
            benchmark::ClobberMemory();
        }
        reportPerSample (state);
    }
}

static void SmallEffects_PreampFilter (benchmark::State& state)
{
    PreampFilter preamp (sampleRate);
    preamp.setBass (0.6f);
    preamp.setTreble (0.4f);
    preamp.setVolume (1.0f);
    runMono (state, [&] (float x) { return preamp.process (x); });
}
BENCHMARK (SmallEffects_PreampFilter);

static void SmallEffects_RingModulator (benchmark::State& state)
{
    RingModulator ring (sampleRate);
    ring.setRate (3.9f * 0.3f + 0.1f);
    ring.setDepth (1.2f);
    runStereo (state, [&] (float& l, float& r) { ring.process (l, r); });
}
BENCHMARK (SmallEffects_RingModulator);

static void SmallEffects_Overdrive (benchmark::State& state)
{
    Overdrive overdrive (sampleRate);
    overdrive.setDrive (0.4f);
    overdrive.setFeedback (0.3f);
    runMono (state, [&] (float x) { return overdrive.process (x); });
}
BENCHMARK (SmallEffects_Overdrive);

static void SmallEffects_StereoDelay (benchmark::State& state)
{
    StereoDelay delay (sampleRate);
    delay.levelTarget = 0.3f * 0.3f;
    delay.timeTarget = 0.5f;
    delay.feedback = 0.4f;
    delay.width = 0.6f;
    runStereo (state, [&] (float& l, float& r) { delay.processSample (l, r); });
}
BENCHMARK (SmallEffects_StereoDelay);

static void SmallEffects_Limiter (benchmark::State& state)
{
    Limiter limiter (sampleRate);
    limiter.setInputGain (0.5f);
    limiter.setOutputGain (0.5f);
    limiter.setRatioChoice (1);
    limiter.setAttack (1.0f + 249.0f * 0.2f);
    limiter.setRelease (5.0f + 995.0f * 0.3f);
    runStereo (state, [&] (float& l, float& r) { limiter.process (l, r); });
}
BENCHMARK (SmallEffects_Limiter);

static void SmallEffects_MasterEq (benchmark::State& state)
{
    MasterEq eq (sampleRate);
    eq.setBass (0.6f);
    eq.setMid (0.45f);
    eq.setTreble (0.55f);
    eq.setMidFrequency (0.5f);
    eq.setVolume (0.8f);
    runStereo (state, [&] (float& l, float& r) { eq.processSample (l, r); });
}
BENCHMARK (SmallEffects_MasterEq);

// The queue with nothing waiting, as the engine drives it every sample.
static void SmallEffects_ChangeQueueIdle (benchmark::State& state)
{
    DeferredChangeQueue queue (sampleRate);
    int applied = 0;
    runStereo (state, [&] (float& l, float& r)
    {
        queue.process ([&] (const DeferredChange&) { ++applied; });
        l *= queue.getGain();
        r *= queue.getGain();
        queue.advanceCountdown();
    });
    benchmark::DoNotOptimize (applied);
}
BENCHMARK (SmallEffects_ChangeQueueIdle);

// Switched off: the overdrive's own flag at drive 0.
static void SmallEffects_OverdriveOff (benchmark::State& state)
{
    Overdrive overdrive (sampleRate);
    overdrive.setDrive (0.0f);
    runMono (state, [&] (float x) { return overdrive.process (x); });
}
BENCHMARK (SmallEffects_OverdriveOff);

// Switched off: the engine's switch in front of the ring modulator and the
// limiter, read afresh every sample as the engine does.
static void SmallEffects_RingAndLimiterOff (benchmark::State& state)
{
    RingModulator ring (sampleRate);
    Limiter limiter (sampleRate);
    bool ringModOn = false;
    bool limiterOn = false;
    runStereo (state, [&] (float& l, float& r)
    {
        benchmark::DoNotOptimize (ringModOn);
        benchmark::DoNotOptimize (limiterOn);
        if (ringModOn)
            ring.process (l, r);
        if (limiterOn)
            limiter.process (l, r);
    });
}
BENCHMARK (SmallEffects_RingAndLimiterOff);
