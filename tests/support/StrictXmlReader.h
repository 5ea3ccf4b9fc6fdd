#pragma once

#include <juce_core/juce_core.h>

#include <expat.h>

// Reads a document as the strict XML 1.0 readers of other programs do
// (expat, which many of them use): our own parser is lenient where they are
// not (it takes character references to characters XML forbids, for one), so
// what we write must also pass here to be of use to them.
namespace strictXml
{
    // True when the bytes are a well-formed document; otherwise error says
    // why and where, in the reader's words.
    inline bool isWellFormed (const void* data, size_t numBytes, juce::String* error = nullptr)
    {
        auto* parser = XML_ParserCreate (nullptr);

        if (parser == nullptr)
            return false;

        const bool wellFormed = numBytes <= (size_t) std::numeric_limits<int>::max()
                                && XML_Parse (parser, static_cast<const char*> (data), (int) numBytes, XML_TRUE) == XML_STATUS_OK;

        if (! wellFormed && error != nullptr)
            *error = juce::String (XML_ErrorString (XML_GetErrorCode (parser))) + " (line "
                     + juce::String ((juce::int64) XML_GetCurrentLineNumber (parser)) + ", column "
                     + juce::String ((juce::int64) XML_GetCurrentColumnNumber (parser)) + ")";

        XML_ParserFree (parser);
        return wellFormed;
    }

    inline bool isWellFormed (const juce::String& text, juce::String* error = nullptr)
    {
        return isWellFormed (text.toRawUTF8(), text.getNumBytesAsUTF8(), error);
    }

    inline bool isWellFormedFile (const juce::File& file, juce::String* error = nullptr)
    {
        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes))
        {
            if (error != nullptr)
                *error = "could not be read";

            return false;
        }

        return isWellFormed (bytes.getData(), bytes.getSize(), error);
    }
}
