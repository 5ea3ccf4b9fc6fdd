/*
 * Turns layout values the interpreter cannot use as written into one-line messages of the form
 * 'Type "id": …'. For ranges and limits it also returns usable replacements. Attribute text is
 * tested against what the framework's readers accept in full, and each fault names what those
 * readers produce instead. checkLayoutRange fixes Min, Max, Step and Default in that order,
 * because each later step relies on the values fixed before it.
 */
#include "ui/LayoutChecks.h"

#include <cmath>

namespace
{
// The framework's integer reader skips leading white space, takes a sign and
// digits and stops at the first other character.
bool readsAsWholeNumber (const juce::String& text)
{
    // The whole trimmed text must be digits after at most one sign: "+12" passes, while "12px" and
    // "-" fail. For a failure the message reports getIntValue, so "12px" is shown as read as 12.
    auto trimmed = text.trim();
    auto digits = trimmed.startsWithChar ('-') || trimmed.startsWithChar ('+') ? trimmed.substring (1) : trimmed;
    return digits.isNotEmpty() && digits.containsOnly ("0123456789");
}

// The framework's number reader takes the whole text, and it is finite.
bool readsAsNumber (const juce::String& text)
{
    auto trimmed = text.trim();
    // readDoubleValue moves end past what it parsed. An empty end means the whole trimmed text was
    // a number, so "1.5" passes and "1.5x" does not.
    auto end = trimmed.getCharPointer();
    auto value = juce::CharacterFunctions::readDoubleValue (end);
    return trimmed.isNotEmpty() && end.isEmpty() && std::isfinite (value);
}

int countHexDigits (const juce::String& text)
{
    int digits = 0;

    for (auto c : text)
        if (juce::CharacterFunctions::getHexDigitValue (c) >= 0)
            ++digits;

    return digits;
}

juce::String numberText (double value)
{
    if (! std::isfinite (value))
        return juce::String (value);

    // Six decimals, then trailing zeros and the point are dropped: 2.5 prints "2.5" and 3.0 prints
    // "3". Non-finite values take the plain conversion instead.
    return juce::String (value, 6, false).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
}

juce::String findAttributeFault (const juce::String& text, LayoutAttributeKind kind)
{
    switch (kind)
    {
        case LayoutAttributeKind::wholeNumber:
            return readsAsWholeNumber (text) ? juce::String()
                                             : "is not a whole number; read as " + juce::String (text.getIntValue());

        case LayoutAttributeKind::number:
            return readsAsNumber (text) ? juce::String()
                                        : "is not a number; read as " + numberText (text.getDoubleValue());

        case LayoutAttributeKind::colour:
            // Fewer digits leave the alpha byte 0.
            return text.isEmpty() || countHexDigits (text) >= 8
                       ? juce::String()
                       : "has fewer than eight hexadecimal digits; read as transparent";
    }

    return {};
}
}

void appendLayoutError (juce::StringArray& errors, const LayoutParameter& p, const juce::String& message)
{
    errors.add (p.type + " \"" + p.id + "\": " + message);
}

void checkLayoutAttributes (juce::StringArray& errors, const LayoutParameter& p, const juce::XmlElement& element,
                            std::initializer_list<LayoutAttributeCheck> checks)
{
    for (auto& check : checks)
    {
        // An absent attribute is never reported; only present text that fails its kind adds a
        // line.
        if (! element.hasAttribute (check.name))
            continue;

        auto text = element.getStringAttribute (check.name);
        auto fault = findAttributeFault (text, check.kind);

        if (fault.isNotEmpty())
            appendLayoutError (errors, p, juce::String (check.name) + " \"" + text + "\" " + fault);
    }
}

bool checkLayoutSize (juce::StringArray& errors, const LayoutParameter& p)
{
    if (p.bounds.getWidth() > 0 && p.bounds.getHeight() > 0)
        return true;

    appendLayoutError (errors, p, "size " + juce::String (p.bounds.getWidth()) + " x " + juce::String (p.bounds.getHeight())
                                   + " is empty");
    return false;
}

CheckedLayoutRange checkLayoutRange (juce::StringArray& errors, const LayoutParameter& original, EmptyLayoutRange empty)
{
    // Works on a copy, so the caller's parameter stays as written and the returned one carries
    // every replacement.
    CheckedLayoutRange checked { original };
    auto& p = checked.parameter;

    if (! std::isfinite (p.minimum))
    {
        appendLayoutError (errors, p, "Min is not a finite number; using 0");
        p.minimum = 0.0;
    }

    if (! std::isfinite (p.maximum))
    {
        appendLayoutError (errors, p, "Max is not a finite number; using Min + 1");
        // Min is already finite at this point, so Min + 1 is finite too.
        p.maximum = p.minimum + 1.0;
    }

    // Written as "not below" so that an equal Min and Max counts as empty: Min 5 with Max 5 is a
    // range of nothing.
    auto rangeWasEmpty = ! (p.minimum < p.maximum);

    if (rangeWasEmpty)
    {
        auto what = "Min " + numberText (p.minimum) + " is not below Max " + numberText (p.maximum);

        // Both branches end with Max set to Min + 1, so Min 5 with Max 3 becomes 5..6 either way.
        // Only heldAtMin also pins Default to Min and marks the control as not movable.
        if (empty == EmptyLayoutRange::heldAtMin)
        {
            appendLayoutError (errors, p, what + "; the control shows Min and does not move");
            p.defaultValue = p.minimum;
            checked.movable = false;
        }
        else
        {
            appendLayoutError (errors, p, what + "; using " + numberText (p.minimum) + ".." + numberText (p.minimum + 1.0));
        }

        p.maximum = p.minimum + 1.0;
    }

    if (! std::isfinite (p.step) || p.step < 0.0)
    {
        appendLayoutError (errors, p, "Step is not a number of 0 or more; using 0 (continuous)");
        p.step = 0.0;
    }

    if (! std::isfinite (p.defaultValue))
    {
        appendLayoutError (errors, p, "Default is not a finite number; using Min");
        p.defaultValue = p.minimum;
    }
    else if (p.defaultValue < p.minimum || p.defaultValue > p.maximum)
    {
        // Example: Min 0, Max 10, Default 12 is reported and replaced by 10. After an empty range
        // the Default is clamped into the widened range without a second message.
        auto clamped = juce::jlimit (p.minimum, p.maximum, p.defaultValue);

        // A Default outside a range of nothing is part of that one fault.
        if (! rangeWasEmpty)
            appendLayoutError (errors, p, "Default " + numberText (p.defaultValue) + " is outside Min..Max ("
                                           + numberText (p.minimum) + ".." + numberText (p.maximum) + "); using "
                                           + numberText (clamped));

        p.defaultValue = clamped;
    }

    return checked;
}

int checkLayoutLimits (juce::StringArray& errors, const LayoutParameter& p, const char* attributeName,
                       int value, int lowest, int highest)
{
    // Example: value 20 with limits 1..16 adds "… 20 is outside 1..16" and returns 16.
    if (value >= lowest && value <= highest)
        return value;

    appendLayoutError (errors, p, juce::String (attributeName) + " " + juce::String (value) + " is outside "
                                   + juce::String (lowest) + ".." + juce::String (highest));
    return juce::jlimit (lowest, highest, value);
}
