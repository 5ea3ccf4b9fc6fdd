/*
 * Tests MidiBlockMerge::merge, which fills a destination MIDI buffer from two sources. The cases
 * check that events come out sorted by sample position, that at one position all of the first
 * source's events come before the second's, and that whatever the destination held before is gone.
 * A flood test checks that the merge fits in storage reserved beforehand.
 */
#include "processor/midi/MidiBlockMerge.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Each event as "position:first data byte" for comparison.
    std::vector<std::pair<int, int>> listOf (const juce::MidiBuffer& buffer)
    {
        std::vector<std::pair<int, int>> events;
        for (const auto event : buffer)
            events.emplace_back (event.samplePosition, event.numBytes > 1 ? event.data[1] : -1);
        return events;
    }

    juce::MidiBuffer bufferOf (std::initializer_list<std::pair<int, int>> events)
    {
        juce::MidiBuffer buffer;
        for (const auto& [position, value] : events)
            buffer.addEvent (juce::MidiMessage::controllerEvent (1, value, 0), position);
        return buffer;
    }
}

TEST (MidiBlockMerge, MergesByTimeWithTheFirstSourceFirstAtOnePosition)
{
    struct Case
    {
        std::initializer_list<std::pair<int, int>> first, second, merged;
    };

    const Case cases[] = {
        { {}, {}, {} },
        { { { 0, 1 }, { 5, 2 } }, {}, { { 0, 1 }, { 5, 2 } } },
        { {}, { { 0, 7 }, { 0, 8 } }, { { 0, 7 }, { 0, 8 } } },
        // Remote and keyboard events join at the start, after the host's there.
        { { { 0, 1 }, { 0, 2 }, { 3, 3 } }, { { 0, 10 }, { 0, 11 } }, { { 0, 1 }, { 0, 2 }, { 0, 10 }, { 0, 11 }, { 3, 3 } } },
        // Interleaved, ties in favour of the first.
        { { { 1, 1 }, { 4, 2 }, { 9, 3 } }, { { 0, 10 }, { 4, 11 }, { 12, 12 } },
          { { 0, 10 }, { 1, 1 }, { 4, 2 }, { 4, 11 }, { 9, 3 }, { 12, 12 } } },
    };

    for (const auto& c : cases)
    {
        juce::MidiBuffer destination;
        // If merge appended instead of replacing, every expected list would gain a leading {0, 99}
        // and fail.
        destination.addEvent (juce::MidiMessage::controllerEvent (1, 99, 0), 0); // replaced, not kept
        MidiBlockMerge::merge (destination, bufferOf (c.first), bufferOf (c.second));
        // The initializer list is copied into a vector so EXPECT_EQ can compare it with listOf's
        // result.
        const std::vector<std::pair<int, int>> expected (c.merged);
        EXPECT_EQ (listOf (destination), expected);
    }
}

TEST (MidiBlockMerge, AFloodKeepsEveryEventAndItsBytesWithinTheReservedRoom)
{
    // 8192 pitch bends across one block, with a SysEx among them.
    juce::MidiBuffer host;
    for (int i = 0; i < 8192; ++i)
        host.addEvent (juce::MidiMessage::pitchWheel (1, i & 0x3FFF), i / 16);

    const juce::uint8 sysEx[] { 0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7 };
    juce::MidiBuffer joining;
    joining.addEvent (sysEx, (int) sizeof (sysEx), 0);

    juce::MidiBuffer destination;
    // Reserving exactly the two sources' byte counts leaves no spare room, so any growth forces a
    // reallocation.
    destination.ensureSize ((size_t) host.data.size() + (size_t) joining.data.size());
    const auto* storage = destination.data.begin();
    MidiBlockMerge::merge (destination, host, joining);

    // An unchanged data pointer shows the storage was not reallocated during the merge.
    EXPECT_EQ (destination.data.begin(), storage) << "grew past its reserved room";
    ASSERT_EQ (destination.getNumEvents(), 8193);

    // The SysEx joins after the 16 host events at position 0.
    constexpr int joinedAt = 16;
    int index = 0;
    for (const auto event : destination)
    {
        const auto message = event.getMessage();
        if (index == joinedAt)
            EXPECT_TRUE (message.isSysEx());
        else
            EXPECT_EQ (message.getPitchWheelValue(), (index < joinedAt ? index : index - 1) & 0x3FFF) << index;
        ++index;
    }
}
