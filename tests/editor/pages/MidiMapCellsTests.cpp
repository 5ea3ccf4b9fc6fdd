#include "editor/pages/MidiMapCells.h"

#include <gtest/gtest.h>

using namespace MidiMapCells;

namespace
{
ParameterDefinition entryWith (int cc, int channel, int ccMin, int ccMax)
{
    auto entry = parameterDefinitions[findParameterIndex ("sld_Volume")];
    entry.defaultCC = cc;
    entry.channel = channel;
    entry.ccMin = ccMin;
    entry.ccMax = ccMax;
    return entry;
}
}

TEST (MidiMapCells, CellTextsShowOmniOffAndTheRangeWithinMidiValues)
{
    const auto assigned = entryWith (11, 2, 10, 100);
    EXPECT_EQ (cellText (assigned, parameterColumn), "Volume");
    EXPECT_EQ (cellText (assigned, channelColumn), "2");
    EXPECT_EQ (cellText (assigned, controllerColumn), "11");
    EXPECT_EQ (cellText (assigned, minimumColumn), "10");
    EXPECT_EQ (cellText (assigned, maximumColumn), "100");

    const auto open = entryWith (-1, 0, -5, 300);
    EXPECT_EQ (cellText (open, channelColumn), "OMNI");
    EXPECT_EQ (cellText (open, controllerColumn), "OFF");
    EXPECT_EQ (cellText (open, minimumColumn), "0");
    EXPECT_EQ (cellText (open, maximumColumn), "127");

    for (int column : { (int) reversedColumn, (int) latchedColumn, (int) lockedColumn, 0, 9 })
        EXPECT_EQ (cellText (assigned, column), "") << column;
}

TEST (MidiMapCells, TypedCellsAreHeldToTheirColumnOrRefusedWithTheirRange)
{
    struct Case
    {
        int column;
        const char* typed;
        int expected;   // the column's field afterwards
        bool refused = false; // told with the column's range
    };

    // Starting from CC 11 on channel 2, range 10..100.
    const Case cases[] = {
        { channelColumn, "5", 5 },
        { channelColumn, "16", 16 },
        { channelColumn, "17", 2, true }, // beyond the channels: refused, not stored as 16
        { channelColumn, "off", 0 },      // OMNI
        { channelColumn, "OMNI", 0 },     // as the cell shows it
        { channelColumn, " omni ", 0 },
        { channelColumn, " 5 ", 5 },
        { channelColumn, "-3", 0 },
        { channelColumn, "abc", 2, true }, // letters: unchanged
        { channelColumn, "", 0 },
        { controllerColumn, "64", 64 },
        { controllerColumn, "127", 127 },
        { controllerColumn, "128", 11, true },
        { controllerColumn, "200", 11, true },
        { controllerColumn, "-5", -1 },
        { controllerColumn, "-1", -1 },
        { controllerColumn, "OFF", -1 },
        { controllerColumn, "Off ", -1 }, // holds "off": cleared, whatever else it holds
        { controllerColumn, "", -1 },
        { controllerColumn, "1e9", 11, true },
        { controllerColumn, "99999999999999999999", 11, true }, // no overflow
        { controllerColumn, "-0", 0 },
        { controllerColumn, " 64 ", 64 },
        { controllerColumn, "omni", 11, true }, // only the Channel cell is OMNI
        { minimumColumn, "20", 20 },
        { minimumColumn, "120", 100 }, // not above Max
        { minimumColumn, "off", 0 },
        { minimumColumn, "x", 10, true },
        { minimumColumn, "128", 10, true },
        { maximumColumn, "90", 90 },
        { maximumColumn, "5", 10 }, // not below Min
        { maximumColumn, "127", 127 },
        { maximumColumn, "200", 100, true },
        { maximumColumn, "off", 10 },         // Max falls to Min
        { maximumColumn, "12.5", 100, true }, // a point is no digit
    };

    for (const auto& c : cases)
    {
        auto entry = entryWith (11, 2, 10, 100);
        const auto result = applyCellEdit (entry, c.column, c.typed);
        EXPECT_EQ (result.failed(), c.refused) << "column " << c.column << " \"" << c.typed << "\"";

        if (c.refused)
        {
            EXPECT_TRUE (result.getErrorMessage().contains (c.column == channelColumn ? "1 to 16" : "0 to 127")) << result.getErrorMessage();
        }

        const int fields[] = { 0, 0, entry.channel, entry.defaultCC, entry.ccMin, entry.ccMax };
        EXPECT_EQ (fields[c.column], c.expected) << "column " << c.column << " \"" << c.typed << "\"";

        // Only the typed column moves.
        const auto before = entryWith (11, 2, 10, 100);
        const int beforeFields[] = { 0, 0, before.channel, before.defaultCC, before.ccMin, before.ccMax };

        for (int other = channelColumn; other <= maximumColumn; ++other)
            EXPECT_TRUE (other == c.column || fields[other] == beforeFields[other]) << "column " << other << " after \"" << c.typed << "\"";
    }

    // An "OFF" controller cell that is typed over with letters stays "OFF".
    auto open = entryWith (-1, 0, 0, 127);
    EXPECT_TRUE (applyCellEdit (open, controllerColumn, "abc").failed());
    EXPECT_EQ (cellText (open, controllerColumn), "OFF");

    // Every cell takes its own text back, also a value from a map file
    // beyond what can be typed, and then stays as it is.
    for (const auto& stored : { entryWith (-1, 0, 0, 127), entryWith (200, 20, -5, 300), entryWith (11, 2, 10, 100) })
    {
        for (int column = channelColumn; column <= maximumColumn; ++column)
        {
            auto entry = stored;
            const auto shown = cellText (entry, column);
            EXPECT_TRUE (applyCellEdit (entry, column, shown).wasOk()) << "column " << column << " \"" << shown << "\"";
            EXPECT_TRUE (applyCellEdit (entry, column, shown.toLowerCase() + " ").wasOk()) << "column " << column << " \"" << shown << "\"";
            EXPECT_EQ (cellText (entry, column), shown);
        }
    }

    auto stored = entryWith (200, 20, 0, 127);
    EXPECT_TRUE (applyCellEdit (stored, channelColumn, "20").wasOk());
    EXPECT_EQ (stored.channel, 20);
    EXPECT_TRUE (applyCellEdit (stored, channelColumn, "21").failed()); // another number beyond the range is still refused

    // The flag and name columns take no text.
    auto entry = entryWith (11, 2, 10, 100);
    applyCellEdit (entry, reversedColumn, "1");
    applyCellEdit (entry, parameterColumn, "7");
    EXPECT_FALSE (entry.reversed);
    EXPECT_EQ (entry.name, "Volume");
}

TEST (MidiMapCells, QuickLearnTextStatesTheAssignment)
{
    const juce::String tail ("\n\nMove the desired controller on your Midi device.\nClick OK to finish or cancel.");

    EXPECT_EQ (quickLearnText (entryWith (-1, 0, 0, 127)), "Assigning Parameter: Volume\nCurrently Unassigned." + tail);
    EXPECT_EQ (quickLearnText (entryWith (11, 2, 0, 127)), "Assigning Parameter: Volume\nCurrently Assigned to CC #11 on Channel 2." + tail);
    EXPECT_EQ (quickLearnText (entryWith (11, 0, 0, 127)), "Assigning Parameter: Volume\nCurrently Assigned to CC #11 on OMNI." + tail);
}
