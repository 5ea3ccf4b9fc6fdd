/*
 * Cleans the stored form of programs: it drops repeated parameter ids from a program, orders a
 * list of programs by ID, and turns any name into one line that XML can hold.
 */
#include "parameters/ProgramEntry.h"

#include "parameters/ProgramXml.h"
#include "parameters/StoredFiles.h"

#include <algorithm>
#include <bitset>
#include <unordered_set>

void removeRepeatedParameters (ProgramEntry& entry)
{
    auto& stored = entry.parameters;
    std::bitset<numParameters> seenRows;
    std::unordered_set<juce::String> seenOthers;   // ids outside the table, rare
    juce::Array<bool> keep;
    keep.insertMultiple (0, true, stored.size());
    bool anyRepeated = false;

    // Walking from the back makes the first sighting of an id its last occurrence, so only earlier
    // copies are marked. For ids A, B, A, index 2 marks A, index 1 marks B, and index 0 finds A
    // already seen, leaving B, A. Table ids are tracked by row in the bitset, and other ids in the
    // hash set.
    for (int i = stored.size(); --i >= 0;)
    {
        const auto& id = stored.getReference (i).parameterID;
        const auto row = ProgramXml::findParameterRow (id);
        const bool repeated = row >= 0 ? seenRows.test ((size_t) row) : ! seenOthers.insert (id).second;

        if (row >= 0)
            seenRows.set ((size_t) row);

        if (repeated)
        {
            keep.set (i, false);
            anyRepeated = true;
        }
    }

    // With nothing repeated, the array is left as it is and no copy is built.
    if (! anyRepeated)
        return;

    juce::Array<ParameterDefinition> kept;
    for (int i = 0; i < stored.size(); ++i)
        if (keep[i])
            kept.add (stored.getReference (i));

    stored.swapWith (kept);
}

void sortProgramsById (juce::Array<ProgramEntry>& programs)
{
    std::stable_sort (programs.begin(), programs.end(),
                      [] (const ProgramEntry& a, const ProgramEntry& b) { return a.programID < b.programID; });
}

juce::String storedProgramName (const juce::String& name)
{
    const auto kept = StoredFiles::keepToXmlCharacters (name);

    if (! kept.containsAnyOf ("\t\r\n"))
        return kept;

    // Each tab, CR or LF becomes one space, so "\r\n" becomes two spaces.
    return kept.replaceCharacters ("\t\r\n", "   ");
}
