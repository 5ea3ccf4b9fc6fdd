#include "AllocationCounter.h"
#include "engine/EngineRandom.h"
#include "engine/tonewheel/ToneWheelGenerator.h"

#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>


namespace
{
    constexpr std::size_t renderBlockSize = 512;
    constexpr float referencePitch = 440.0f;
    constexpr int upperManual = 1;
    constexpr int lowerManual = 2;
    constexpr int pedalManual = 3;

    enum class Workload
    {
        idle,
        oneUpperKey,
        chordAndPedals,
        everyKey
    };

    void pullDrawbars (ToneWheelGenerator& organ, const std::array<float, 9>& upper, const std::array<float, 9>& lower)
    {
        for (int k = 0; k < 9; ++k)
        {
            organ.setUpperDrawbar (k, upper[static_cast<std::size_t> (k)]);
            organ.setLowerDrawbar (k, lower[static_cast<std::size_t> (k)]);
        }
    }

    void setUp (ToneWheelGenerator& organ, Workload workload)
    {
        // A common registration: 88 8000 000 upper, 00 8080 000 lower.
        pullDrawbars (organ, { 1, 1, 1, 0, 0, 0, 0, 0, 0 }, { 0, 0, 1, 0, 1, 0, 0, 0, 0 });

        switch (workload)
        {
            case Workload::idle:
                break;

            case Workload::oneUpperKey:
                organ.keyOn (upperManual, 69);
                break;

            case Workload::chordAndPedals:
                organ.setPedalDrawbar16 (0.8f);
                organ.setPedalDrawbar8 (0.5f);
                for (int key : { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 })
                    organ.keyOn (upperManual, key);
                organ.keyOn (pedalManual, 36);
                organ.keyOn (pedalManual, 43);
                break;

            case Workload::everyKey:
                pullDrawbars (organ, { 1, 1, 1, 1, 1, 1, 1, 1, 1 }, { 1, 1, 1, 1, 1, 1, 1, 1, 1 });
                organ.setPedalDrawbar16 (1.0f);
                organ.setPedalDrawbar8 (1.0f);
                organ.setPercussion (true);
                organ.setVibratoUpper (true);
                organ.setVibratoLower (true);
                organ.setVibratoChorus (5);
                for (int key = ToneWheelGenerator::lowestKey; key <= ToneWheelGenerator::highestKey; ++key)
                {
                    organ.keyOn (upperManual, key);
                    organ.keyOn (lowerManual, key);
                }
                for (int pedal = 0; pedal < ToneWheelGenerator::pedalCount; ++pedal)
                    organ.keyOn (pedalManual, ToneWheelGenerator::lowestKey + pedal);
                break;
        }
    }

    // Renders blocks of the workload. Reports ns per sample, real-time factor
    // and the allocations counted while rendering (must stay 0).
    void renderWorkload (benchmark::State& state, Workload workload)
    {
        const auto sampleRate = static_cast<float> (state.range (0));
        EngineRandom random;
        auto organ = ToneWheelGenerator::create (sampleRate, referencePitch, random);
        setUp (*organ, workload);

        // Past the key travel and the vibrato crossfade.
        for (int n = 0; n < 4096; ++n)
            benchmark::DoNotOptimize (organ->renderSample());

        std::array<float, renderBlockSize> block {};
        std::int64_t allocationsWhileRendering = 0;

        for (auto _ : state)
        {
            const std::int64_t before = allocationCount();
            for (auto& sample : block)
                sample = organ->renderSample();
            allocationsWhileRendering += allocationCount() - before;

            benchmark::DoNotOptimize (block.data());
            benchmark::ClobberMemory();
        }

        const auto samples = static_cast<double> (renderBlockSize);
        state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (renderBlockSize));
        state.counters["ns_per_sample"] = benchmark::Counter (samples * 1.0e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter (samples / static_cast<double> (sampleRate), benchmark::Counter::kIsIterationInvariantRate);
        state.counters["allocations"] = static_cast<double> (allocationsWhileRendering);
    }
}

static void ToneWheelGenerator_Idle (benchmark::State& state) { renderWorkload (state, Workload::idle); }
static void ToneWheelGenerator_OneUpperKey (benchmark::State& state) { renderWorkload (state, Workload::oneUpperKey); }
static void ToneWheelGenerator_ChordAndPedals (benchmark::State& state) { renderWorkload (state, Workload::chordAndPedals); }
static void ToneWheelGenerator_EveryKey (benchmark::State& state) { renderWorkload (state, Workload::everyKey); }

BENCHMARK (ToneWheelGenerator_Idle)->Arg (44100)->Arg (48000);
BENCHMARK (ToneWheelGenerator_OneUpperKey)->Arg (44100)->Arg (48000);
BENCHMARK (ToneWheelGenerator_ChordAndPedals)->Arg (44100)->Arg (48000);
BENCHMARK (ToneWheelGenerator_EveryKey)->Arg (44100)->Arg (48000);

// Fixed-length runs for instruction counts: each renders exactly
// 4096 + 200 * 512 = 106,496 samples, so the total that
//   valgrind --tool=callgrind --toggle-collect='ToneWheelGenerator::renderSample()'
//   build/bench/mrv_bench --benchmark_filter='ChordAndPedals/44100/iterations:200'
// collects, divided by 106,496, is the instruction count per sample.
BENCHMARK (ToneWheelGenerator_Idle)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (ToneWheelGenerator_ChordAndPedals)->Arg (44100)->Arg (48000)->Iterations (200);
BENCHMARK (ToneWheelGenerator_EveryKey)->Arg (44100)->Iterations (200);
