#pragma once

#include <juce_core/juce_core.h>

// Faults in the text of layout attributes. The interpreter still reads every
// attribute the framework's way (a whole number without digits is 0, a colour
// with fewer than eight hex digits is transparent); these checks only name
// what a layout author most likely got wrong, for the layout error list.

enum class LayoutAttributeKind { integer, number, colour };

struct LayoutAttributeCheck
{
    const char* name;
    LayoutAttributeKind kind;
};

// Empty when the attribute is absent or its text reads as its kind; else a
// message naming the attribute, its text and what it is read as.
juce::String findLayoutAttributeFault (const juce::XmlElement& element, const LayoutAttributeCheck& check);
