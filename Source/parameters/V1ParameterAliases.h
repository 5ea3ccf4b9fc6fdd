#pragma once

#include <juce_core/juce_core.h>

// The older binary program format names each stored parameter by an old id
// (up to 15 characters). This table translates between those ids and today's
// parameter ids; 21 newer parameters have no old id.
struct V1ParameterAlias
{
    juce::String v1ID;
    juce::String v1Name;        // the old display name; kept for reference only
    juce::String parameterID;
};

constexpr int numV1ParameterAliases = 126;

extern const V1ParameterAlias v1ParameterAliases[numV1ParameterAliases];

// Index of the alias whose parameterID equals the given id, or -1.
int findV1AliasForParameter (const juce::String& parameterID);
