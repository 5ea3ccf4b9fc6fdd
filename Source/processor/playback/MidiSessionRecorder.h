#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

// Captures, while recording is on, every MIDI event that reaches the
// processor's block (host or device MIDI, remote input, on-screen keyboard)
// with a time in ticks of 480 per quarter note at 120 BPM, and writes the
// capture as a standard MIDI file.
//
// Event times: an event at sample p of a block gets the tick
// int((totalSamples + p) / samplesPerTick), where totalSamples counts the
// samples of every block recorded since the last reset - each block's real
// sample count, so that hosts with varying block sizes keep their timing.
//
// The hand-over: recordBlock (audio thread) writes fixed records - reset
// generation, tick, byte count, bytes - into a single-producer byte ring
// made at construction; the message thread is its only reader and moves the
// records into `sequence` from a timer while recording, and before every
// operation that reads the sequence. The audio thread never allocates, locks
// or waits; when the ring is full (the message thread stalled for a long
// time) an event is dropped and counted. reset() starts a new generation:
// the audio thread restarts its sample count at its next block, and records
// of the old generation still in the ring are discarded when read.
//
// How the processor uses it:
// - construction: create it (it already holds the two header events);
// - prepareToPlay: prepare (host rate, block size), then, when
//   sessionRecorderEnabled, reset() and setRecording (true);
// - setSessionRecorderEnabled (on): reset() when on, then setRecording (on);
// - processBlock, after the remote and on-screen keyboard events were added
//   to the block's MIDI and before handleIncomingMidi, only while
//   sessionRecorderEnabled: recordBlock (midi, buffer.getNumSamples());
// - the editor: setRecording (false) and rebaseEventTimes() when an audition
//   starts, createMidiFile() for the audition, writeMidiFile (url) to save.
class MidiSessionRecorder : private juce::Timer
{
public:
    static constexpr int ticksPerQuarterNote = 480;
    static constexpr int defaultBlockSize = 256;
    static constexpr double defaultSampleRate = 44100.0;
    static constexpr double defaultBpm = 120.0;
    static constexpr int ringBytes = 1 << 20;
    static constexpr int drainIntervalMs = 50;

    MidiSessionRecorder();
    ~MidiSessionRecorder() override;

    // Host thread, never together with recordBlock. Does not touch the sequence.
    void prepare (double sampleRate, int blockSize);

    // Message thread: empties the recording down to the tempo and
    // time-signature events at tick 0 and restarts the sample count.
    void reset();

    // Message thread (or the host thread in prepareToPlay).
    void setRecording (bool shouldRecord);
    bool isRecording() const noexcept { return recording.load (std::memory_order_acquire); }

    // Audio thread: captures the block's events while recording.
    void recordBlock (const juce::MidiBuffer& midi, int numSamples) noexcept;

    // Message thread: shifts the recorded events so that the first one lies
    // at tick 0 (the header events stay at 0).
    void rebaseEventTimes();

    // Message thread: the recording as a one-track, 480-division MIDI file
    // with note-ons paired to their note-offs.
    juce::MidiFile createMidiFile();

    // Message thread: writes the recording as a format-1 MIDI file through a
    // temporary file beside the target, which replaces the target only when
    // everything was written. False when nothing was recorded, the URL names
    // no local file, or writing failed (the target is then unchanged).
    bool writeMidiFile (const juce::URL& target);

    // Message thread: the recording, with everything the audio thread
    // captured so far; more than two events means something was recorded.
    const juce::MidiMessageSequence& getSequence();

    // Events the full ring refused since construction.
    std::uint32_t getDroppedEventCount() const noexcept { return droppedEvents.load (std::memory_order_relaxed); }

    int getBlockSize() const noexcept { return blockSize; }
    double getSampleRate() const noexcept { return sampleRate; }
    double getSamplesPerTick() const noexcept { return samplesPerTick; }
    int getMicrosecondsPerQuarter() const noexcept { return microsecondsPerQuarter; }

private:
    // Bytes before a record's MIDI bytes in the ring.
    struct RecordHeader
    {
        std::uint32_t generation;
        std::int32_t tick;
        std::int32_t size;
    };

    static constexpr int headerBytes = (int) sizeof (RecordHeader);

    void timerCallback() override;
    void drain();
    void addHeaderEvents();
    void readFromRing (void* data, int numBytes) noexcept;

    int blockSize = defaultBlockSize;
    double sampleRate = defaultSampleRate;
    double bpm = defaultBpm;
    juce::MidiMessageSequence sequence;      // message thread
    std::atomic<bool> recording { false };
    int microsecondsPerQuarter = 500000;
    int numerator = 4;
    int denominator = 4;
    std::uint64_t totalSamples = 0;          // audio thread
    double samplesPerTick = 45.9375;

    // The ring: written by the audio thread, read by the message thread.
    juce::AbstractFifo ring { ringBytes };
    juce::HeapBlock<juce::uint8> ringData { (size_t) ringBytes };
    std::atomic<std::uint32_t> droppedEvents { 0 };

    // Written by the message thread (reset), read by the audio thread.
    std::atomic<std::uint32_t> generation { 0 };
    std::uint32_t audioGeneration = 0;       // audio thread: the generation it counts samples for

    juce::HeapBlock<juce::uint8> drainBytes; // message thread: one record's MIDI bytes
    int drainCapacity = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiSessionRecorder)
};
