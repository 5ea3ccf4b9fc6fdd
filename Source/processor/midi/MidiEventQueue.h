#pragma once

#include "engine/MultiProducerQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>
#include <cstring>

// A short MIDI message with its sample position, as a plain record that can
// cross threads through a lock-free queue. Channel messages need at most
// three bytes; the rest of the room is spare.
struct QueuedMidiEvent
{
    static constexpr int maxBytes = 8;

    int samplePosition = 0;
    std::uint8_t size = 0;
    std::uint8_t bytes[maxBytes] {};
};

// MIDI handed from any number of threads to one draining thread, without
// locks, waiting or allocation on either side. A full queue, or a message
// longer than QueuedMidiEvent::maxBytes, is refused and counted; events of
// one thread come out in the order that thread added them.
template <std::size_t capacity>
class MidiEventQueue
{
public:
    // Any thread. False when the event was refused.
    bool add (const std::uint8_t* data, int numBytes, int samplePosition) noexcept
    {
        if (data == nullptr || numBytes <= 0 || numBytes > QueuedMidiEvent::maxBytes)
        {
            dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }

        QueuedMidiEvent event;
        event.samplePosition = samplePosition;
        event.size = static_cast<std::uint8_t> (numBytes);
        std::memcpy (event.bytes, data, static_cast<size_t> (numBytes));

        if (events.push (event))
            return true;

        dropped.fetch_add (1, std::memory_order_relaxed);
        return false;
    }

    bool add (const juce::MidiMessage& message, int samplePosition) noexcept
    {
        return add (message.getRawData(), message.getRawDataSize(), samplePosition);
    }

    // The draining thread only: takes the oldest waiting event.
    bool pop (QueuedMidiEvent& event) noexcept { return events.pop (event); }

    // The draining thread only: moves every waiting event into the buffer at
    // its own sample position and returns how many there were. The buffer
    // grows only when it has less room than the events need.
    int drainInto (juce::MidiBuffer& destination) noexcept
    {
        int count = 0;
        QueuedMidiEvent event;

        while (events.pop (event))
        {
            destination.addEvent (event.bytes, event.size, event.samplePosition);
            ++count;
        }

        return count;
    }

    std::uint32_t getNumDropped() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    MultiProducerQueue<QueuedMidiEvent, capacity> events;
    std::atomic<std::uint32_t> dropped { 0 };
};
