#include "processor/midi/MidiDirectiveTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    MidiProcessorDirective controllerDirective (int source, int target, int low, int high, int mode = 0)
    {
        MidiProcessorDirective directive;
        directive.sourceType = MidiProcessorDirective::controller;
        directive.sourceNumber = source;
        directive.targetCC = target;
        directive.low = low;
        directive.high = high;
        directive.mode = mode;
        return directive;
    }

    void addController (juce::MidiBuffer& midi, int channel, int controller, int value, int position)
    {
        const std::uint8_t bytes[] { (std::uint8_t) (0xB0 | (channel - 1)), (std::uint8_t) controller, (std::uint8_t) value };
        midi.addEvent (bytes, 3, position);
    }
}

TEST (MidiProcessorDirective, MapsValuesByMode)
{
    constexpr int linear = 0, toggle = MidiProcessorDirective::toggleMode, switched = MidiProcessorDirective::switchMode;

    struct Case { int mode, low, high; std::vector<int> inputs, outputs; };
    const Case cases[] {
        { linear, 20, 100, { 0, 64, 127 }, { 20, 60, 100 } },        // truncating integer division
        { linear, 100, 20, { 0, 64, 127 }, { 100, 60, 20 } },        // a reversed range
        { 7, 0, 127, { 0, 5, 127 }, { 0, 5, 127 } },                 // unknown modes are linear
        { switched, 10, 20, { 10, 20, 15, 0 }, { 10, 20, -1, -1 } },
        { toggle, 0, 127, { 127, 127, 0, 64, 127 }, { 127, 0, -1, -1, 127 } },
        { toggle, 30, 90, { 90, 90, 30 }, { 90, 30, -1 } },
    };

    for (const auto& c : cases)
    {
        auto directive = controllerDirective (1, 2, c.low, c.high, c.mode);
        std::vector<int> outputs;

        for (int input : c.inputs)
            outputs.push_back (directive.mapValue (input));

        EXPECT_EQ (outputs, c.outputs) << "mode " << c.mode << ", range " << c.low << ".." << c.high;
    }
}

TEST (MidiDirectiveTable, WithoutDirectivesTheBlockStaysUntouched)
{
    MidiDirectiveTable table;
    juce::MidiBuffer midi;
    addController (midi, 1, 7, 100, 3);
    midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 90), 9);
    const auto before = midi.data;

    table.applyDirectives (midi);
    EXPECT_EQ (midi.data, before);

    table.publish ({ controllerDirective (7, 11, 0, 127) });
    table.publish ({});
    table.applyDirectives (midi);
    EXPECT_EQ (midi.data, before);
}

TEST (MidiDirectiveTable, AFullBlockDropsWhatDoesNotFitInsteadOfGrowing)
{
    // Each buffered controller message takes 9 bytes: sample position,
    // byte count and the three bytes.
    constexpr int bytesPerEvent = 9;
    constexpr int fitting = MidiDirectiveTable::reservedMidiBytes / bytesPerEvent;
    constexpr int incoming = fitting + 100;

    MidiDirectiveTable table;
    table.publish ({ controllerDirective (1, 2, 0, 127) });

    juce::MidiBuffer midi;
    for (int i = 0; i < incoming; ++i)
        addController (midi, 1, 1, i & 0x7F, i);

    table.applyDirectives (midi);

    EXPECT_EQ (midi.getNumEvents(), fitting);
    EXPECT_EQ (table.getNumDroppedEvents(), (std::uint64_t) (incoming - fitting));
    EXPECT_EQ (midi.getLastEventTime(), fitting - 1);   // the first events are the ones kept
}

// The message thread publishes table after table while the audio thread
// applies them block after block. Every block must come out of one complete
// table: table v maps each of 16 controllers to three outputs of value v,
// and empty tables in between let the block pass unchanged.
TEST (MidiDirectiveTable, PublishingWhileTheAudioThreadAppliesGivesWholeTablesOnly)
{
    constexpr int numSources = 16;
    constexpr int outputsPerSource = 3;
    constexpr int numPublications = 20000;

    MidiDirectiveTable table;
    std::atomic<bool> publishing { true };
    std::atomic<int> blocksApplied { 0 }, blocksPassed { 0 }, badBlocks { 0 };

    std::thread audioThread ([&]
    {
        juce::MidiBuffer midi;
        midi.ensureSize (MidiDirectiveTable::reservedMidiBytes);

        while (publishing.load() || blocksApplied.load() == 0)
        {
            midi.clear();
            for (int source = 0; source < numSources; ++source)
                addController (midi, 1 + source, source, 64, source);

            table.applyDirectives (midi);

            std::vector<int> values;
            for (const auto event : midi)
                values.push_back (event.data[2]);

            const bool passed = (int) values.size() == numSources && values == std::vector<int> (numSources, 64);
            const bool whole = (int) values.size() == numSources * outputsPerSource && values.front() >= 1
                               && values == std::vector<int> (values.size(), values.front());

            if (passed)
                ++blocksPassed;
            else if (whole)
                ++blocksApplied;
            else
                ++badBlocks;
        }
    });

    for (int publication = 0; publication < numPublications; ++publication)
    {
        std::vector<MidiProcessorDirective> directives;

        // The last table is never empty: on a loaded machine the audio thread
        // may first run after every publication, and it waits to see a whole one.
        if (publication % 5 != 4 || publication == numPublications - 1)
        {
            const int value = 1 + publication % 127;

            for (int source = 0; source < numSources; ++source)
                for (int output = 0; output < outputsPerSource; ++output)
                    directives.push_back (controllerDirective (source, 20 + output, value, value));
        }

        table.publish (directives);
    }

    publishing = false;
    audioThread.join();

    EXPECT_EQ (badBlocks.load(), 0);
    EXPECT_GT (blocksApplied.load(), 0);
    EXPECT_EQ (table.getNumDroppedEvents(), 0u);
}
