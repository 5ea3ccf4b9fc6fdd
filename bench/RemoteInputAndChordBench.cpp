#include "AllocationCounter.h"

#include "processor/remote/IPCReceiverClass.h"
#include "processor/remote/RemoteMessageRing.h"
#include "processor/midi/TylMidiChordDetector.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
    constexpr int blockSize = 512;
    constexpr int midiEventsPerBlock = 8;

    void appendInt32 (std::vector<std::uint8_t>& bytes, std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back ((std::uint8_t) (value >> shift));
    }

    // A stereo block of blockSize samples with a few note messages, as a sender sends it.
    std::vector<std::uint8_t> makeStereoMessage()
    {
        std::vector<std::uint8_t> audio, midi;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
            {
                const float sample = 0.001f * (float) (i - channel);
                std::uint32_t bits;
                std::memcpy (&bits, &sample, sizeof (bits));
                appendInt32 (audio, bits);
            }
        for (int event = 0; event < midiEventsPerBlock; ++event)
        {
            appendInt32 (midi, (std::uint32_t) event);
            midi.insert (midi.end(), { 3, 0, 0x90, (std::uint8_t) (60 + event), 100 });
        }

        std::vector<std::uint8_t> message;
        for (std::uint32_t field : { (std::uint32_t) RemoteBlockHeader::expectedMagic, 0u, 2u, (std::uint32_t) audio.size(),
                                     (std::uint32_t) midi.size() })
            appendInt32 (message, field);
        message.insert (message.end(), audio.begin(), audio.end());
        message.insert (message.end(), midi.begin(), midi.end());
        return message;
    }

    void reportAllocations (benchmark::State& state, std::int64_t before)
    {
        const auto allocations = allocationCount() - before;
        state.counters["allocations"] = static_cast<double> (allocations);
        if (allocations != 0)
            state.SkipWithError ("the audio-thread path allocated memory");
    }
}

// The audio thread's decode of one received stereo block with its MIDI.
static void RemoteInput_DecodeStereoBlock (benchmark::State& state)
{
    const auto message = makeStereoMessage();
    juce::AudioBuffer<float> receiveBuffer (2, blockSize);
    juce::MidiBuffer remoteMidi;
    remoteMidi.ensureSize (IPCReceiverClass::remoteMidiReserveBytes);
    const auto before = allocationCount();

    for (auto _ : state)
    {
        IPCReceiverClass::decodeMessage (message.data(), message.size(), blockSize, receiveBuffer, remoteMidi, true);
        benchmark::DoNotOptimize (receiveBuffer.getReadPointer (0));
        remoteMidi.clear();
    }
    reportAllocations (state, before);
    state.SetItemsProcessed (state.iterations() * blockSize);
}
BENCHMARK (RemoteInput_DecodeStereoBlock);

// One message through the ring: the receiver thread's push and the audio thread's pop.
static void RemoteInput_RingHandOver (benchmark::State& state)
{
    const auto bytes = makeStereoMessage();
    RemoteMessageRing ring;
    RemoteMessage incoming, outgoing;

    auto fill = [&]
    {
        incoming.bytes.ensureSize (bytes.size());
        incoming.bytes.copyFrom (bytes.data(), 0, bytes.size());
        incoming.size = bytes.size();
    };

    // Every storage block in circulation reaches full size once.
    for (int warmUp = 0; warmUp < 2 * RemoteMessageRing::numSlots; ++warmUp)
    {
        fill();
        ring.push (incoming);
        ring.pop (outgoing);
    }

    const auto before = allocationCount();
    for (auto _ : state)
    {
        incoming.size = bytes.size();
        ring.push (incoming);
        benchmark::DoNotOptimize (ring.pop (outgoing));
    }
    reportAllocations (state, before);
}
BENCHMARK (RemoteInput_RingHandOver);

// Naming a four-note chord on a note-on.
static void ChordDetector_DetectFourNotes (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    TylMidiChordDetector detector;
    for (int note : { 60, 63, 66, 70 })
        detector.heldNotes[(std::size_t) note] = true;
    const auto before = allocationCount();

    for (auto _ : state)
        detector.detectChord();

    reportAllocations (state, before);
}
BENCHMARK (ChordDetector_DetectFourNotes);
