#include "engine/EngineRandom.h"
#include "engine/dsp/CombFilter.h"
#include "engine/dsp/ModulatedDelayLine.h"
#include "engine/dsp/NoiseSource.h"
#include "engine/dsp/TriangleLfo.h"
#include "engine/dsp/TwoPoleFilter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{
    constexpr std::size_t blockSize = 512;
    constexpr float sampleRate = 44100.0f;

    std::vector<float> noiseBlock()
    {
        EngineRandom random;
        NoiseSource noise (random);
        std::vector<float> block (blockSize);
        for (auto& sample : block)
            sample = noise.process (0.5f);
        return block;
    }

    void countSamples (benchmark::State& state)
    {
        state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (blockSize));
    }
}

// Eight damped combs summed, the shape of a small room reverb.
static void DspBlocks_CombBank (benchmark::State& state)
{
    constexpr std::array<float, 8> lengthSpread { 1.116f, 1.188f, 1.277f, 1.356f, 1.422f, 1.491f, 1.557f, 1.617f };
    constexpr float baseSeconds = 0.0085f;

    std::array<CombFilter, 8> combs;
    for (std::size_t i = 0; i < combs.size(); ++i)
    {
        combs[i].resize (static_cast<int> (sampleRate * baseSeconds * lengthSpread[i]));
        combs[i].setFeedback (0.7f);
        combs[i].setDamp (0.4f);
    }

    const auto input = noiseBlock();
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            float sum = 0.0f;
            for (auto& comb : combs)
                sum += comb.process (input[n]);
            output[n] = sum;
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state);
}
BENCHMARK (DspBlocks_CombBank);

// A Doppler-style delay swept by a triangle LFO.
static void DspBlocks_ModulatedDelay (benchmark::State& state)
{
    constexpr float lineSeconds = 0.005f;
    constexpr float modulationDepth = 0.7f; // keeps m within -0.35..+0.35

    ModulatedDelayLine line;
    line.resize (static_cast<int> (sampleRate * lineSeconds));
    TriangleLfo lfo (sampleRate);
    lfo.setRate (6.87f);

    const auto input = noiseBlock();
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        for (std::size_t n = 0; n < blockSize; ++n)
            output[n] = line.process (input[n], modulationDepth * lfo.process());
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state);
}
BENCHMARK (DspBlocks_ModulatedDelay);

// Fixed low-pass and one swept per sample, as the rotary bass filter does.
static void DspBlocks_TwoPoleFilter (benchmark::State& state)
{
    TwoPoleFilter fixed;
    fixed.set (0.44f, 0.2f);
    TwoPoleFilter swept;
    TriangleLfo sweep (sampleRate);
    sweep.setRate (0.8f);

    const auto input = noiseBlock();
    std::vector<float> output (blockSize);

    for (auto _ : state)
    {
        for (std::size_t n = 0; n < blockSize; ++n)
        {
            const float x = fixed.lowpass (input[n]);
            const float cutoff = 0.05f + 0.02f * sweep.process();
            output[n] = swept.lowpass (x, cutoff, 0.2f);
        }
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    countSamples (state);
}
BENCHMARK (DspBlocks_TwoPoleFilter);
