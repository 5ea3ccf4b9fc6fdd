#include "editor/HostGestures.h"

#include "parameters/HostParameters.h"

#include <algorithm>

HostGestures::HostGestures (const juce::Array<juce::AudioProcessorParameter*>& processorParameters)
    : parameters (processorParameters)
{
}

HostGestures::~HostGestures()
{
    endAll();
}

juce::AudioProcessorParameter* HostGestures::parameterAt (int parameterIndex) const
{
    return juce::isPositiveAndBelow (parameterIndex, parameters.size()) ? parameters.getUnchecked (parameterIndex) : nullptr;
}

bool HostGestures::isOpen (int parameterIndex) const
{
    return std::find (openGestures.begin(), openGestures.end(), parameterIndex) != openGestures.end();
}

void HostGestures::begin (int parameterIndex)
{
    auto* parameter = parameterAt (parameterIndex);

    if (parameter == nullptr || isOpen (parameterIndex))
        return;

    openGestures.push_back (parameterIndex);
    parameter->beginChangeGesture();
}

void HostGestures::end (int parameterIndex)
{
    auto open = std::find (openGestures.begin(), openGestures.end(), parameterIndex);

    if (open == openGestures.end())
        return;

    openGestures.erase (open);

    if (auto* parameter = parameterAt (parameterIndex))
        parameter->endChangeGesture();
}

void HostGestures::endAll()
{
    while (! openGestures.empty())
        end (openGestures.back());
}

void HostGestures::setValue (int parameterIndex, float normalisedValue)
{
    auto* parameter = parameterAt (parameterIndex);

    if (parameter == nullptr)
        return;

    if (isOpen (parameterIndex))
        parameter->setValueNotifyingHost (normalisedValue);
    else
        setValueAsOneGesture (*parameter, normalisedValue);
}
