#include "parameters/HostParameters.h"

bool isSteppedParameter (const ParameterDefinition& row)
{
    const auto& id = row.parameterID;
    return id.startsWithIgnoreCase ("cmb") || id.startsWithIgnoreCase ("btn") || row.maxValue > 1.0f;
}

std::unique_ptr<juce::AudioProcessorValueTreeState::Parameter> createHostParameter (const ParameterDefinition& row)
{
    using Parameter = juce::AudioProcessorValueTreeState::Parameter;
    using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

    if (isSteppedParameter (row))
        return std::make_unique<Parameter> (juce::ParameterID { row.parameterID, 0 }, row.name,
                                            juce::NormalisableRange<float> (row.minValue, row.maxValue, 1.0f, 1.0f),
                                            row.defaultValue, Attributes().withDiscrete (true));

    return std::make_unique<Parameter> (juce::ParameterID { row.parameterID, 0 }, row.name,
                                        juce::NormalisableRange<float> (0.0f, 1.0f, 0.001f, 1.0f),
                                        row.defaultValue, Attributes());
}

void setValueAsOneGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
