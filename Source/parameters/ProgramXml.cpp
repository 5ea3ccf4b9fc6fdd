#include "parameters/ProgramXml.h"

#include "parameters/ParameterTable.h"

namespace ProgramXml
{
    namespace
    {
        juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter)
        {
            const auto index = parameter.getParameterIndex();
            return juce::isPositiveAndBelow (index, numParameters) ? parameterDefinitions[index].parameterID
                                                                   : juce::String();
        }
    }

    juce::String buildStateXml (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                const juce::String& programName,
                                int programIndex)
    {
        juce::XmlElement root (rootTag);
        auto* program = root.createNewChildElement ("Program");
        program->setAttribute ("ID", 0);
        program->setAttribute ("Name", programName);
        program->setAttribute ("Description", juce::String());
        program->setAttribute ("Favorite", "0");
        program->setAttribute ("ProgramChange", -1);
        program->setAttribute ("ProgramIndex", programIndex);

        for (auto* parameter : parameters)
        {
            auto* element = program->createNewChildElement ("Parameter");
            element->setAttribute ("ID", parameterIdOf (*parameter));
            element->setAttribute ("Value", (double) parameter->getValue());
        }

        return root.toString();
    }

    void applyParameterElements (const juce::XmlElement& programElement,
                                 const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                 const LockPredicate& isLocked)
    {
        for (auto* parameter : parameters)
        {
            const auto id = parameterIdOf (*parameter);

            if (id.isEmpty())
                continue;

            for (auto* element : programElement.getChildIterator())
            {
                if (element->getStringAttribute ("ID") != id)
                    continue;

                if (isLocked && isLocked (id))
                    continue;

                const auto value = (float) element->getDoubleAttribute ("Value", 0.0);

                if (value >= 0.0f)
                    setAndNotify (*parameter, value);
            }
        }
    }

    const juce::XmlElement* findProgramElement (const juce::XmlElement& document)
    {
        if (! document.getTagName().equalsIgnoreCase (rootTag))
            return nullptr;

        for (auto* child : document.getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("Program"))
                return child;

        return nullptr;
    }

    void setAndNotify (juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        parameter.setValue (normalisedValue);
        parameter.sendValueChangedMessageToListeners (normalisedValue);
    }
}
