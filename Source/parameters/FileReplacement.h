#pragma once

#include <juce_core/juce_core.h>

// Stored files are never rewritten in place: the new content goes to a
// temporary file beside the target, which replaces the target (one rename)
// only once every byte is on disk. A failed write leaves the previous file as
// it was and is reported by the result.
namespace FileReplacement
{
    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    bool replaceWithText (const juce::File& target, const juce::String& text);

    // Written in the one text form of our XML files (see ProgramXml::toText).
    bool replaceWithXml (const juce::File& target, const juce::XmlElement& document);

    // The same, but leaves a target that already holds exactly these bytes
    // alone: reading is cheap next to writing and syncing a file.
    bool replaceWithDataIfDifferent (const juce::File& target, const void* data, size_t numBytes);

    // False, with the target untouched, when the source cannot be read.
    bool replaceWithCopyOf (const juce::File& target, const juce::File& source);
}
