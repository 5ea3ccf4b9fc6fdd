#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// How stored files (MIDI maps, sub-presets) are read and written. Their
// content is outside input: it may come from another machine, the online
// service or a damaged disk.
namespace StoredFiles
{
    // Writes the bytes as the target's new content through a hidden temporary
    // file beside it, which replaces the target only once it was written in
    // full. False when the target is a folder, the write fails or the
    // replacement fails; the target is then unchanged. The parent folder must exist.
    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    // UTF-8 without byte-order mark; every lone "\n" becomes "\r\n", while
    // "\r\n" and a lone "\r" stay as they are.
    bool replaceWithText (const juce::File& target, const juce::String& text);

    // The document element of an XML text, or nullptr when the text is not
    // XML or holds what the framework's parser cannot take safely: a document
    // type declaration (its entities expand recursively and may name other
    // files), a processing instruction after the document element has begun
    // (the parser loops forever when text follows it), or elements nested
    // deeper than maximumXmlDepth (the parser recurses once per level).
    std::unique_ptr<juce::XmlElement> parseXml (const juce::String& text);

    // The same for a file's content, read as text first so that it is
    // checked as UTF-8 (and read as 8-bit text otherwise) before it is parsed:
    // the framework's own file parser walks unchecked bytes and can read past
    // the end of a file holding broken UTF-8 sequences.
    std::unique_ptr<juce::XmlElement> parseXmlFile (const juce::File& file);

    // Far deeper than any file of ours (at most four levels), far shallower
    // than what exhausts a thread's stack.
    constexpr int maximumXmlDepth = 64;
}
