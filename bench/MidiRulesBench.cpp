#include "AllocationCounter.h"

#include "processor/midi/MidiDirectiveTable.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace
{
    constexpr int eventsPerBlock = 64;

    // A busy block: controllers 0..31 on channel 1 interleaved with notes,
    // one event per sample.
    juce::MidiBuffer makeBlock()
    {
        juce::MidiBuffer block;
        for (int i = 0; i < eventsPerBlock; ++i)
        {
            const std::uint8_t controller[] { 0xB0, (std::uint8_t) (i / 2), (std::uint8_t) i };
            const std::uint8_t note[] { 0x90, (std::uint8_t) (36 + i), 100 };
            block.addEvent ((i & 1) == 0 ? controller : note, 3, i);
        }
        return block;
    }

    // numDirectives controller and note directives, spread over the sources the block uses.
    std::vector<MidiProcessorDirective> makeDirectives (int numDirectives)
    {
        std::vector<MidiProcessorDirective> directives;
        for (int i = 0; i < numDirectives; ++i)
        {
            MidiProcessorDirective directive;
            directive.sourceType = (i & 1) == 0 ? MidiProcessorDirective::controller : MidiProcessorDirective::note;
            directive.sourceNumber = (i & 1) == 0 ? i % 32 : 36 + i % 64;
            directive.targetCC = 20 + i % 100;
            directive.low = 10;
            directive.high = 100;
            directives.push_back (directive);
        }
        return directives;
    }

    void reportAllocations (benchmark::State& state, std::int64_t before)
    {
        const auto allocations = allocationCount() - before;
        state.counters["allocations"] = static_cast<double> (allocations);
        if (allocations != 0)
            state.SkipWithError ("the audio-thread path allocated memory");
    }
}

// applyDirectives on a 64-event block with tables of 0, 1, 16 and 128
// directives; the block is restored before each pass (a copy of 64 events,
// counted in the time). Items are incoming events.
static void MidiRules_ApplyDirectives (benchmark::State& state)
{
    MidiDirectiveTable table;
    table.publish (makeDirectives ((int) state.range (0)));

    const auto input = makeBlock();
    juce::MidiBuffer midi;
    midi.ensureSize (MidiDirectiveTable::reservedMidiBytes);
    const auto before = allocationCount();

    for (auto _ : state)
    {
        midi.data.clearQuick();
        midi.data.addArray (input.data.getRawDataPointer(), input.data.size());
        table.applyDirectives (midi);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }

    reportAllocations (state, before);
    state.SetItemsProcessed (state.iterations() * eventsPerBlock);
}
BENCHMARK (MidiRules_ApplyDirectives)->Arg (0)->Arg (1)->Arg (16)->Arg (128);
