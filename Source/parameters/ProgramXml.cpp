/*
 * Turns stored parameter values into values for the live parameters, and maps parameter ids to
 * their table rows. It writes the live state as a one-program document and applies a parsed
 * program's children to the live parameters. Loading goes through findProgramElement on the parsed
 * document, then applyParameterElements. That step finds each parameter's id with parameterIdOf,
 * filters each value through readValueToApply, and sets it with setAndNotify. Every value that
 * reaches a parameter passes valueToApply: it must be finite and not negative, and it is clamped
 * to 1.
 */
#include "parameters/ProgramXml.h"

#include "parameters/ParameterTable.h"
#include "parameters/StoredFiles.h"

#include <cmath>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace ProgramXml
{
    float narrowToFloat (double value)
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();

        // The range is checked before the cast because casting an out-of-range double to float is
        // undefined. For example, 1e40 becomes +infinity.
        if (value > largest)
            return std::numeric_limits<float>::infinity();

        if (value < -largest)
            return -std::numeric_limits<float>::infinity();

        return (float) value;
    }

    std::optional<float> valueToApply (double storedValue)
    {
        if (! std::isfinite (storedValue))
            return std::nullopt;

        // The input is finite here, but a double beyond the float range still becomes an infinity.
        // +infinity then clamps to 1, and -infinity is rejected. For example, 1.5 gives 1.0 and
        // -0.2 gives nothing.
        const auto value = narrowToFloat (storedValue);

        if (value < 0.0f)
            return std::nullopt;

        return juce::jmin (value, 1.0f);
    }

    std::optional<float> readValueToApply (const juce::XmlElement& element)
    {
        // An element without a Value attribute therefore sets its parameter to 0 rather than
        // leaving it alone.
        return valueToApply (element.getDoubleAttribute ("Value", 0.0));
    }

    juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter)
    {
        const auto index = parameter.getParameterIndex();
        // An index outside the table, such as a parameter not added to a processor, gives an empty
        // id, which applyParameterElements skips.
        return juce::isPositiveAndBelow (index, numParameters) ? parameterDefinitions[index].parameterID
                                                               : juce::String();
    }

    int findParameterRow (const juce::String& parameterID)
    {
        // The view points into the String's own buffer, so it stays valid for the length of this
        // call.
        return findParameterRow (std::string_view (parameterID.toRawUTF8()));
    }

    int findParameterRow (std::string_view parameterIdUtf8)
    {
        // Keyed by the table's own UTF-8 text, which lives as long as the program.
        static const auto rows = []
        {
            std::unordered_map<std::string_view, int> table;
            for (int row = 0; row < numParameters; ++row)
                table.emplace (parameterDefinitions[row].parameterID.toRawUTF8(), row);
            return table;
        }();

        const auto found = rows.find (parameterIdUtf8);
        return found != rows.end() ? found->second : -1;
    }

    juce::String buildStateXml (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                const juce::String& programName,
                                int programIndex)
    {
        juce::XmlElement root (rootTag);
        auto* program = root.createNewChildElement ("Program");
        // The ID, Description, Favorite and ProgramChange attributes are fixed; only Name and
        // ProgramIndex carry the caller's data.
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
            // A parameter outside the table is still written, with an empty ID attribute.
            element->setAttribute ("Value", (double) parameter->getValue());
        }

        return StoredFiles::toXmlText (root);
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

            // Every child is scanned for every parameter, and children match by their ID attribute
            // alone, whatever their tag. Matches are applied in document order, so the last one
            // wins.
            for (auto* element : programElement.getChildIterator())
            {
                if (element->getStringAttribute ("ID") != id)
                    continue;

                // The lock is asked once per matching element, not once per parameter.
                if (isLocked && isLocked (id))
                    continue;

                if (const auto value = readValueToApply (*element))
                    setAndNotify (*parameter, *value);
            }
        }
    }

    const juce::XmlElement* findProgramElement (const juce::XmlElement& document)
    {
        if (! document.getTagName().equalsIgnoreCase (rootTag))
            return nullptr;

        // Only the first Program child counts; any later one is ignored.
        for (auto* child : document.getChildIterator())
            if (child->getTagName().equalsIgnoreCase ("Program"))
                return child;

        return nullptr;
    }

    void setAndNotify (juce::AudioProcessorParameter& parameter, float normalisedValue)
    {
        parameter.setValue (normalisedValue);
        // Listeners are told directly, with no begin or end change gesture around the change.
        parameter.sendValueChangedMessageToListeners (normalisedValue);
    }
}
