#include "parameters/HostParameters.h"

#include "engine/ChoiceValue.h"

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

    // A choice's range: whole steps, but a value in between lands on the
    // step that plays (choiceStep, the step below), not on the nearer one,
    // so that what the host reads back, what is stored and the text the host
    // shows for any value are what plays. The step is taken from the 0..1
    // value itself, as the engine takes it.
    juce::NormalisableRange<float> choiceRange (const ParameterDefinition& row, ChoiceSteps steps)
    {
        juce::NormalisableRange<float> range (
            row.minValue, row.maxValue,
            [steps] (float start, float, float proportion)
            { return start + (float) choiceStep (proportion, steps); },
            [] (float start, float end, float value)
            { return (value - start) / (end - start); },
            [steps] (float start, float end, float value)
            { return start + (float) choiceStep ((value - start) / (end - start), steps); });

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

    if (const auto steps = choiceStepsOf (row.parameterID.toRawUTF8(), row.minValue, row.maxValue); steps.count > 0.0f)
        return std::make_unique<Parameter> (juce::ParameterID { row.parameterID, 0 }, row.name, choiceRange (row, steps),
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
