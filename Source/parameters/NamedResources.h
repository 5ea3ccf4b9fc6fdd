#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

// Everything the instrument ships with besides its code (layouts, the factory
// bank, default sub-presets, help pages, images) is compiled in and found by
// lookup name: the file name with "." replaced by "_" and "-" removed.

// The lookup hash: hash * 31 + byte over the name, modulo 2^32, each byte taken
// as a signed 8-bit value on every platform (so byte 0xE9 counts as -23).
constexpr uint32_t namedResourceHash (const char* name) noexcept
{
    uint32_t hash = 0;

    if (name != nullptr)
        for (; *name != 0; ++name)
            hash = hash * 31u + static_cast<uint32_t> (static_cast<int32_t> (static_cast<signed char> (*name)));

    return hash;
}

struct NamedResourceEntry
{
    const char* lookupName;
    uint32_t hash;
    const char* begin;
    const char* end;   // one past the last counted byte; *end is the extra zero byte
};

// Returns the resource whose lookup name has the same hash as the given name,
// and sets dataSizeInBytes to its size; a null pointer and size 0 when there is
// none (also for an empty or null name). Only the hash is compared, so a name
// outside the table with the hash of one inside finds that one.
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes) noexcept;

// The lookup name of a shipped file, as the table's build makes it
// ("ROT_Presets.xml" -> "ROT_Presets_xml", "MRV-II.midimap" -> "MRVII_midimap").
juce::String namedResourceLookupName (const juce::String& fileName);

// The resource shipped as that file (getNamedResource of its lookup name).
const char* getNamedResourceForFile (const juce::String& fileName, int& dataSizeInBytes);

// For listing the table (tests, the manual export).
int getNamedResourceCount() noexcept;
const char* getNamedResourceName (int index) noexcept;

namespace NamedResources
{
    // Defined in the table generated from Source/Resources at build time.
    extern const NamedResourceEntry table[];
    extern const int tableSize;
}
