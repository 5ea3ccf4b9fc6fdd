#pragma once

#include "parameters/ParameterTable.h"

#include <juce_core/juce_core.h>

#include <optional>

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

    // A text typed into the Channel, CC, Min or Max cell, read without the
    // spaces around it. The cell's own text (as cellText shows it, in any
    // letter case) changes nothing. "omni" in the Channel cell means omni;
    // "off" in any letter case means -1 (no controller, omni, Min 0, Max =
    // Min); a negative number means the same. A number above the column's
    // range (channel 16, CC, Min and Max 127) or a text holding anything but
    // digits and "-" leaves the entry as it was, and the result says why
    // with the range. Min is held below Max and Max above Min. Other columns
    // change nothing.
    juce::Result applyCellEdit (ParameterDefinition& entry, int column, const juce::String& typedText);

    // A typed number of a cell that takes MIDI numbers (here, and the
    // program table's Program Change): digits, perhaps after "-"; an empty
    // text reads 0. Nothing for a text holding anything else or a number
    // above highest (a long row of digits is read as large, never wrapped).
    std::optional<int> readCellNumber (const juce::String& text, int highest);

    // The flag a check-box column stands for, or nullptr for another column.
    bool* flagOf (ParameterDefinition& entry, int column);

    // The Quick MIDI Learn dialog's text for the entry's parameter.
    juce::String quickLearnText (const ParameterDefinition& entry);
}
