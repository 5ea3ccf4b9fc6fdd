#include "AllocationCounter.h"
#include "parameters/ParameterTable.h"
#include "processor/PluginProcessor.h"
#include "support/ScratchConfigHome.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <memory>

// The processor as a host drives it: processBlock at 48 kHz with 512-sample
// blocks, a 10-note chord and every effect on ("ProcessorBlock_Chord"), the
// same long after the keys were released, when every tail has decayed
// ("ProcessorBlock_Tail": a denormal slow-down would show here), and what a
// host waits for and keeps when it loads an instance.
//
// Counters: "realtime" is seconds of audio per second of CPU; "allocations"
// counts operator new calls inside the timed blocks and must stay 0.
namespace
{
    constexpr double hostRate = 48000.0;
    constexpr int blockSize = 512;

    void set (PluginProjectAudioProcessor& processor, const char* id, float normalised)
    {
        processor.getParameters()[findParameterIndex (id)]->setValueNotifyingHost (normalised);
    }

    // Every effect of the chain on, with audible settings.
    void switchEverythingOn (PluginProjectAudioProcessor& processor)
    {
        set (processor, "btn_TabPercussion", 1.0f);
        set (processor, "btn_TabVibratoUpper", 1.0f);
        set (processor, "btn_TabVibratoLower", 1.0f);
        set (processor, "btn_RingModOnOff", 1.0f);
        set (processor, "sld_RingModDepth", 0.3f);
        set (processor, "sld_Drive", 0.7f);
        set (processor, "sld_DelayLevel", 0.5f);
        set (processor, "sld_DelayFeedback", 0.6f);
        set (processor, "sld_SpringReverbLevel", 0.5f);
        set (processor, "sld_Reverb", 0.5f);
        set (processor, "btn_RotaryOnOff", 1.0f);
        set (processor, "sld_RotarySwitch", 1.0f);
        set (processor, "btn_LimiterOnOff", 1.0f);
    }

    struct PreparedProcessor
    {
        PreparedProcessor()
        {
            processor->setRateAndBufferSizeDetails (hostRate, blockSize);
            processor->prepareToPlay (hostRate, blockSize);
            switchEverythingOn (*processor);
            render (hostRate * 0.3);   // past the fade that applies the switches
        }

        void play (int channel, std::initializer_list<int> notes)
        {
            for (int note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100), 0);
        }

        void render (double samples)
        {
            for (int i = 0; i < (int) (samples / blockSize); ++i)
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
        juce::AudioBuffer<float> buffer { 4, blockSize };
        juce::MidiBuffer midi;
    };

    void reportRealtime (benchmark::State& state)
    {
        state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * blockSize / hostRate,
                                                         benchmark::Counter::kIsRate);
        state.SetItemsProcessed (state.iterations() * blockSize);
    }

    void BM_ProcessorBlock_Chord (benchmark::State& state)
    {
        PreparedProcessor prepared;
        prepared.midi.ensureSize (4096);
        prepared.play (1, { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 });
        prepared.play (3, { 36 });
        prepared.render (hostRate * 0.5);

        const auto allocationsBefore = allocationCount();

        for (auto _ : state)
        {
            prepared.renderBlock();
            benchmark::DoNotOptimize (prepared.buffer.getReadPointer (0)[blockSize - 1]);
        }

        state.counters["allocations"] = (double) (allocationCount() - allocationsBefore);
        reportRealtime (state);
    }

    void BM_ProcessorBlock_Tail (benchmark::State& state)
    {
        PreparedProcessor prepared;
        prepared.midi.ensureSize (4096);
        prepared.play (1, { 48, 52, 55, 59, 62, 64, 67, 71, 74, 77 });
        prepared.play (3, { 36 });
        prepared.render (hostRate * 2.0);
        prepared.midi.addEvent (juce::MidiMessage::allNotesOff (1), 0);
        prepared.midi.addEvent (juce::MidiMessage::allNotesOff (3), 0);
        prepared.render (hostRate * 60.0);   // the reverbs and the delay have died away

        const auto allocationsBefore = allocationCount();

        for (auto _ : state)
        {
            prepared.renderBlock();
            benchmark::DoNotOptimize (prepared.buffer.getReadPointer (0)[blockSize - 1]);
        }

        state.counters["allocations"] = (double) (allocationCount() - allocationsBefore);
        reportRealtime (state);
    }

    // A MIDI flood: a block of 512 samples carrying n pitch-bend events
    // (argument) beside a held chord, with the on-screen keyboard open so that
    // its events join the host's. The cost per event must stay flat as n grows
    // (merging the block's sources is one pass): compare "seconds_per_event"
    // at 1024 and 8192 events.
    void BM_ProcessorBlock_MidiFlood (benchmark::State& state)
    {
        const int events = (int) state.range (0);
        PreparedProcessor prepared;
        prepared.processor->keyboardWindowOpen = true;
        prepared.midi.ensureSize (4096);
        prepared.play (1, { 48, 52, 55, 59 });
        prepared.render (hostRate * 0.1);

        juce::MidiBuffer flood;
        flood.ensureSize ((size_t) events * 16);
        for (int i = 0; i < events; ++i)
            flood.addEvent (juce::MidiMessage::pitchWheel (1, (i * 37) & 0x3FFF), (i * blockSize) / events);

        juce::MidiBuffer block;
        block.ensureSize ((size_t) events * 16);

        for (auto _ : state)
        {
            state.PauseTiming();
            block.data.clearQuick();
            block.data.addArray (flood.data.getRawDataPointer(), flood.data.size());
            const std::uint8_t keyboardNote[] { 0x90, 60, 100 };
            prepared.processor->keyboardMidiIn.add (keyboardNote, 3, 0);
            state.ResumeTiming();

            prepared.processor->processBlock (prepared.buffer, block);
            benchmark::DoNotOptimize (prepared.buffer.getReadPointer (0)[blockSize - 1]);
        }

        state.counters["seconds_per_event"] = benchmark::Counter ((double) events, benchmark::Counter::kIsIterationInvariantRate
                                                                                     | benchmark::Counter::kInvert);
    }

    // What a host waits for when it loads an instance: construction, then
    // prepareToPlay at the host rate (argument); at 48 kHz that builds the
    // engine a second time. "Cold": no other instance exists (the first one
    // in a host); "Warm": another one is loaded and shares its tables.
    void instantiate (benchmark::State& state, bool anotherInstanceAlive)
    {
        const double rate = (double) state.range (0);
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        std::unique_ptr<PluginProjectAudioProcessor> other;
        if (anotherInstanceAlive)
        {
            other = std::make_unique<PluginProjectAudioProcessor>();
            other->prepareToPlay (rate, blockSize);
        }

        for (auto _ : state)
        {
            auto processor = std::make_unique<PluginProjectAudioProcessor>();
            processor->prepareToPlay (rate, blockSize);
            benchmark::DoNotOptimize (processor.get());

            state.PauseTiming();
            processor.reset();
            state.ResumeTiming();
        }
    }

    void BM_ProcessorInstantiation_Cold (benchmark::State& state) { instantiate (state, false); }
    void BM_ProcessorInstantiation_Warm (benchmark::State& state) { instantiate (state, true); }

    // Heap memory an instance keeps, prepared, while another one is loaded
    // (tables shared between instances are counted once, with the first).
    void BM_ProcessorMemoryPerInstance (benchmark::State& state)
    {
        juce::ScopedJuceInitialiser_GUI juceLifetime;
        ScratchConfigHome home;
        auto first = std::make_unique<PluginProjectAudioProcessor>();
        first->prepareToPlay (hostRate, blockSize);

        double firstBytes = 0.0, secondBytes = 0.0;

        for (auto _ : state)
        {
            first.reset();
            const auto empty = mallinfo2().uordblks;
            first = std::make_unique<PluginProjectAudioProcessor>();
            first->prepareToPlay (hostRate, blockSize);
            const auto withOne = mallinfo2().uordblks;
            auto second = std::make_unique<PluginProjectAudioProcessor>();
            second->prepareToPlay (hostRate, blockSize);
            const auto withTwo = mallinfo2().uordblks;

            firstBytes = (double) withOne - (double) empty;
            secondBytes = (double) withTwo - (double) withOne;
        }

        state.counters["first_instance_MB"] = firstBytes / (1024.0 * 1024.0);
        state.counters["further_instance_MB"] = secondBytes / (1024.0 * 1024.0);
    }
}

BENCHMARK (BM_ProcessorBlock_Chord)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorBlock_Tail)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_ProcessorBlock_MidiFlood)->Unit (benchmark::kMicrosecond)->Arg (1024)->Arg (8192);
BENCHMARK (BM_ProcessorInstantiation_Cold)->Unit (benchmark::kMillisecond)->Iterations (8)->Arg (44100)->Arg (48000);
BENCHMARK (BM_ProcessorInstantiation_Warm)->Unit (benchmark::kMillisecond)->Iterations (8)->Arg (44100)->Arg (48000);
BENCHMARK (BM_ProcessorMemoryPerInstance)->Unit (benchmark::kMillisecond)->Iterations (1);
