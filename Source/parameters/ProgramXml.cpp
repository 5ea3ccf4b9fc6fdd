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

        // True when the text, after any byte-order mark, XML declaration,
        // processing instructions, comments and white space, declares a
        // document type (or any other "<!" construct) before its root element.
        bool prologDeclaresDocumentType (const juce::String& text)
        {
            auto p = text.getCharPointer();

            if (*p == byteOrderMark)
                ++p;

            for (;;)
            {
                p.incrementToEndOfWhitespace();

                if (*p != '<')
                    return false;

                if (p.compareUpTo (juce::CharPointer_ASCII ("<?"), 2) == 0)
                {
                    const auto end = p.indexOf (juce::CharPointer_ASCII ("?>"));
                    if (end < 0)
                        return false;
                    p += end + 2;
                }
                else if (p.compareUpTo (juce::CharPointer_ASCII ("<!--"), 4) == 0)
                {
                    const auto end = p.indexOf (juce::CharPointer_ASCII ("-->"));
                    if (end < 0)
                        return false;
                    p += end + 3;
                }
                else
                {
                    return p.compareUpTo (juce::CharPointer_ASCII ("<!"), 2) == 0;
                }
            }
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

        if (prologDeclaresDocumentType (text))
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
