#include "parameters/HostParameters.h"

#include "engine/SwitchValue.h"

bool isSteppedParameter (const ParameterDefinition& row)
{
    const auto& id = row.parameterID;
    return id.startsWithIgnoreCase ("cmb") || id.startsWithIgnoreCase ("btn") || row.maxValue > 1.0f;
}

namespace
{
    // A switch's range: two steps, like any stepped row, but a value in
    // between lands where the switch acts (switchValue), not on the nearer
    // end, so that what the host reads back and what is stored is what plays.
    juce::NormalisableRange<float> switchRange (const ParameterDefinition& row)
    {
        juce::NormalisableRange<float> range (
            row.minValue, row.maxValue,
            [] (float start, float end, float proportion)
            { return start + (end - start) * proportion; },
            [] (float start, float end, float value)
            { return (value - start) / (end - start); },
            [] (float start, float end, float value)
            { return start + (end - start) * switchValue ((value - start) / (end - start)); });

        range.interval = 1.0f;
        return range;
    }
}

std::unique_ptr<juce::AudioProcessorValueTreeState::Parameter> createHostParameter (const ParameterDefinition& row)
{
    using Parameter = juce::AudioProcessorValueTreeState::Parameter;
    using Attributes = juce::AudioProcessorValueTreeStateParameterAttributes;

    if (isSwitchId (row.parameterID.toRawUTF8()))
        return std::make_unique<Parameter> (juce::ParameterID { row.parameterID, 0 }, row.name, switchRange (row),
                                            row.defaultValue, Attributes().withDiscrete (true));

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
