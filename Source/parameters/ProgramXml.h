#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <string_view>

// The single-program XML documents and how their values reach the live
// parameters. Programs, banks, host state and imported files all pass through
// here, so this is where their values are made safe to apply (their text is
// parsed by StoredFiles, and written in its one text form).
namespace ProgramXml
{
    // Root tag of every program and bank document.
    inline const juce::String rootTag { "MRVII" };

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
