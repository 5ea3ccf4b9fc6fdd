#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A block's MIDI built in one pass over its sources. juce::MidiBuffer::addEvent
// searches from the start of the buffer for each new event's place (and moves
// what follows it), so a block of n events built with it costs n^2: a flood of
// controller or pitch-bend events would take the audio thread far longer than
// the block lasts. These append at the end instead, which is right wherever
// events arrive in time order.
//
// Audio thread: nothing is allocated while the destination's reserved room
// (juce::MidiBuffer::ensureSize) holds the events.
namespace MidiBlockMerge
{
    // Appends one event after every event already in the buffer. The caller
    // keeps the sample positions ascending.
    void append (juce::MidiBuffer& destination, const std::uint8_t* bytes, int numBytes, int samplePosition) noexcept;

    // destination becomes the events of first and second in time order; at
    // one sample position every event of first comes before those of second,
    // and each keeps its own order. destination must be neither source.
    void merge (juce::MidiBuffer& destination, const juce::MidiBuffer& first, const juce::MidiBuffer& second) noexcept;
}
