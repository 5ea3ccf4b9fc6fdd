#include "processor/playback/MidiSessionRecorder.h"

#include "parameters/StoredFiles.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
    constexpr int headerEventCount = 2;
    constexpr double microsecondsPerMinute = 60000000.0;
    constexpr double microsecondsPerSecond = 1000000.0;
    constexpr int writeBufferBytes = 16384;
    constexpr int midiFileFormat = 1;

    // Room the ring granted for one record, in at most two pieces.
    struct RingSpan
    {
        juce::uint8* data;
        int start1, size1, start2;

        void copyIn (int offset, const void* source, int count) const noexcept
        {
            const auto* bytes = static_cast<const juce::uint8*> (source);
            const int inFirst = juce::jlimit (0, count, size1 - offset);

            if (inFirst > 0)
                std::memcpy (data + start1 + offset, bytes, (size_t) inFirst);

            if (count > inFirst)
                std::memcpy (data + start2 + std::max (0, offset - size1), bytes + inFirst, (size_t) (count - inFirst));
        }
    };
}

MidiSessionRecorder::MidiSessionRecorder()
{
    prepare (defaultSampleRate, defaultBlockSize);
    addHeaderEvents();
}

MidiSessionRecorder::~MidiSessionRecorder()
{
    stopTimer();
}

void MidiSessionRecorder::prepare (double newSampleRate, int newBlockSize)
{
    sampleRate = newSampleRate;
    blockSize = newBlockSize;
    microsecondsPerQuarter = (int) (microsecondsPerMinute / bpm);
    samplesPerTick = sampleRate * ((double) microsecondsPerQuarter / ticksPerQuarterNote) / microsecondsPerSecond;
}

void MidiSessionRecorder::reset()
{
    // Records already in the ring belong to the old generation: reading them
    // out discards them.
    generation.fetch_add (1, std::memory_order_acq_rel);
    drain();
    sequence.clear();
    addHeaderEvents();
}

void MidiSessionRecorder::addHeaderEvents()
{
    // The framework's time-signature event: clocks per click 1, 96 thirty-
    // second notes per quarter, which is what this file format has always held.
    sequence.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter));
    sequence.addEvent (juce::MidiMessage::timeSignatureMetaEvent (numerator, denominator));
}

void MidiSessionRecorder::setRecording (bool shouldRecord)
{
    recording.store (shouldRecord, std::memory_order_release);

    if (shouldRecord)
        startTimer (drainIntervalMs);
    else
        stopTimer();
}

//==============================================================================
void MidiSessionRecorder::recordBlock (const juce::MidiBuffer& midi, int numSamples) noexcept
{
    if (! recording.load (std::memory_order_acquire))
        return;

    const auto currentGeneration = generation.load (std::memory_order_acquire);

    if (currentGeneration != audioGeneration)
    {
        audioGeneration = currentGeneration;
        totalSamples = 0;
    }

    for (const auto event : midi)
    {
        const int recordBytes = headerBytes + event.numBytes;

        if (event.numBytes <= 0 || ring.getFreeSpace() < recordBytes)
        {
            droppedEvents.fetch_add (1, std::memory_order_relaxed);
            continue;
        }

        const double tick = (double) (totalSamples + (std::uint64_t) std::max (0, event.samplePosition)) / samplesPerTick;
        const RecordHeader header { currentGeneration,
                                    (std::int32_t) std::min (tick, (double) std::numeric_limits<std::int32_t>::max()),
                                    (std::int32_t) event.numBytes };

        // A record is published whole: the reader never sees half of one.
        int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
        ring.prepareToWrite (recordBytes, start1, size1, start2, size2);
        const RingSpan span { ringData.get(), start1, size1, start2 };
        span.copyIn (0, &header, headerBytes);
        span.copyIn (headerBytes, event.data, event.numBytes);
        ring.finishedWrite (recordBytes);
    }

    totalSamples += (std::uint64_t) std::max (0, numSamples);
}

//==============================================================================
void MidiSessionRecorder::readFromRing (void* data, int numBytes) noexcept
{
    auto* destination = static_cast<juce::uint8*> (data);
    const auto scope = ring.read (numBytes);

    if (scope.blockSize1 > 0)
        std::memcpy (destination, ringData + scope.startIndex1, (size_t) scope.blockSize1);

    if (scope.blockSize2 > 0)
        std::memcpy (destination + scope.blockSize1, ringData + scope.startIndex2, (size_t) scope.blockSize2);
}

void MidiSessionRecorder::drain()
{
    const auto currentGeneration = generation.load (std::memory_order_acquire);

    while (ring.getNumReady() >= headerBytes)
    {
        RecordHeader header;
        readFromRing (&header, headerBytes);

        if (header.size > drainCapacity)
        {
            drainCapacity = header.size;
            drainBytes.malloc ((size_t) drainCapacity);
        }

        readFromRing (drainBytes.get(), header.size);

        if (header.generation != currentGeneration)
            continue;

        // Inserted after every event whose time is not later.
        sequence.addEvent (juce::MidiMessage (drainBytes.get(), header.size, (double) header.tick));
    }
}

void MidiSessionRecorder::timerCallback()
{
    drain();
}

const juce::MidiMessageSequence& MidiSessionRecorder::getSequence()
{
    drain();
    return sequence;
}

//==============================================================================
void MidiSessionRecorder::rebaseEventTimes()
{
    drain();

    if (sequence.getNumEvents() <= headerEventCount)
        return;

    const double firstRecorded = sequence.getEventTime (headerEventCount);

    for (int i = headerEventCount; i < sequence.getNumEvents(); ++i)
    {
        auto& message = sequence.getEventPointer (i)->message;
        message.setTimeStamp (message.getTimeStamp() - firstRecorded);
    }

    sequence.sort();
}

juce::MidiFile MidiSessionRecorder::createMidiFile()
{
    drain();
    sequence.updateMatchedPairs();

    juce::MidiFile file;
    file.setTicksPerQuarterNote (ticksPerQuarterNote);
    file.addTrack (sequence);
    return file;
}

bool MidiSessionRecorder::writeMidiFile (const juce::URL& target)
{
    drain();

    if (sequence.getNumEvents() <= headerEventCount || ! target.isLocalFile())
        return false;

    const auto file = createMidiFile();
    juce::MemoryOutputStream data (writeBufferBytes);

    if (! file.writeTo (data, midiFileFormat))
        return false;

    return StoredFiles::replaceChosenFile (target.getLocalFile(), data.getData(), data.getDataSize());
}
