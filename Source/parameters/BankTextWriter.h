#pragma once

#include "parameters/ProgramEntry.h"

// Writes a program list as the bank file's text directly, byte for byte what
// building the bank document and writing it with juce::XmlElement::writeTo
// (default text format) gives, without building the document: a bank of a
// hundred programs is some fifteen thousand elements, and every load writes
// the bank again.
namespace BankTextWriter
{
    juce::MemoryBlock write (const juce::String& rootTag, const juce::Array<ProgramEntry>& programs);

    // The writer's double form of a float widened to double ("0.5", "1.0",
    // "0.7800000309944153"), as juce::XmlElement::setAttribute writes it.
    juce::String valueText (float value);
}
