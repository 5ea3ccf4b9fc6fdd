#include "parameters/ParameterTable.h"

namespace
{
    ParameterDefinition definitionOf (const ParameterTableRow& values)
    {
        ParameterDefinition definition;
        definition.parameterID = values.id;
        definition.name = values.name;
        definition.defaultValue = values.defaultValue;
        definition.minValue = values.minValue;
        definition.maxValue = values.maxValue;
        definition.defaultCC = values.defaultCC;
        return definition;
    }
}

const ParameterDefinition parameterDefinitions[numParameters] =
{
#define MRV_PARAMETER_DEFINITION(id, name, defaultValue, minValue, maxValue, defaultCC) definitionOf (tableRow (ParameterRow::id)),
    MRV_PARAMETER_ROWS (MRV_PARAMETER_DEFINITION)
#undef MRV_PARAMETER_DEFINITION
};

int findParameterIndex (const juce::String& parameterID)
{
    for (int i = 0; i < numParameters; ++i)
        if (parameterDefinitions[i].parameterID == parameterID)
            return i;

    return -1;
}

namespace
{
    const ParameterDefinition& rowOrFreshRecord (const juce::String& parameterID)
    {
        static const ParameterDefinition freshRecord;
        const auto index = findParameterIndex (parameterID);
        return index >= 0 ? parameterDefinitions[index] : freshRecord;
    }
}

float normaliseParameterValue (const juce::String& parameterID, float value)
{
    const auto& row = rowOrFreshRecord (parameterID);
    const float range = row.maxValue - row.minValue;
    return (value - row.minValue) / range;
}

float denormaliseParameterValue (const juce::String& parameterID, float normalisedValue)
{
    const auto& row = rowOrFreshRecord (parameterID);
    const float range = row.maxValue - row.minValue;
    return row.minValue + range * normalisedValue;
}
