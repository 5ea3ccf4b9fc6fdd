/*
 * Tests MidiEventQueue with room for four records: short messages go in with their sample
 * positions and drain out sorted, while long, null or overflowing adds are refused and counted.
 */
#include "processor/midi/MidiEventQueue.h"

#include <gtest/gtest.h>

TEST (MidiEventQueue, CarriesShortMessagesWithTheirPositionsAndRefusesTheRest)
{
    MidiEventQueue<4> queue;

    EXPECT_TRUE (queue.add (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100), 7));
    EXPECT_TRUE (queue.add (juce::MidiMessage::controllerEvent (16, 7, 127), 0));

    // Longer than a record holds (a SysEx message): refused and counted.
    const std::uint8_t sysEx[] = { 0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7 };
    EXPECT_FALSE (queue.add (sysEx, (int) sizeof (sysEx), 0));
    EXPECT_FALSE (queue.add (nullptr, 3, 0));

    juce::MidiBuffer drained;
    // Drained events come out by position, so the controller added second is first.
    EXPECT_EQ (queue.drainInto (drained), 2);
    EXPECT_EQ (drained.getNumEvents(), 2);

    auto it = drained.begin();
    EXPECT_EQ ((*it).samplePosition, 0);
    EXPECT_TRUE ((*it).getMessage().isController());
    ++it;
    EXPECT_EQ ((*it).samplePosition, 7);
    EXPECT_EQ ((*it).getMessage().getChannel(), 2);

    // A full queue refuses rather than waits.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE (queue.add (juce::MidiMessage::noteOff (1, i), i));
    EXPECT_FALSE (queue.add (juce::MidiMessage::noteOff (1, 5), 0));
    // Three refusals: the SysEx, the null message and the fifth note-off.
    EXPECT_EQ (queue.getNumDropped(), 3u);

    drained.clear();
    EXPECT_EQ (queue.drainInto (drained), 4);
}
