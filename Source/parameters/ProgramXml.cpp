#include "parameters/ProgramXml.h"

#include "parameters/ParameterTable.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>

namespace ProgramXml
{
    namespace
    {
        constexpr juce::juce_wchar byteOrderMark = 0xfeff;

        // Constructs that our documents never hold and that the framework's
        // parser mishandles: a document type declaration (it reads the files
        // it names and expands its entities without limit) and a processing
        // instruction inside an element (followed by text, it sends the
        // parser round in an endless loop).
        bool holdsConstructsTheParserMishandles (std::string_view text)
        {
            if (text.find ("<!DOCTYPE") != std::string_view::npos)
                return true;

            // The root element starts at the first "<" that opens neither a
            // processing instruction nor a comment.
            for (auto p = text.find ('<'); p != std::string_view::npos; p = text.find ('<', p + 1))
                if (p + 1 < text.size() && text[p + 1] != '?' && text[p + 1] != '!')
                    return text.find ("<?", p) != std::string_view::npos;

            return false;
        }
    }

    juce::String toText (const juce::XmlElement& document)
    {
        return document.toString (juce::XmlElement::TextFormat());
    }

    std::unique_ptr<juce::XmlElement> parseText (const juce::String& text)
    {
        // The parser walks malformed UTF-8 past the end of its text.
        const auto* bytes = text.toRawUTF8();
        if (! juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes)))
            return {};

        if (holdsConstructsTheParserMishandles (bytes))
            return {};

        // Parsed from the text, never from a file, so the parser has no
        // source to resolve other files against.
        const bool startsWithByteOrderMark = text[0] == byteOrderMark;
        return juce::XmlDocument (startsWithByteOrderMark ? text.substring (1) : text).getDocumentElement();
    }

    std::unique_ptr<juce::XmlElement> parseBytes (const juce::MemoryBlock& content)
    {
        return parseText (juce::String::createStringFromData (content.getData(), (int) content.getSize()));
    }

    std::unique_ptr<juce::XmlElement> parseFile (const juce::File& file)
    {
        juce::MemoryBlock content;

        if (! file.existsAsFile() || ! file.loadFileAsData (content))
            return {};

        return parseBytes (content);
    }

    float narrowToFloat (double value)
    {
        constexpr auto largest = (double) std::numeric_limits<float>::max();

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

        const auto value = narrowToFloat (storedValue);

        if (value < 0.0f)
            return std::nullopt;

        return juce::jmin (value, 1.0f);
    }

    std::optional<float> readValueToApply (const juce::XmlElement& element)
    {
        return valueToApply (element.getDoubleAttribute ("Value", 0.0));
    }

    juce::String parameterIdOf (const juce::AudioProcessorParameter& parameter)
    {
        const auto index = parameter.getParameterIndex();
        return juce::isPositiveAndBelow (index, numParameters) ? parameterDefinitions[index].parameterID
                                                               : juce::String();
    }

    int findParameterRow (const juce::String& parameterID)
    {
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

        return toText (root);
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

                if (const auto value = readValueToApply (*element))
                    setAndNotify (*parameter, *value);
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
