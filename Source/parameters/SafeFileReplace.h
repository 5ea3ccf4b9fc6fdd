#pragma once

#include <juce_core/juce_core.h>

// Stored files (MIDI maps, sub-presets) are never rewritten in place: the new
// content goes to a hidden temporary file beside the target, which replaces the
// target only once it was written completely. A failed write leaves whatever
// was there before untouched.
namespace SafeFileReplace
{
    // Writes the bytes as the target's new content. False when the target is a
    // folder, the temporary file cannot be written in full, or the replacement
    // fails; the target is then unchanged. The parent folder must exist.
    bool replaceWithData (const juce::File& target, const void* data, size_t numBytes);

    // UTF-8 without byte-order mark; every lone "\n" becomes "\r\n", while
    // "\r\n" and a lone "\r" stay as they are.
    bool replaceWithText (const juce::File& target, const juce::String& text);
}
