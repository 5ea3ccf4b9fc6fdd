#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The older binary program and bank files (".MRVProgram", ".MRVBank"): a
// program is a fixed record in which each stored parameter is a slot named by
// its old id (see V1ParameterAliases); a bank is 128 records back to back,
// without a header. All numbers little-endian. These converters work on text
// and bytes only; the editor's file commands read and write the files.
constexpr int v1NameBytes = 128;
constexpr int v1DescriptionBytes = 160;
constexpr int v1SlotIdBytes = 16;
constexpr int v1SlotCount = 256;
constexpr int v1SlotBytes = 24;
constexpr int v1ProgramRecordBytes = 6696;
constexpr int v1BankProgramCount = 128;
constexpr int v1BankBytes = v1ProgramRecordBytes * v1BankProgramCount;   // 857,088
constexpr juce::uint32 v1ProgramMagic = 0x4D525632;                       // bytes 32 56 52 4D

// Byte offsets inside a record and inside a slot.
constexpr int v1MagicOffset = 0;
constexpr int v1NameOffset = 8;
constexpr int v1DescriptionOffset = 136;
constexpr int v1SlotsOffset = 296;
constexpr int v1SlotValueOffset = 16;
constexpr int v1SlotNormalisedOffset = 20;

struct V1ParameterSlot
{
    char v1ID[v1SlotIdBytes];       // old parameter id, zero-padded; empty in an unused slot
    juce::int32 value;              // switch 0/1, own units for ranges past 1, else normalised x 127
    float normalisedValue;
};

// The in-memory form of one record; converted to and from the file's bytes
// field by field, never by copying the struct.
struct V1ProgramRecord
{
    juce::uint32 magic;
    juce::uint32 reserved;
    char name[v1NameBytes];
    char description[v1DescriptionBytes];
    V1ParameterSlot slots[v1SlotCount];
    juce::uint8 reservedTail[256];
};

static_assert (sizeof (V1ParameterSlot) == v1SlotBytes, "slot layout");
static_assert (sizeof (V1ProgramRecord) == v1ProgramRecordBytes, "record layout");

void clearV1ProgramRecord (V1ProgramRecord& record);

// A single-program document as one record; an empty block when the text has
// no Program element. Names past 127 UTF-8 bytes are cut at a character
// boundary; slots past the 256th are left out; values that would not be
// applied (negative, NaN, infinite) store no slot, the rest are clamped to 0..1.
juce::MemoryBlock writeV1Program (const juce::String& programXml);

// A bank document as 128 records; Program elements past the 128th are left out.
juce::MemoryBlock writeV1Bank (const juce::String& bankXml);

// A document holding one Program with every table parameter, or null when the
// data is not exactly one record or lacks the magic. Fields are read within
// their sizes whether or not they are terminated; values are clamped to 0..1,
// and NaN or infinite ones leave the parameter at its default.
std::unique_ptr<juce::XmlElement> readV1Program (const juce::MemoryBlock& data, int programID);

// The bank document as text, or "ERROR: SIZE" / "ERROR: ID".
juce::String readV1Bank (const juce::MemoryBlock& data);
