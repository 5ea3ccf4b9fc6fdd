#pragma once

#include "parameters/ParameterTable.h"

// One stored program. A value type: copied whole, Strings shared by reference
// count. In each stored parameter only parameterID, defaultValue (the stored
// 0..1 value) and valueString mean anything; the other fields keep the values
// of a fresh record.
struct ProgramEntry
{
    int programID = 0;
    juce::String name;
    juce::String description;
    bool favorite = false;
    int programChange = 0;      // MIDI program change 0..127 that selects it, -1 none
    juce::Array<ParameterDefinition> parameters;
};

// A program naming the same parameter twice keeps the later entry, at the end
// of the list: what is left is every id's last occurrence, in the order of
// those occurrences.
void removeRepeatedParameters (ProgramEntry& entry);

// Ascending by program ID; programs sharing an ID keep their order.
void sortProgramsById (juce::Array<ProgramEntry>& programs);

// A program's name as it is stored, wherever it comes from (the editor, a
// host renaming the program, an imported or downloaded file, an older bank):
// one line of characters an XML document may hold. A character XML 1.0
// forbids (a control character such as a host may hand over) is dropped, so
// that the bank and its exports stay readable by any XML reader; a tab or a
// line break, which a one-line name cannot show, becomes a space.
juce::String storedProgramName (const juce::String& name);
