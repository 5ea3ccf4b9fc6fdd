#include "AllocationCounter.h"

#include "engine/version1/OrganEngineV1.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

namespace
{
    constexpr float sampleRate = 44100.0f;
    constexpr float tuning = 440.0f;
    constexpr int blockSize = 512;

    void send (OrganEngineV1& engine, int status, int data1, int data2)
    {
        const std::uint8_t message[3] { static_cast<std::uint8_t> (status), static_cast<std::uint8_t> (data1),
                                        static_cast<std::uint8_t> (data2) };
        engine.handleMidi (message);
    }

    // Ten notes: five upper, four lower, one pedal, every upper drawbar out,
    // percussion and chorus on: the busiest the tone generator gets per key.
    void playChord (OrganEngineV1& engine)
    {
        for (int note : { 60, 64, 67, 71, 74 })
            send (engine, 0x90, note, 80);
        for (int note : { 48, 52, 55, 59 })
            send (engine, 0x91, note, 80);
        send (engine, 0x92, 36, 80);
    }

    void releaseChord (OrganEngineV1& engine)
    {
        send (engine, 0xB0, 123, 0);
    }

    std::unique_ptr<OrganEngineV1> makeBusyEngine()
    {
        auto engine = std::make_unique<OrganEngineV1> (sampleRate, tuning);
        for (int slot = v1slot::upperSetB; slot < v1slot::upperSetB + 9; ++slot)
            engine->setParameter (slot, 1.0f);
        engine->setParameter (v1slot::percussionSwitch, 1.0f);
        engine->setParameter (v1slot::vibratoUpper, 1.0f);
        engine->setParameter (v1slot::vibratoLower, 1.0f);
        return engine;
    }

    // One engine sample as the container runs it: organ, then the output stage.
    float renderOne (OrganEngineV1& engine)
    {
        float left = engine.renderSample() * 0.85f;
        float right = left;
        engine.processOutputStage (left, right);
        return left + right;
    }

    void reportAllocations (benchmark::State& state, std::int64_t before)
    {
        const auto allocations = allocationCount() - before;
        state.counters["allocations"] = static_cast<double> (allocations);
        if (allocations != 0)
            state.SkipWithError ("rendering allocated memory");
    }
}

// One set of wheel tables built, as the first engine of a process at a rate
// and pitch builds it.
static void OrganEngineV1_BuildWheelTables (benchmark::State& state)
{
    for (auto _ : state)
    {
        OrganEngineV1WheelTables tables (sampleRate, tuning);
        benchmark::DoNotOptimize (&tables);
    }
}
BENCHMARK (OrganEngineV1_BuildWheelTables)->Unit (benchmark::kMillisecond);

// Construction of an engine whose tables the process already holds.
static void OrganEngineV1_ConstructSharingTables (benchmark::State& state)
{
    OrganEngineV1 holder (sampleRate, tuning);
    for (auto _ : state)
    {
        OrganEngineV1 engine (sampleRate, tuning);
        benchmark::DoNotOptimize (&engine);
    }
}
BENCHMARK (OrganEngineV1_ConstructSharingTables)->Unit (benchmark::kMillisecond);

// The attack window of a ten-note chord: every key's contacts closing, with
// their clicks (about 2 x 1.4 ms + 14 ms at 44100 Hz).
static void OrganEngineV1_ChordAttack (benchmark::State& state)
{
    auto engine = makeBusyEngine();
    const int attackSamples = 2 * engine->getContactLength() + engine->getAttackWindowBase();
    const auto before = allocationCount();

    for (auto _ : state)
    {
        playChord (*engine);
        float sum = 0.0f;
        for (int n = 0; n < attackSamples; ++n)
            sum += renderOne (*engine);
        benchmark::DoNotOptimize (sum);

        state.PauseTiming();
        releaseChord (*engine);
        for (int n = 0; n < attackSamples; ++n)
            sum += renderOne (*engine);
        benchmark::DoNotOptimize (sum);
        state.ResumeTiming();
    }
    reportAllocations (state, before);
    state.SetItemsProcessed (state.iterations() * attackSamples);
}
BENCHMARK (OrganEngineV1_ChordAttack);

// A held ten-note chord.
static void OrganEngineV1_ChordSustain (benchmark::State& state)
{
    auto engine = makeBusyEngine();
    playChord (*engine);
    for (int n = 0; n < 4 * blockSize; ++n)
        renderOne (*engine);
    const auto before = allocationCount();

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < blockSize; ++n)
            sum += renderOne (*engine);
        benchmark::DoNotOptimize (sum);
    }
    reportAllocations (state, before);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (OrganEngineV1_ChordSustain);

// No key down: the fixed cost of wheels, scanner, flutter and output stage.
static void OrganEngineV1_Idle (benchmark::State& state)
{
    auto engine = makeBusyEngine();
    const auto before = allocationCount();

    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int n = 0; n < blockSize; ++n)
            sum += renderOne (*engine);
        benchmark::DoNotOptimize (sum);
    }
    reportAllocations (state, before);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (OrganEngineV1_Idle);
