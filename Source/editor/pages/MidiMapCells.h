#pragma once

#include "parameters/ParameterTable.h"

#include <juce_core/juce_core.h>

// What the MIDI-map table shows of a map entry and how a typed cell changes
// it. Plain functions of an entry record (as TylMidiMapManager::getEntry
// gives it), so the rules can be read and tested apart from the table.
namespace MidiMapCells
{
    enum Column
    {
        parameterColumn = 1,
        channelColumn,
        controllerColumn,
        minimumColumn,
        maximumColumn,
        reversedColumn,
        latchedColumn,
        lockedColumn
    };

    // "Parameter": the display name; "Channel": "OMNI" or 1..16; "CC": "OFF"
    // or the number; "Min", "Max": the range shown within 0..127. Empty for
    // the check-box columns and any other column.
    juce::String cellText (const ParameterDefinition& entry, int column);

    // A text typed into the Channel, CC, Min or Max cell. "off" in any letter
    // case means -1 (no controller, omni, Min 0, Max = Min); a text holding
    // anything but digits and "-" leaves the entry as it was. Numbers are
    // held to the column's range: channel 0..16, CC -1..127, Min 0..Max,
    // Max Min..127. Other columns change nothing.
    void applyCellEdit (ParameterDefinition& entry, int column, const juce::String& typedText);

    // The flag a check-box column stands for, or nullptr for another column.
    bool* flagOf (ParameterDefinition& entry, int column);

    // The Quick MIDI Learn dialog's text for the entry's parameter.
    juce::String quickLearnText (const ParameterDefinition& entry);
}
