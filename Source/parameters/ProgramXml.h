#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

// The single-program XML documents and how their values reach the live
// parameters. Programs, host state and imported files all pass through here.
namespace ProgramXml
{
    // Root tag of every program and bank document.
    inline const juce::String rootTag { "MRVII" };

    // The state form: one Parameter element per live parameter, in index
    // order, with its current 0..1 value.
    juce::String buildStateXml (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                const juce::String& programName,
                                int programIndex);

    using LockPredicate = std::function<bool (const juce::String& parameterID)>;

    // For each live parameter in index order, every child of the program
    // element whose ID names it sets the parameter (and notifies listeners),
    // so a repeated ID leaves the later value. A negative Value means "no
    // numeric value" and is skipped; locked parameters are skipped when a
    // predicate is given.
    void applyParameterElements (const juce::XmlElement& programElement,
                                 const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                 const LockPredicate& isLocked = {});

    // The Program child of a parsed document, or nullptr when the text is not
    // a program (wrong root tag or no Program child; both compared ignoring case).
    const juce::XmlElement* findProgramElement (const juce::XmlElement& document);

    // Sets the parameter's value and tells its listeners (host and processor),
    // without a change gesture.
    void setAndNotify (juce::AudioProcessorParameter& parameter, float normalisedValue);
}
