/*
 * Checks one layout attribute's text against its kind and returns a message for the error list, or
 * an empty string when there is nothing to report. The integer and number checks look only at the
 * start of the trimmed text, so "3px" passes. A colour needs eight hexadecimal digits wherever
 * they stand in the text, and an empty colour passes.
 */
#include "ui/LayoutAttributeChecks.h"

namespace
{
// An optional sign, then a digit (or, for numbers, a point and a digit).
bool startsWithNumber (const juce::String& text, bool allowPoint)
{
    // Example: " -.5" trims to "-.5"; the sign is skipped and, for a number, so is the point,
    // leaving the digit '5'. For a whole number the '.' stays and the check fails.
    auto t = text.trimStart().getCharPointer();

    if (*t == '-' || *t == '+')
        ++t;

    if (allowPoint && *t == '.')
        ++t;

    return juce::CharacterFunctions::isDigit (*t);
}

int countHexDigits (const juce::String& text)
{
    int digits = 0;

    for (auto c : text)
        if (juce::CharacterFunctions::getHexDigitValue (c) >= 0)
            ++digits;

    return digits;
}
}

juce::String findLayoutAttributeFault (const juce::XmlElement& element, const LayoutAttributeCheck& check)
{
    if (! element.hasAttribute (check.name))
        return {};

    auto text = element.getStringAttribute (check.name);
    auto quoted = juce::String (check.name) + " \"" + text + "\"";

    switch (check.kind)
    {
        case LayoutAttributeKind::integer:
            return startsWithNumber (text, false) ? juce::String() : quoted + " is not a whole number; read as 0";

        case LayoutAttributeKind::number:
            return startsWithNumber (text, true) ? juce::String() : quoted + " is not a number; read as 0";

        case LayoutAttributeKind::colour:
            return text.isEmpty() || countHexDigits (text) >= 8
                       ? juce::String()
                       : quoted + " has fewer than eight hexadecimal digits; drawn transparent";
    }

    return {};
}
