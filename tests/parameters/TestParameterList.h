#pragma once

#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The 147 parameters built from the table the way the processor builds them
// (stepped rows discrete in their own units, the rest 0..1 in steps of
// 0.001), without a processor and so without its settings folder.
struct TestParameterList
{
    TestParameterList()
    {
        using Parameter = juce::AudioProcessorValueTreeState::Parameter;
        using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

        for (const auto& row : parameterDefinitions)
        {
            const auto& id = row.parameterID;
            const bool stepped = id.startsWithIgnoreCase ("cmb") || id.startsWithIgnoreCase ("btn") || row.maxValue > 1.0f;

            if (stepped)
                owned.push_back (std::make_unique<Parameter> (juce::ParameterID { id, 0 }, row.name,
                                                              juce::NormalisableRange<float> (row.minValue, row.maxValue, 1.0f, 1.0f),
                                                              row.defaultValue, Attributes().withDiscrete (true)));
            else
                owned.push_back (std::make_unique<Parameter> (juce::ParameterID { id, 0 }, row.name,
                                                              juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f),
                                                              row.defaultValue, Attributes()));

            list.add (owned.back().get());
        }
    }

    juce::AudioProcessorParameter& operator[] (const char* parameterID) const
    {
        return *list[findParameterIndex (parameterID)];
    }

    std::vector<std::unique_ptr<juce::AudioProcessorParameter>> owned;
    juce::Array<juce::AudioProcessorParameter*> list;
};
