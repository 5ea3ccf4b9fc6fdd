#include "AllocationCounter.h"

#include "processor/midi/MidiMonitor.h"
#include "engine/MultiProducerQueue.h"
#include "processor/TylHostLoggerWindow.h"

#include <benchmark/benchmark.h>

#include <cstdint>

// What the audio thread pays to hand a MIDI event to the monitor and a line to
// the host logger: forming the record and pushing it (the message thread's
// pop is included, so the queue never fills). "allocations" must stay 0.
namespace
{
    constexpr int eventsPerBlock = 64;

    void BM_MidiMonitorEntryPushPop (benchmark::State& state)
    {
        MultiProducerQueue<MidiMonitorEntry, MidiMonitor::queueCapacity> queue;
        const std::uint8_t noteOn[] = { 0x90, 60, 100 };
        MidiMonitorEntry drained;
        const auto allocationsBefore = allocationCount();

        for (auto _ : state)
        {
            for (int i = 0; i < eventsPerBlock; ++i)
                queue.push (MidiMonitorEntry::make (noteOn, 3, i, i));
            while (queue.pop (drained))
                benchmark::DoNotOptimize (drained.bytes[0]);
        }

        state.counters["allocations"] = static_cast<double> (allocationCount() - allocationsBefore);
        state.SetItemsProcessed (state.iterations() * eventsPerBlock);
    }

    void BM_HostLogLinePushPop (benchmark::State& state)
    {
        MultiProducerQueue<HostLogLine, TylHostLoggerWindow::queueCapacity> queue;
        HostLogLine drained;
        const auto allocationsBefore = allocationCount();

        for (auto _ : state)
        {
            for (int i = 0; i < eventsPerBlock; ++i)
                queue.push (HostLogLine::midiController (i, 127 - i));
            while (queue.pop (drained))
                benchmark::DoNotOptimize (drained.first);
        }

        state.counters["allocations"] = static_cast<double> (allocationCount() - allocationsBefore);
        state.SetItemsProcessed (state.iterations() * eventsPerBlock);
    }
}

BENCHMARK (BM_MidiMonitorEntryPushPop);
BENCHMARK (BM_HostLogLinePushPop);
