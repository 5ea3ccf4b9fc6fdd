#pragma once

#include "parameters/ProgramEntry.h"

#include <unordered_map>

// Writes a program list as the bank file's text directly, byte for byte what
// building the bank document and writing it with StoredFiles::toXmlText (the
// framework's writer in its default text format) gives, without building the
// document: a bank of a hundred programs is some fifteen thousand elements,
// and every load writes the bank again.
namespace BankTextWriter
{
    enum class ParameterNames { leaveOut, include };

    // With ParameterNames::include each Parameter element also carries the
    // stored record's name after its ID (the form converted older programs take).
    juce::MemoryBlock write (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs,
                             ParameterNames names = ParameterNames::leaveOut);

    // True when write would give exactly these bytes; compares as it goes
    // and stops at the first difference.
    bool writesExactly (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs,
                        const juce::MemoryBlock& content);

    // How many bytes at the start of content are what write would give.
    size_t matchingLength (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs,
                           const juce::MemoryBlock& content);

    // The writer's double form of a float widened to double ("0.5", "1.0",
    // "0.7800000309944153"), as juce::XmlElement::setAttribute writes it;
    // "nan" for NaN, which a stored file may hold.
    juce::String valueText (float value);

    // The same, remembered: formatting a double goes through the standard
    // stream and costs about a microsecond, and a bank holds few distinct values.
    class ValueTextCache
    {
    public:
        const juce::String& textOf (float value);

    private:
        std::unordered_map<juce::uint32, juce::String> texts;
    };
}
