#pragma once

#include "parameters/ProgramEntry.h"

#include <optional>

// Reads a bank file that is already in the form the bank writes (which it is
// after every load), without building an XML document: the general parser
// spends most of a load on a hundred programs' fifteen thousand elements.
//
// The result is trusted only when writing the entries back gives exactly the
// file's bytes: then the entries are what the general reader would have made
// of the file. Anything else (another layout, comments, repeated parameters
// or ones outside the table, unsorted IDs, another root, no program at all)
// gives nothing, and the caller uses the general reader.
namespace BankTextReader
{
    std::optional<juce::Array<ProgramEntry>> readNormalised (const juce::MemoryBlock& content,
                                                            const juce::String& rootTag);
}
