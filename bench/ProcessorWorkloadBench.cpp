#include "AllocationCounter.h"
#include "processor/PluginProcessor.h"
#include "support/ScratchConfigHome.h"

#include <benchmark/benchmark.h>

#include <memory>

// The processor with the default program (program 0, as a fresh instance
// loads it) at 48 kHz, both output buses, the way a host drives it: idle, one
// note, a 10-note upper chord and all 61 upper keys, at 256- and 32-sample
// blocks. Keys go down in the first block, then half a second plays before
// the timed blocks, so the keys are fully down and percussion has decayed.
//
// Instruction counts: the fixed-length runs render exactly 102,400 timed
// samples, so
//   valgrind --tool=callgrind --toggle-collect='*renderTimedBlock*'
//     build/bench/mrv_bench --benchmark_filter='ProcessorWorkload_Chord/256/iterations'
// divided by 102,400 is the processor's instructions per sample
// (bench/count-instructions.sh runs them all).
namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int channels = 4;       // main and dry bus, as a host enables them
    constexpr int countedSamples = 102400;

    enum class Workload
    {
        idle,
        oneNote,
        chord,
        allUpperKeys
    };

    struct DefaultProgramProcessor
    {
        explicit DefaultProgramProcessor (int blockSizeToUse) : blockSize (blockSizeToUse)
        {
            processor->setRateAndBufferSizeDetails (hostRate, blockSize);
            processor->prepareToPlay (hostRate, blockSize);
            midi.ensureSize (4096);
        }

        void press (Workload workload)
        {
            auto noteOn = [this] (int note) { midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 0); };

            switch (workload)
            {
                case Workload::idle: break;
                case Workload::oneNote: noteOn (60); break;
                case Workload::chord:
                    for (int note : { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 })
                        noteOn (note);
                    break;
                case Workload::allUpperKeys:
                    for (int note = 36; note <= 96; ++note)
                        noteOn (note);
                    break;
            }
        }

        void render (double seconds)
        {
            for (int i = 0; i < (int) (seconds * hostRate / blockSize); ++i)
                renderBlock();
        }

        void renderBlock()
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }

        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        std::unique_ptr<PluginProjectAudioProcessor> processor = std::make_unique<PluginProjectAudioProcessor>();
        int blockSize;
        juce::AudioBuffer<float> buffer { channels, blockSize };
        juce::MidiBuffer midi;
    };

    // Only the timed blocks come here, so that callgrind can count them alone.
    [[gnu::noinline]] void renderTimedBlock (DefaultProgramProcessor& prepared)
    {
        prepared.renderBlock();
    }

    void renderWorkload (benchmark::State& state, Workload workload)
    {
        const int blockSize = (int) state.range (0);
        DefaultProgramProcessor prepared (blockSize);
        prepared.render (0.3);      // past the fades of the program's switches
        prepared.press (workload);
        prepared.render (0.5);

        const auto allocationsBefore = allocationCount();
        for (auto _ : state)
        {
            renderTimedBlock (prepared);
            benchmark::DoNotOptimize (prepared.buffer.getReadPointer (0)[blockSize - 1]);
        }

        state.counters["allocations"] = (double) (allocationCount() - allocationsBefore);
        state.counters["ns_per_sample"] = benchmark::Counter ((double) blockSize * 1.0e-9,
                                                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
        state.counters["x_realtime"] = benchmark::Counter ((double) blockSize / hostRate, benchmark::Counter::kIsIterationInvariantRate);
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void ProcessorWorkload_Idle (benchmark::State& state) { renderWorkload (state, Workload::idle); }
    void ProcessorWorkload_OneNote (benchmark::State& state) { renderWorkload (state, Workload::oneNote); }
    void ProcessorWorkload_Chord (benchmark::State& state) { renderWorkload (state, Workload::chord); }
    void ProcessorWorkload_AllUpperKeys (benchmark::State& state) { renderWorkload (state, Workload::allUpperKeys); }
}

BENCHMARK (ProcessorWorkload_Idle)->Arg (256)->Arg (32);
BENCHMARK (ProcessorWorkload_OneNote)->Arg (256)->Arg (32);
BENCHMARK (ProcessorWorkload_Chord)->Arg (256)->Arg (32);
BENCHMARK (ProcessorWorkload_AllUpperKeys)->Arg (256)->Arg (32);

// Fixed lengths for the instruction counts (102,400 samples each).
BENCHMARK (ProcessorWorkload_Idle)->Arg (256)->Iterations (countedSamples / 256);
BENCHMARK (ProcessorWorkload_OneNote)->Arg (256)->Iterations (countedSamples / 256);
BENCHMARK (ProcessorWorkload_Chord)->Arg (256)->Iterations (countedSamples / 256);
BENCHMARK (ProcessorWorkload_AllUpperKeys)->Arg (256)->Iterations (countedSamples / 256);
BENCHMARK (ProcessorWorkload_Chord)->Arg (32)->Iterations (countedSamples / 32);
