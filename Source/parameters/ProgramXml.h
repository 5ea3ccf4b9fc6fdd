#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>

// The single-program XML documents and how their values reach the live
// parameters. Programs, banks, host state and imported files all pass through
// here, so this is also where text from outside is parsed and its values made
// safe to apply.
namespace ProgramXml
{
    // Root tag of every program and bank document.
    inline const juce::String rootTag { "MRVII" };

    // The one text form of every program and bank document, on disk and as a
    // string: declaration line, empty line, two spaces of indentation per
    // level, attributes wrapped once a line's attributes pass 60 characters,
    // CR LF after every line.
    juce::String toText (const juce::XmlElement& document);

    // Parses text that may come from anywhere (bank files, imports, host
    // state). Refused, as the framework's parser mishandles them and our
    // files never hold them: malformed UTF-8 (read past the end of the text),
    // a document type declaration (the files it names are read and its
    // entities expanded without limit) and a processing instruction inside an
    // element (an endless loop when text follows it). Null when the text is
    // not such a document.
    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text);

    // The same for a file's whole content (UTF-8, or UTF-16 with a byte-order
    // mark); null when it cannot be read.
    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file);
    std::unique_ptr<juce::XmlElement> parseBytes (const juce::MemoryBlock& content);

    // Reads a stored Value attribute (a missing one reads 0) for applying it:
    // nothing when the parameter must be left alone (a negative value, which
    // means "no numeric value", or NaN/infinity), otherwise the value as a
    // float clamped to 0..1.
    std::optional<float> readValueToApply (const juce::XmlElement& element);

    // The same rule for a value already read.
    std::optional<float> valueToApply (double storedValue);

    // A double narrowed to float without undefined behaviour for magnitudes
    // beyond the float range (they become infinities).
    float narrowToFloat (double value);

    // The state form: one Parameter element per live parameter, in index
    // order, with its current 0..1 value.
    juce::String buildStateXml (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                const juce::String& programName,
                                int programIndex);

    using LockPredicate = std::function<bool (const juce::String& parameterID)>;

    // For each live parameter in index order, every child of the program
    // element whose ID names it sets the parameter (and notifies listeners),
    // so a repeated ID leaves the later value. Values pass readValueToApply;
    // locked parameters are skipped when a predicate is given.
    void applyParameterElements (const juce::XmlElement& programElement,
                                 const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                 const LockPredicate& isLocked = {});

    // The Program child of a parsed document, or nullptr when the text is not
    // a program (wrong root tag or no Program child; both compared ignoring case).
    const juce::XmlElement* findProgramElement (const juce::XmlElement& document);

    // Sets the parameter's value and tells its listeners (host and processor),
    // without a change gesture.
    void setAndNotify (juce::AudioProcessorParameter& parameter, float normalisedValue);

    // The table id of a live parameter (by its index), empty for one outside the table.
    juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter);

    // The table row of a parameter id (exact match), or -1: the same answer as
    // findParameterIndex from a hash table, for loading whole banks quickly.
    int findParameterRow (const juce::String& parameterID);
    int findParameterRow (std::string_view parameterIdUtf8);
}
