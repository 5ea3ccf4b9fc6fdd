#include "ui/LayoutChecks.h"

namespace
{
bool startsWithInteger (const juce::String& text)
{
    auto trimmed = text.trimStart();

    if (trimmed.startsWithChar ('+') || trimmed.startsWithChar ('-'))
        trimmed = trimmed.substring (1);

    return juce::CharacterFunctions::isDigit (trimmed[0]);
}

bool startsWithNumber (const juce::String& text)
{
    auto trimmed = text.trimStart();

    if (trimmed.startsWithChar ('+') || trimmed.startsWithChar ('-'))
        trimmed = trimmed.substring (1);

    if (trimmed.startsWithChar ('.'))
        trimmed = trimmed.substring (1);

    return juce::CharacterFunctions::isDigit (trimmed[0]);
}

bool hasHexDigit (const juce::String& text)
{
    return text.containsAnyOf ("0123456789abcdefABCDEF");
}

template <typename Test>
void checkAttributes (juce::StringArray& errors, const LayoutParameter& p, const juce::XmlElement& element,
                      std::initializer_list<const char*> attributeNames, Test&& isValid, const char* kind)
{
    for (auto* name : attributeNames)
    {
        if (! element.hasAttribute (name))
            continue;

        auto text = element.getStringAttribute (name);

        if (! isValid (text))
            appendLayoutError (errors, p, juce::String (name) + " \"" + text + "\" is not " + kind);
    }
}

juce::String numberText (double value)
{
    return juce::String (value, 6, false).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}
}

void appendLayoutError (juce::StringArray& errors, const LayoutParameter& p, const juce::String& message)
{
    errors.add (p.type + " \"" + p.id + "\": " + message);
}

void checkIntegerAttributes (juce::StringArray& errors, const LayoutParameter& p, const juce::XmlElement& element,
                             std::initializer_list<const char*> attributeNames)
{
    checkAttributes (errors, p, element, attributeNames, startsWithInteger, "an integer");
}

void checkNumberAttributes (juce::StringArray& errors, const LayoutParameter& p, const juce::XmlElement& element,
                            std::initializer_list<const char*> attributeNames)
{
    checkAttributes (errors, p, element, attributeNames, startsWithNumber, "a number");
}

void checkColourAttributes (juce::StringArray& errors, const LayoutParameter& p, const juce::XmlElement& element,
                            std::initializer_list<const char*> attributeNames)
{
    checkAttributes (errors, p, element, attributeNames, hasHexDigit, "a colour");
}

bool checkLayoutSize (juce::StringArray& errors, const LayoutParameter& p)
{
    if (p.bounds.getWidth() > 0 && p.bounds.getHeight() > 0)
        return true;

    appendLayoutError (errors, p, "size " + juce::String (p.bounds.getWidth()) + " x " + juce::String (p.bounds.getHeight())
                                   + " is empty");
    return false;
}

LayoutParameter checkLayoutRange (juce::StringArray& errors, const LayoutParameter& p)
{
    auto usable = p;

    if (! (p.minimum < p.maximum))
    {
        appendLayoutError (errors, p, "Min " + numberText (p.minimum) + " is not below Max " + numberText (p.maximum)
                                       + "; using " + numberText (p.minimum) + ".." + numberText (p.minimum + 1.0));
        usable.maximum = p.minimum + 1.0;
    }
    else if (p.defaultValue < p.minimum || p.defaultValue > p.maximum)
    {
        appendLayoutError (errors, p, "Default " + numberText (p.defaultValue) + " is outside Min..Max ("
                                       + numberText (p.minimum) + ".." + numberText (p.maximum) + ")");
    }

    usable.defaultValue = juce::jlimit (usable.minimum, usable.maximum, p.defaultValue);
    return usable;
}

int checkLayoutLimits (juce::StringArray& errors, const LayoutParameter& p, const char* attributeName,
                       int value, int lowest, int highest)
{
    if (value >= lowest && value <= highest)
        return value;

    appendLayoutError (errors, p, juce::String (attributeName) + " " + juce::String (value) + " is outside "
                                   + juce::String (lowest) + ".." + juce::String (highest));
    return juce::jlimit (lowest, highest, value);
}
