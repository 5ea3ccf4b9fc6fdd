#include "engine/effects/DigitalReverb.h"
#include "engine/EngineRandom.h"
#include "engine/effects/RotarySpeaker.h"
#include "engine/effects/SpringReverb.h"
#include "engine/dsp/NoiseSource.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
    constexpr std::size_t blockSize = 512;
    constexpr float sampleRate = 44100.0f;

    struct StereoBlock
    {
        std::vector<float> left;
        std::vector<float> right;
    };

    StereoBlock noiseBlock()
    {
        EngineRandom random;
        NoiseSource noise (random);
        StereoBlock block { std::vector<float> (blockSize), std::vector<float> (blockSize) };
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            block.left[n] = noise.process (0.3f);
            block.right[n] = noise.process (0.3f);
        }
        return block;
    }

    // Reports the time per sample ("per_sample") next to the usual items per second.
    void countSamples (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (blockSize));
        state.counters["per_sample"] = benchmark::Counter (static_cast<double> (blockSize),
                                                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }

    // Runs the unit over one block in place, the way the engine calls it.
    template <typename Unit>
    void processBlock (Unit& unit, const StereoBlock& input, StereoBlock& output)
    {
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            float left = input.left[n];
            float right = input.right[n];
            unit.processSample (left, right);
            output.left[n] = left;
            output.right[n] = right;
        }
    }

    template <typename Unit>
    void runUnit (benchmark::State& state, Unit& unit)
    {
        const auto input = noiseBlock();
        auto output = noiseBlock();
        for (auto _ : state)
        {
            processBlock (unit, input, output);
            benchmark::DoNotOptimize (output.left.data());
            benchmark::DoNotOptimize (output.right.data());
            benchmark::ClobberMemory();
        }
        countSamples (state);
    }
}

// Rotary speaker at stop (0), slow (1) and fast (2), rotors settled, motor
// noise and switch sound at the levels of a typical program.
static void Rotary_Speed (benchmark::State& state)
{
    RotarySpeaker rotary (sampleRate);
    rotary.setMotorNoiseLevel (0.02f);
    rotary.setSwitchSoundLevel (0.025f);
    rotary.setSpeed (static_cast<int> (state.range (0)));

    auto settle = noiseBlock();
    for (int block = 0; block < static_cast<int> (15.0f * sampleRate / blockSize); ++block)
        processBlock (rotary, settle, settle);

    runUnit (state, rotary);
}
BENCHMARK (Rotary_Speed)->Arg (RotarySpeaker::speedStop)->Arg (RotarySpeaker::speedSlow)->Arg (RotarySpeaker::speedFast);

static void DigitalReverb_Typical (benchmark::State& state)
{
    DigitalReverb reverb (sampleRate);
    reverb.setLevel (0.5f);
    reverb.setRoomSize (0.6f);
    reverb.setPreDelay (0.2f);
    reverb.setDecay (0.6f);
    reverb.setDamp (0.4f);
    runUnit (state, reverb);
}
BENCHMARK (DigitalReverb_Typical);

// The sample on which the audio thread applies a new room size (the largest:
// all eight ring all-passes cleared over their whole capacity).
static void DigitalReverb_RoomSizeChange (benchmark::State& state)
{
    DigitalReverb reverb (sampleRate);
    for (auto _ : state)
    {
        reverb.setRoomSize (1.0f);
        float left = 0.1f;
        float right = 0.1f;
        reverb.processSample (left, right);
        benchmark::DoNotOptimize (left);
        benchmark::ClobberMemory();
    }
}
BENCHMARK (DigitalReverb_RoomSizeChange);

static void SpringReverb_Typical (benchmark::State& state)
{
    SpringReverb reverb (sampleRate);
    reverb.setLevel (0.5f);
    reverb.setDecay (0.5f);
    runUnit (state, reverb);
}
BENCHMARK (SpringReverb_Typical);

// A stage that is switched off costs the engine only its flag test.
static void Rotary_SwitchedOff (benchmark::State& state)
{
    RotarySpeaker rotary (sampleRate);
    bool rotaryOn = false;
    benchmark::DoNotOptimize (rotaryOn);

    const auto input = noiseBlock();
    auto output = noiseBlock();
    for (auto _ : state)
    {
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            float left = input.left[n];
            float right = input.right[n];
            if (rotaryOn)
                rotary.processSample (left, right);
            output.left[n] = left;
            output.right[n] = right;
        }
        benchmark::DoNotOptimize (output.left.data());
        benchmark::ClobberMemory();
    }
    countSamples (state);
}
BENCHMARK (Rotary_SwitchedOff);
