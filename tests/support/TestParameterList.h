#pragma once

#include "parameters/HostParameters.h"
#include "parameters/ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// The 147 parameters built as the processor builds them (createHostParameter),
// without a processor and so without its settings folder.
struct TestParameterList
{
    TestParameterList()
    {
        for (const auto& row : parameterDefinitions)
        {
            owned.push_back (createHostParameter (row));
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
