#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

// Texts a VST2 host and the instrument hand each other: program names both
// ways, and a parameter value the user types at the host. The interface names
// no encoding; hosts send UTF-8 today, older ones an 8-bit code page, so
// each is read as what it is, and answers go out as UTF-8. Plain functions;
// any thread.
namespace Vst2HostText
{
    // The most read of one text from a host, in bytes: far beyond any name a
    // host shows, so that a text the host did not end is not read on without
    // bound.
    constexpr std::size_t maxReadBytes = 256;

    // A program name's room at the host, terminating zero included: the 24
    // bytes hosts have always given it (FST and the framework count one more,
    // which a host of the 24 would not have).
    constexpr std::size_t programNameBytes = 24;

    // The host's text up to its terminating zero, at most maxReadBytes of
    // it: UTF-8 where the bytes are well-formed UTF-8, and every other byte
    // read as Latin-1 ("Caf\xE9" is "Café"). A character that the bound cuts
    // short is left out. A null pointer reads as an empty text.
    juce::String read (const char* text);

    // The text as UTF-8 in a buffer of bufferBytes, terminating zero
    // included: up to the first character that does not fit whole, which is
    // left out with everything after it.
    void write (const juce::String& text, char* buffer, std::size_t bufferBytes);
}
