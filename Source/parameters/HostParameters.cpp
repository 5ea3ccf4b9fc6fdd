#include "parameters/HostParameters.h"

#include "engine/ChoiceValue.h"
#include "engine/RotarySwitchValue.h"
#include "engine/effects/Limiter.h"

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

    // A continuous row's range: 0..1 without a grid. The parameter keeps the
    // value as continuousValue has it, the value that plays, so that the
    // host reads back and stores what it sent, to the last bit.
    juce::NormalisableRange<float> continuousRange()
    {
        return { 0.0f, 1.0f,
                 [] (float, float, float proportion)
                 { return proportion; },
                 [] (float, float, float value)
                 { return value; },
                 [] (float, float, float value)
                 { return continuousValue (value); } };
    }

    // A continuous row's text, as hosts have always shown it: three decimals.
    juce::String continuousText (float value, int maximumLength)
    {
        constexpr int decimals = 3;
        const juce::String text (value, decimals);
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    // The speed switch's text is the speed its value plays (a host lane at
    // 0.2497 plays slow, at 0.2503 stop); typed, a speed's name sets its
    // position and a number sets itself.
    const char* speedName (RotarySwitchSpeed speed)
    {
        switch (speed)
        {
            case RotarySwitchSpeed::slow: return "Slow";
            case RotarySwitchSpeed::fast: return "Fast";
            case RotarySwitchSpeed::stop: break;
        }

        return "Stop";
    }

    juce::String rotarySwitchText (float value, int maximumLength)
    {
        const juce::String text (speedName (rotarySwitchSpeed (value)));
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    float rotarySwitchValueForText (const juce::String& text)
    {
        for (const auto speed : { RotarySwitchSpeed::slow, RotarySwitchSpeed::stop, RotarySwitchSpeed::fast })
            if (text.trim().equalsIgnoreCase (speedName (speed)))
                return rotarySwitchPosition (speed);

        return text.getFloatValue();
    }

    static_assert (limiterRatioNames.size() == limiterRatioHighestStep + 1, "one name for each ratio step");

    // The limiter's ratio shows its name, as the window does ("12:1" also for
    // the range's top, which plays it); typed, a name or a step number.
    juce::String limiterRatioText (float step, int maximumLength)
    {
        const auto index = (size_t) juce::jlimit (0, limiterRatioHighestStep, (int) step);
        const juce::String text (limiterRatioNames[index]);
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    float limiterRatioStepForText (const juce::String& text)
    {
        for (size_t i = 0; i < limiterRatioNames.size(); ++i)
            if (text.trim() == limiterRatioNames[i])
                return (float) i;

        return text.getFloatValue();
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
    {
        auto attributes = Attributes().withDiscrete (true);

        if (row.parameterID == "cmb_LimiterRatio")
            attributes = attributes.withStringFromValueFunction (limiterRatioText).withValueFromStringFunction (limiterRatioStepForText);

        return std::make_unique<Parameter> (juce::ParameterID { row.parameterID, 0 }, row.name, choiceRange (row, steps),
                                            row.defaultValue, attributes);
    }

    auto attributes = Attributes().withStringFromValueFunction (continuousText);

    if (row.parameterID == "sld_RotarySwitch")
        attributes = attributes.withStringFromValueFunction (rotarySwitchText).withValueFromStringFunction (rotarySwitchValueForText);

    return std::make_unique<Parameter> (juce::ParameterID { row.parameterID, 0 }, row.name, continuousRange(),
                                        row.defaultValue, attributes);
}

void setValueAsOneGesture (juce::AudioProcessorParameter& parameter, float normalisedValue)
{
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
}
